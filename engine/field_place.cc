#include "engine/field_place.h"

#include "platform/automation/checked.h"

namespace corvane::engine {

void LocateField(const Ref<word::Range>& oField, const Ref<word::Document>& oDoc,
                 FieldPlace* pPlace) {
  Int16 t = 0;
  Ref<word::Enumerator<word::Table>> oTables = oDoc->Tables()->NewEnum();
  Ref<word::Table> oTable;
  while (oTables->Next(&oTable)) {
    t += 1;
    if (!oField->InRange(oTable->Range())) continue;
    pPlace->iTable = t;

    const Int16 n = oTable->Columns()->Count();
    for (Int16 c = 1; c <= n; ++c) {
      Ref<word::Range> oCell = oTable->Cell(1, c)->Range();
      if (!oField->InRange(oCell)) continue;

      pPlace->iColumn = c;
      // The cell's range ends after its end mark, which is not cell text.
      std::string sBefore = oDoc->Range(oCell->Start(), oField->Start())->Text();
      std::string sAfter = oDoc->Range(oField->End(), oCell->End() - 1)->Text();
      pPlace->sTextBefore = std::move(sBefore);
      pPlace->sTextAfter = std::move(sAfter);
      return;
    }
    return;
  }
}

bool SharesFirstRowCell(const FieldPlace& oField, const FieldPlace& oEarlier) {
  return oField.iColumn != 0 && oEarlier.iTable == oField.iTable &&
         oEarlier.iColumn == oField.iColumn;
}

}  // namespace corvane::engine
