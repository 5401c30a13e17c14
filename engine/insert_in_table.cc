// Table growth: rows appended to the table that holds a node's template field,
// and a fresh field for the node in the wanted row.
#include "engine/field_lookup.h"
#include "engine/merge_word_xml_impl.h"
#include "platform/automation/checked.h"
#include "platform/automation/ref.h"
#include "platform/word/word.h"
#include "platform/xml/xml_dom.h"

namespace corvane {

void MergeWordXML::Impl::InsertInTable(const Ref<xml::Node>& oNode, const Ref<word::Document>& oDoc,
                                       std::string sParentPath, int16_t iRowCount) {
  try {
    const Int16 iLast = UBound16(m_aMergeFields);
    const std::string sName = oNode->baseName();
    // Every entry of this name and path in a table: the same field may head
    // columns of several tables, and each of them grows.
    for (int16_t e : MergeFieldsNamed(sName, sParentPath)) {
      const int16_t iTable = At(m_aMergeFields, e).iTable;
      if (iTable == 0 || !engine::HasTable(oDoc, iTable)) continue;
      Ref<word::Table> oTable = oDoc->Tables()->Item(iTable);
      while (oTable->Rows()->Count() < iRowCount) oTable->Rows()->Add();
      const int16_t iPosition = iTable;
      CellField(oNode, oDoc, sParentPath, iPosition, iRowCount);
    }
    EndLoop16(iLast, kTooManyFields);
  } catch (...) {
    TrapError("InsertInTable");
  }
}

void MergeWordXML::Impl::CellField(const Ref<xml::Node>& oNode, const Ref<word::Document>& oDoc,
                                   std::string sParentPath, const int16_t& iTable,
                                   const int16_t& iRow) {
  try {
    if (oNode->text().empty()) return;
    const Int16 iLast = UBound16(m_aMergeFields);
    const std::string sName = oNode->baseName();
    int16_t iEntry = -1;
    for (int16_t e : MergeFieldsNamed(sName, sParentPath)) {
      if (At(m_aMergeFields, e).iTable == iTable) {
        iEntry = e;
        break;
      }
    }
    if (iEntry < 0) {
      EndLoop16(iLast, kTooManyFields);
      return;
    }
    const MergeFieldInfo& oEntry = At(m_aMergeFields, iEntry);  // the table is not changed here

    Ref<word::Cell> oCell = oDoc->Tables()->Item(oEntry.iTable)->Cell(iRow, oEntry.iColumn);
    oDoc->MailMerge()->Fields()->Add(oCell->Range(), sName);

    // Normally the field just added; an unfilled field of the same name earlier
    // in the document comes first and takes the tag instead.
    Ref<word::MailMergeField> oField =
        engine::FirstFieldNamed(oDoc->MailMerge()->Fields(), sName, std::string(), false);
    if (oField.IsNothing()) return;
    Ref<word::Range> oCode = oField->Code();
    oCode->SetText(oCode->Text() + "<" + sParentPath + ">");

    if (!oEntry.sTextBefore.empty() || !oEntry.sTextAfter.empty()) {
      oField->Select();
      WordApplication()->Selection()->InsertBefore(oEntry.sTextBefore);
      WordApplication()->Selection()->InsertAfter(oEntry.sTextAfter);
    }
  } catch (...) {
    TrapError("CellField");
  }
}

}  // namespace corvane
