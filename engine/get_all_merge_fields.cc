// The merge-field inventory: the field table of a record's new document.
#include "engine/field_lookup.h"
#include "engine/field_place.h"
#include "engine/merge_word_xml_impl.h"
#include "platform/automation/checked.h"
#include "platform/automation/ref.h"
#include "platform/word/field_code.h"
#include "platform/word/word.h"
#include "resources/messages.h"

namespace corvane {

void MergeWordXML::Impl::GetAllMergeFields(const Ref<word::Document>& oDoc) {
  try {
    m_aMergeFields.assign(1, MergeFieldInfo{});
    Int16 k = 0;
    Ref<word::Enumerator<word::MailMergeField>> oFields = oDoc->MailMerge()->Fields()->NewEnum();
    Ref<word::MailMergeField> oField;
    while (oFields->Next(&oField)) {
      Ref<word::Range> oRange = oField->Range();
      At(m_aMergeFields, k).sFieldName = word::FieldNameOf(oField->Code()->Text());
      At(m_aMergeFields, k).sParentPath = GetNameInBrackets(oField->Code()->Text());

      // After CancelMerge (the shared-cell cancel of an earlier field) placing
      // the field fails with 91 and ends the inventory there.
      RequireWordApplication();
      engine::LocateField(oRange, oDoc, &At(m_aMergeFields, k));

      // One field per first-row cell: every earlier field in this cell cancels.
      if (At(m_aMergeFields, k).iColumn != 0) {
        for (Int16 j = 0; j <= k - 1; ++j) {
          if (engine::SharesFirstRowCell(At(m_aMergeFields, k), At(m_aMergeFields, j))) {
            RaiseExecutionError(resources::LoadMessage(resources::kMsgSharedCell));
            CancelMerge();
          }
        }
      }

      CountOne(k, kTooManyFields);
      m_aMergeFields.resize(static_cast<size_t>(k.value()) + 1);
    }
  } catch (...) {
    TrapError("GetAllMergeFields");
  }
  IndexMergeFields();
}

std::string MergeWordXML::Impl::GetNameInBrackets(const std::string& sText) {
  return word::BracketPathOf(sText);
}

void MergeWordXML::Impl::IndexMergeFields() noexcept {
  try {
    m_oFieldIndex.Clear();
    for (size_t i = 0; i < m_aMergeFields.size(); ++i) {
      // The inventory's 16-bit counter keeps the table within 32768 entries.
      m_oFieldIndex.Add(m_aMergeFields[i].sFieldName, m_aMergeFields[i].sParentPath,
                        static_cast<int16_t>(i));
    }
    m_oFieldIndex.Validate();
  } catch (...) {
    m_oFieldIndex.Invalidate();
  }
}

MergeWordXML::Impl::EntryList MergeWordXML::Impl::MergeFieldsNamed(
    const std::string& sName, const std::string& sParentPath) const {
  // The index is rebuilt only between records, so a view of it stays valid while
  // the record's procedures walk it.
  if (m_oFieldIndex.valid()) {
    const std::vector<int16_t>* found = m_oFieldIndex.Find(sName, sParentPath);
    return found ? EntryList(found) : EntryList(std::vector<int16_t>());
  }
  std::vector<int16_t> entries;
  for (size_t i = 0; i < m_aMergeFields.size() && i <= INT16_MAX; ++i) {
    if (m_aMergeFields[i].sFieldName == sName && m_aMergeFields[i].sParentPath == sParentPath) {
      entries.push_back(static_cast<int16_t>(i));
    }
  }
  return EntryList(std::move(entries));
}

}  // namespace corvane
