// The merge run: one document per element child of the data's root element.
#include <sys/stat.h>

#include <memory>
#include <string>

#include "engine/m_outil_fichiers.h"
#include "engine/m_outil_word.h"
#include "engine/merge_run_control.h"
#include "engine/merge_word_xml_impl.h"
#include "engine/output_names.h"
#include "platform/automation/checked.h"
#include "platform/automation/error.h"
#include "platform/automation/ref.h"
#include "platform/env.h"
#include "platform/file_kind.h"
#include "platform/file_system.h"
#include "platform/word/field_code.h"
#include "platform/word/word.h"
#include "platform/word/word_errors.h"
#include "platform/xml/xml_dom.h"

namespace corvane {

namespace {

// The data did not load, so there is no root to take the records from. The
// number is the one any use of the missing root gives; the description adds the
// parser's reason (file, line, column), so that the file can be fixed.
[[noreturn]] void ThrowNoRoot(const std::string& sXMLPath, const xml::ParseError& error) {
  std::string text(DescriptionOf(kErrObjectNotSet));
  if (error.reason.empty()) {
    text += ": the data file \"" + sXMLPath + "\" has no root element";
  } else {
    text += ": the data did not load: " + error.reason;
  }
  throw Error(kErrObjectNotSet, text);
}

// The run's inputs as the file system tells files apart, by device and inode:
// a document is never saved over the data file or the template, under any
// spelling of their paths ("..", links). Saving over them would lose the input
// and, for the template, make the later records from the saved document.
class InputFiles {
 public:
  InputFiles(FileSystem* files, const std::string& sXMLPath, const std::string& sModelePath)
      : files_(files), data_path_(sXMLPath), template_path_(sModelePath) {}

  // Throws the save error when `sFileName` names one of the inputs. Only a
  // target that exists is compared, and the inputs are looked up once.
  void RefuseSaveOver(const std::string& sFileName) {
    struct stat target {};
    if (files_->Stat(sFileName, &target) != 0) return;
    if (!looked_up_) {
      has_data_ = files_->Stat(data_path_, &data_) == 0;
      has_template_ = files_->Stat(template_path_, &template_) == 0;
      looked_up_ = true;
    }
    if (has_data_ && Same(target, data_)) {
      word::ThrowSaveError(sFileName, "it is the merge's data file \"" + data_path_ + "\"");
    }
    if (has_template_ && Same(target, template_)) {
      word::ThrowSaveError(sFileName, "it is the merge's template \"" + template_path_ + "\"");
    }
  }

 private:
  static bool Same(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  }

  FileSystem* files_;
  const std::string& data_path_;
  const std::string& template_path_;
  bool looked_up_ = false;
  bool has_data_ = false;
  bool has_template_ = false;
  struct stat data_ {};
  struct stat template_ {};
};

}  // namespace

void MergeWordXML::Impl::ReportRunError(const Error& error) noexcept {
  try {
    throw error;
  } catch (...) {
    TrapError("ExecuteMergeXML");
  }
}

void MergeWordXML::Impl::ExecuteMergeXML(const std::string& sXMLPath,
                                         const std::string& sModelePath) {
  // Released when the run ends, on the error path too.
  Ref<xml::Document> oXML;
  Ref<xml::Node> oRoot;
  Ref<xml::NodeList> oRecords;
  Ref<word::Document> oDoc;
  if (m_bRunning) {
    // A run started from inside a run of the same object (from an
    // ExecutionError handler) would pull the tables from under the outer run.
    // The refusal is reported once: a handler that answers it with another
    // run gets no further event, rather than an endless chain of refusals.
    if (m_bRefusingRun) return;
    m_bRefusingRun = true;
    ReportRunError(Error(kErrCannotPerform,
                         "Can't perform requested operation: a merge is already running on this "
                         "object"));
    m_bRefusingRun = false;
    return;
  }
  bool bFinished = false;
  if (m_oWordUse == nullptr) m_oWordUse = MakeShared<mOutilWORD::WordUse>();
  // The object's use of the application outlives the run when documents stay
  // open in it; `oUse` keeps it through a handler that releases the object.
  Shared<mOutilWORD::WordUse> oUse = m_oWordUse;
  try {
    m_bRunning = true;

    oXML = m_oEnv->CreateXmlDocument(xml::kDomDocumentProgId);
    oXML->put_async(false);
    oXML->load(sXMLPath);

    m_oWord = mOutilWORD::GetWordApplication(m_oEnv).shared();
    oUse->Use(Ref<word::Application>(m_oWord));
    if (!m_bSaveAuto) WordApplication()->SetVisible(true);

    // All three are evaluated, the file lookup included.
    bool bNoData = oXML.IsNothing();
    bool bNoWord = m_oWord == nullptr;
    bool bNoTemplate = !mOutilFichiers::FileExists(m_oEnv, sModelePath);
    if (bNoData || bNoWord || bNoTemplate) {
      // Nothing can be merged. Say why rather than return as if all went
      // well; the run still ends as a normal one does (the word processor is
      // quit when saving automatically).
      if (bNoWord) {
        ReportRunError(Error(kErrCannotCreateObject,
                             "ActiveX component can't create object: no word processor (" +
                                 std::string(word::kApplicationProgId) +
                                 ") could be found or started"));
      }
      if (bNoTemplate) {
        // A template path that names a pipe or a device is no file either; say
        // what it is.
        std::string sKind = NonRegularFileKind(sModelePath);
        ReportRunError(Error(kErrFileNotFound, "File not found: the template \"" + sModelePath +
                                                   "\"" + (sKind.empty() ? "" : " is " + sKind)));
      }
    } else {
      oRoot = oXML->documentElement();
      if (oRoot.IsNothing()) ThrowNoRoot(sXMLPath, oXML->parseError());
      oRecords = oRoot->childNodes();
      Int16 nRecord = 0;
      bool bMadeOne = false;
      InputFiles oInputs(m_oEnv->Files(), sXMLPath, sModelePath);
      const int32_t nChildren = oRecords->length();
      // RecordDone tells how many records there are; counted only when asked.
      int32_t nRecordsInData = 0;
      if (!m_oRecordDoneHandlers.empty()) {
        for (int32_t i = 0; i < nChildren; ++i) {
          nRecordsInData += oRecords->item(i)->nodeType() == xml::kElementNode;
        }
      }
      for (int32_t i = 0; i < nChildren; ++i) {
        Ref<xml::Node> oRecord = oRecords->item(i);
        if (oRecord->nodeType() != xml::kElementNode) continue;

        const int32_t nOrdinal = int32_t{nRecord.value()} + 1;
        if (m_oRunControl != nullptr) {
          const RecordChoice eChoice = m_oRunControl->Choose(nOrdinal);
          if (eChoice == RecordChoice::kStop) break;
          if (eChoice == RecordChoice::kSkip) {
            CountOne(nRecord, kTooManyRecords);
            continue;
          }
        }
        const bool bFirstMade = !bMadeOne;
        bMadeOne = true;
        const bool bWasCancelled = m_bCancel;

        const bool bVisible = !m_bSaveAuto;
        oDoc = WordApplication()->Documents()->Add(sModelePath, bVisible);
        oUse->Keep(oDoc);
        if (m_oRunControl != nullptr && m_oRunControl->WordMode()) {
          if (!m_bCancel) MergeWordModeRecord(oDoc, oRoot, oRecord, nOrdinal);
        } else {
          GetAllMergeFields(oDoc);
          const bool bCountLosses = m_oRunControl != nullptr && m_oRunControl->CountsLosses();
          const int32_t nFieldsMade = bCountLosses ? MergeFieldCount(oDoc) : 0;
          // The inventory reads the template alone: a run that begins past the first
          // record and is cancelled here would have been cancelled at record 1 when
          // run in full, and the full run makes nothing after record 1 then.
          if (m_bCancel && !bWasCancelled && bFirstMade && nOrdinal > 1) break;

          ClearFirstNodes();
          if (!m_bCancel) {
            GetAllFirstNodes(oRoot, oDoc, "");
            if (!m_bCancel) CleanDoc(oDoc);
          }
          const int32_t nFieldsKept = bCountLosses ? MergeFieldCount(oDoc) : 0;
          m_aTableLeads.assign(1, TableLeadInfo{});

          // Fields named after the root element take the root's leading text.
          {
            Ref<word::Enumerator<word::MailMergeField>> oFields =
                oDoc->MailMerge()->Fields()->NewEnum();
            Ref<word::MailMergeField> oField;
            while (oFields->Next(&oField)) {
              std::string sName = word::FieldNameOf(oField->Code()->Text());
              if (sName != oRoot->baseName()) continue;
              FillField(oField, oRoot);
            }
          }

          if (!m_bCancel) {
            int16_t iMaxRow = 1;
            MergeXML(oRecord, oDoc, oRoot->baseName(), 1, iMaxRow);
          }

          if (bCountLosses && !m_bCancel) {
            m_oRunControl->RecordLosses(nOrdinal, nFieldsMade - nFieldsKept, MergeFieldCount(oDoc));
          }
        }
        CountOne(nRecord, kTooManyRecords);
        if (m_bSaveAuto) {
          const std::string* pFolder =
              m_oRunControl != nullptr ? m_oRunControl->OutputFolder() : nullptr;
          std::string sFileName =
              m_oRunControl != nullptr ? m_oRunControl->DocumentName(nRecord.value()) : "";
          if (sFileName.empty()) {
            sFileName =
                pFolder != nullptr
                    ? *pFolder + m_sOutputFileName + std::to_string(nRecord.value()) + ".doc"
                    : OutputDocumentName(sModelePath, m_sOutputFileName, nRecord.value());
          }
          oInputs.RefuseSaveOver(sFileName);
          oDoc->SaveAs(sFileName);
          RaiseDocumentSaved(sFileName);
          oDoc->Close();
          oUse->Closed(oDoc);
        }
        RaiseRecordDone(nRecord.value(), nRecordsInData);
      }
    }

    // The application is quit only when no other object of the thread uses
    // it: another object's run (from a handler of this one) or its open
    // documents.
    if (m_bSaveAuto) oUse->Leave(m_oWord != nullptr);
    bFinished = true;
  } catch (...) {
    TrapError("ExecuteMergeXML");
  }
  m_bRunning = false;
  if (m_oRunControl != nullptr) {
    m_oRunControl->RunEnded(m_bCancel   ? RunEnd::kCancelled
                            : bFinished ? RunEnd::kFinished
                                        : RunEnd::kTrapped);
  }
}

int32_t MergeWordXML::Impl::MergeFieldCount(const Ref<word::Document>& oDoc) noexcept {
  // Read for the command's warnings only: a failure here must not change the run.
  try {
    return oDoc->MailMerge()->Fields()->Count();
  } catch (...) {
    return 0;
  }
}

}  // namespace corvane
