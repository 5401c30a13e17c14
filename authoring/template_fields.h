// A template's merge fields as the merge's inventory sees them: name and bracket
// path read from the code, the table that holds the field, the first-row column
// and the cell's text around it, and the mistakes that can already be seen
// without data.
#ifndef CORVANE_AUTHORING_TEMPLATE_FIELDS_H_
#define CORVANE_AUTHORING_TEMPLATE_FIELDS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/automation/ref.h"
#include "platform/word/word.h"

namespace corvane::authoring {

struct TemplateField {
  std::string code;           // the instruction text as stored
  std::string name;           // item 2 of the code split at every blank
  std::string path;           // between the first "<" and the first ">"
  int32_t code_error = 0;     // what the merge raises reading the code: 9 or 6, else 0
  bool leading_blank = true;  // the code starts with a blank, as the convention wants
  int32_t table = 0;          // 1-based table position; 0 outside tables
  int32_t row = 0;            // row of that table holding the field; 0 when not found
  int32_t column = 0;         // first-row cell number; 0 unless in row 1
  std::string text_before;    // the first-row cell's text around the field
  std::string text_after;
  int32_t shares_cell_with = 0;  // 1-based index of an earlier field in the same
                                 // first-row cell (the merge cancels); 0 when none
};

struct TemplateInventory {
  std::vector<TemplateField> fields;  // in the order of the merge-field collection
  std::vector<int32_t> table_rows;    // rows of each table, by position
};

// Opens a new document from the template in `app` and takes stock of its merge
// fields the way the merge does, but without stopping at a bad field. Closes the
// document. Throws Error when the template cannot be opened.
TemplateInventory InventoryTemplate(const Ref<word::Application>& app,
                                    const std::string& template_path);

// Takes stock of an open document, changing nothing.
TemplateInventory InventoryDocument(const Ref<word::Document>& doc);

}  // namespace corvane::authoring

#endif  // CORVANE_AUTHORING_TEMPLATE_FIELDS_H_
