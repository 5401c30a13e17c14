// What a MergeWordXML is made of: its properties and state, the tables one run
// builds for each record, the event's subscribers, the merge procedures and the
// run over the records that drives them (execute_merge_xml.cc). The public object
// (component/merge_word_xml.cc) forwards every call here. Everything is defined
// beside this file, one unit per procedure.
#ifndef CORVANE_ENGINE_MERGE_WORD_XML_IMPL_H_
#define CORVANE_ENGINE_MERGE_WORD_XML_IMPL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/merge_word_xml.h"
#include "engine/field_lookup.h"
#include "engine/field_place.h"
#include "engine/merge_run_control.h"
#include "platform/automation/handler_list.h"
#include "platform/automation/ref.h"
#include "platform/word/word.h"

namespace corvane {

class Env;
class Error;
namespace xml {
class Node;
}  // namespace xml
namespace mOutilWORD {
class WordUse;
}  // namespace mOutilWORD

class MergeWordXML::Impl {
 public:
  // Null `env` means Env::Default(). Every run asks `control`, when given,
  // which records to merge; both must outlive the object.
  explicit Impl(Env* env, RunControl* control = nullptr);
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // The run and the members that MergeWordXML documents.
  void ExecuteMergeXML(const std::string& sXMLPath, const std::string& sModelePath);
  void CancelMerge();
  HandlerToken SubscribeExecutionError(ExecutionErrorHandler handler);
  void UnsubscribeExecutionError(HandlerToken token);
  HandlerToken SubscribeRecordDone(RecordDoneHandler handler);
  void UnsubscribeRecordDone(HandlerToken token);
  HandlerToken SubscribeDocumentSaved(DocumentSavedHandler handler);
  void UnsubscribeDocumentSaved(HandlerToken token);

  // The properties, read and written by MergeWordXML's get/put pairs, also while
  // a run is under way.
  bool m_bSaveAuto = false;
  std::string m_sOutputFileName;
  bool m_bDisplayEmptyFields = false;

  // Which records a run merges (merge_run_control.h); null: all of them.
  RunControl* m_oRunControl;

 private:
  // Where the field stands (iTable, iColumn, sTextBefore, sTextAfter) comes from
  // engine::LocateField.
  struct MergeFieldInfo : engine::FieldPlace {
    std::string sFieldName;
    std::string sParentPath;
  };
  struct FirstNodeInfo {
    std::string sName;
    std::string sParentPath;
    bool bEmptyText = false;
  };
  struct TableLeadInfo {
    int16_t iTable = 0;
    std::string sName;
  };

  // The merge engine, one unit each under engine/.
  void GetAllMergeFields(const Ref<word::Document>& oDoc);
  std::string GetNameInBrackets(const std::string& sText);
  void GetAllFirstNodes(const Ref<xml::Node>& oNode, const Ref<word::Document>& oDoc,
                        std::string sParentPath);
  void WalkFirstNodes(const Ref<xml::Node>& oNode, const Ref<word::Document>& oDoc,
                      std::string sParentPath);
  // Empties the first-node table for the next record's walk.
  void ClearFirstNodes();
  // Whether an entry of the first-node table with text names this name and path.
  bool IsFirstNodeWithText(const std::string& sName, const std::string& sPath) const;
  void MergeXML(const Ref<xml::Node>& oNode, const Ref<word::Document>& oDoc,
                std::string sParentPath, int16_t iRow, int16_t& iMaxRow);
  void InsertInTable(const Ref<xml::Node>& oNode, const Ref<word::Document>& oDoc,
                     std::string sParentPath, int16_t iRowCount);
  void CellField(const Ref<xml::Node>& oNode, const Ref<word::Document>& oDoc,
                 std::string sParentPath, const int16_t& iTable, const int16_t& iRow);
  void CleanDoc(const Ref<word::Document>& oDoc);
  // Word mode's fill of one record's document (merge_word_mode_record.cc): only
  // when m_oRunControl asks for Word mode.
  void MergeWordModeRecord(const Ref<word::Document>& oDoc, const Ref<xml::Node>& oRoot,
                           const Ref<xml::Node>& oRecord, int32_t nOrdinal);

  // Helpers shared by the procedures above.
  // Replaces `oField` by the value of `oNode` (its leading text, else the
  // empty-field text when displayEmptyFields is set, else nothing): the fields
  // named after the root element and those the fill finds for a node alike.
  void FillField(const Ref<word::MailMergeField>& oField, const Ref<xml::Node>& oNode);
  void FillFields(const Ref<word::Document>& oDoc, const Ref<xml::Node>& oNode,
                  const std::string& sName, const std::string& sParentPath);
  bool HasField(const Ref<word::Document>& oDoc, const std::string& sName,
                const std::string& sParentPath);
  void RecordTableLead(int16_t iTable, const std::string& sName);
  void IndexMergeFields() noexcept;
  // Entry indexes of one name and path, ascending: a view of the field index, or a
  // list of its own when the index is not usable.
  class EntryList {
   public:
    explicit EntryList(const std::vector<int16_t>* view) : view_(view) {}
    explicit EntryList(std::vector<int16_t> own) : own_(std::move(own)) {}
    const int16_t* begin() const { return list().data(); }
    const int16_t* end() const { return list().data() + list().size(); }
    bool empty() const { return list().empty(); }
    int16_t front() const { return list().front(); }

   private:
    const std::vector<int16_t>& list() const { return view_ ? *view_ : own_; }
    const std::vector<int16_t>* view_ = nullptr;
    std::vector<int16_t> own_;
  };
  EntryList MergeFieldsNamed(const std::string& sName, const std::string& sParentPath) const;

  // The held word processor; error 91 when there is none (after CancelMerge).
  Ref<word::Application> WordApplication() const;
  // Error 91 when the run's word processor is released (after CancelMerge): a
  // step that works on a document through the word processor's objects fails
  // there, as every use of the released reference does.
  void RequireWordApplication() const;
  // Call only inside a catch block: records the exception being handled as
  // "Error in <procedure>;<number>;<description>" in m_sExecutionError and
  // raises ExecutionError with it unless the merge is cancelled.
  void TrapError(std::string_view sProcedure) noexcept;
  void RaiseExecutionError(const std::string& sText) noexcept;
  // RecordDone and DocumentSaved, to their subscribers.
  void RaiseRecordDone(int32_t nRecord, int32_t nRecords) noexcept;
  void RaiseDocumentSaved(const std::string& sPath) noexcept;
  // The merge fields of `oDoc`; 0 when they cannot be read.
  static int32_t MergeFieldCount(const Ref<word::Document>& oDoc) noexcept;
  // Reports `error` as the run's own trapped error, without ending the run.
  void ReportRunError(const Error& error) noexcept;

  Shared<word::Application> m_oWord;  // used through WordApplication()
  int16_t m_nFirstNodes = 0;
  std::string m_sExecutionError;
  bool m_bCancel = false;
  std::vector<MergeFieldInfo> m_aMergeFields;
  std::vector<FirstNodeInfo> m_aFirstNodes;
  struct FirstNodeWalk;  // a walk kept for the next records (engine/get_all_first_nodes.cc)
  Shared<FirstNodeWalk> m_oFirstNodeWalk;
  std::vector<TableLeadInfo> m_aTableLeads;

  Env* m_oEnv;
  engine::FieldIndex m_oFieldIndex;  // m_aMergeFields by (name, path)
  HandlerList<ExecutionErrorHandler> m_oExecutionErrorHandlers;
  HandlerList<RecordDoneHandler> m_oRecordDoneHandlers;
  HandlerList<DocumentSavedHandler> m_oDocumentSavedHandlers;
  HandlerToken m_nLastHandlerToken = 0;  // of every event's subscriptions
  bool m_bRunning = false;
  bool m_bRefusingRun = false;  // reporting a run refused during a run
  // The application this object uses and the documents it left open there
  // (engine/m_outil_word.h): closed when the object goes.
  Shared<mOutilWORD::WordUse> m_oWordUse;
};

}  // namespace corvane

#endif  // CORVANE_ENGINE_MERGE_WORD_XML_IMPL_H_
