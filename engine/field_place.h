// Where a merge field stands for the merge: the table that holds it, the cell of
// that table's first row, and the cell's text on either side of it. The field
// inventory records this for every field, and `corvane check` reads templates
// through the same function.
#ifndef CORVANE_ENGINE_FIELD_PLACE_H_
#define CORVANE_ENGINE_FIELD_PLACE_H_

#include <cstdint>
#include <string>

#include "platform/automation/ref.h"
#include "platform/word/word.h"

namespace corvane::engine {

struct FieldPlace {
  int16_t iTable = 0;       // 1-based position of the first table holding it; 0 outside tables
  int16_t iColumn = 0;      // its cell in that table's first row; 0 when not in row 1
  std::string sTextBefore;  // that cell's text before the field, and after it up to
  std::string sTextAfter;   // the cell's end mark
};

// Records where the field whose range is `oField` (MailMergeField::Range) stands
// in `oDoc`, into `pPlace`, each member as soon as it is known: on failure the
// members found so far stay set. Raises error 6 past 32,767 tables or columns, and
// the document's error when the first row of the holding table has fewer cells
// than its columns before the field's cell.
void LocateField(const Ref<word::Range>& oField, const Ref<word::Document>& oDoc,
                 FieldPlace* pPlace);

// Whether `oField` stands in a first-row cell that `oEarlier` also stands in: the
// merge takes one field per first-row cell and cancels otherwise.
bool SharesFirstRowCell(const FieldPlace& oField, const FieldPlace& oEarlier);

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_FIELD_PLACE_H_
