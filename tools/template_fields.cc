#include "tools/template_fields.h"

#include <cstdint>
#include <unordered_map>

#include "engine/field_place.h"
#include "platform/word/field_code.h"

namespace corvane {

namespace {

// The row of `table` whose cells hold `selection`, searched from row 2 on (row 1
// is the inventory's own concern). Cells that do not exist are passed over.
int32_t LowerRowOf(const Ref<word::Table>& table, const Ref<word::Range>& selection) {
  int32_t rows = table->Rows()->Count();
  int32_t columns = table->Columns()->Count();
  for (int32_t r = 2; r <= rows; ++r) {
    for (int32_t c = 1; c <= columns; ++c) {
      try {
        if (selection->InRange(table->Cell(r, c)->Range())) return r;
      } catch (const Error&) {
        break;  // no such cell in this row (merged cells): next row
      }
    }
  }
  return 0;
}

// Where the merge's inventory places the field (engine::LocateField),
// and for a field below a table's first row, which row holds it. A failure while
// locating (a first row with fewer cells than the grid, which the merge reports as
// its own error) leaves what was found so far.
void Locate(const Ref<word::Range>& range, const Ref<word::Document>& doc, TemplateField* field,
            engine::FieldPlace* place) {
  try {
    engine::LocateField(range, doc, place);
  } catch (const Error&) {
    // Reported by the dry run's own inventory.
  }
  field->table = place->iTable;
  field->column = place->iColumn;
  field->text_before = place->sTextBefore;
  field->text_after = place->sTextAfter;
  if (field->column != 0) {
    field->row = 1;
  } else if (field->table != 0) {
    field->row = LowerRowOf(doc->Tables()->Item(field->table), range);
  }
}

}  // namespace

TemplateInventory InventoryDocument(const Ref<word::Document>& doc) {
  TemplateInventory inventory;
  Ref<word::Enumerator<word::Table>> tables = doc->Tables()->NewEnum();
  Ref<word::Table> table;
  while (tables->Next(&table)) inventory.table_rows.push_back(table->Rows()->Count());

  Ref<word::Enumerator<word::MailMergeField>> fields = doc->MailMerge()->Fields()->NewEnum();
  Ref<word::MailMergeField> item;
  // The first field in each first-row cell so far, by table and column: a later
  // field in that cell shares it (engine::SharesFirstRowCell) with that one. A table
  // of the fields so far would make a template of many fields quadratic.
  std::unordered_map<uint32_t, int32_t> first_in_cell;
  while (fields->Next(&item)) {
    TemplateField field;
    Ref<word::Range> range = item->Range();
    field.code = item->Code()->Text();
    word::FieldKey key = word::ParseFieldKey(field.code);
    field.name = key.name;
    field.path = key.path;
    field.code_error = key.error;
    field.leading_blank = !field.code.empty() && field.code[0] == ' ';
    engine::FieldPlace place;
    Locate(range, doc, &field, &place);
    if (place.iColumn != 0) {
      uint32_t cell =
          static_cast<uint32_t>(place.iTable) << 16 | static_cast<uint16_t>(place.iColumn);
      auto [first, added] =
          first_in_cell.emplace(cell, static_cast<int32_t>(inventory.fields.size() + 1));
      if (!added) field.shares_cell_with = first->second;
    }
    inventory.fields.push_back(std::move(field));
  }
  return inventory;
}

TemplateInventory InventoryTemplate(const Ref<word::Application>& app,
                                    const std::string& template_path) {
  Ref<word::Document> doc = app->Documents()->Add(template_path, false);
  TemplateInventory inventory;
  try {
    inventory = InventoryDocument(doc);
  } catch (...) {
    doc->Close();
    throw;
  }
  doc->Close();
  return inventory;
}

TemplateInventory TemplateFields(const std::string& template_path) {
  Ref<word::Application> app = word::NewApplication();
  TemplateInventory inventory = InventoryTemplate(app, template_path);
  app->Quit();
  return inventory;
}

}  // namespace corvane
