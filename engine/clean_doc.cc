// The clean-up: fields the data cannot fill leave the document before filling,
// with the content of their first-row cell where they share it with a label.
#include "engine/merge_word_xml_impl.h"
#include "platform/automation/checked.h"
#include "platform/automation/ref.h"
#include "platform/word/field_code.h"
#include "platform/word/word.h"

namespace corvane {

void MergeWordXML::Impl::CleanDoc(const Ref<word::Document>& oDoc) {
  try {
    Ref<word::Enumerator<word::MailMergeField>> oFields = oDoc->MailMerge()->Fields()->NewEnum();
    Ref<word::MailMergeField> oField;
    while (oFields->Next(&oField)) {
      const std::string sName = word::FieldNameOf(oField->Code()->Text());
      const std::string sPath = GetNameInBrackets(oField->Code()->Text());

      if (IsFirstNodeWithText(sName, sPath)) continue;

      bool bRemoved = false;
      const Int16 iLast = UBound16(m_aMergeFields);
      EntryList aEntries = MergeFieldsNamed(sName, sPath);
      if (aEntries.empty()) EndLoop16(iLast, kTooManyFields);
      if (!aEntries.empty()) {
        // The first entry of this name and path speaks for every field like it.
        const MergeFieldInfo oEntry = At(m_aMergeFields, aEntries.front());
        Int16 t = 0;
        Ref<word::Enumerator<word::Table>> oTables = oDoc->Tables()->NewEnum();
        Ref<word::Table> oTable;
        while (oTables->Next(&oTable)) {
          t += 1;
          if ((!oEntry.sTextBefore.empty() || !oEntry.sTextAfter.empty()) && oEntry.iTable == t) {
            Ref<word::Range> oCell = oTable->Cell(1, oEntry.iColumn)->Range();
            const int32_t nStart = oCell->Start();
            const int32_t nEnd = oCell->End();
            oDoc->Range(nStart, nEnd)->Delete();
            bRemoved = true;
            break;
          }
        }
      }
      if (!bRemoved) oField->Delete();
    }
  } catch (...) {
    TrapError("CleanDoc");
  }
}

}  // namespace corvane
