#include "authoring/template_fields.h"

#include "platform/word/field_code.h"

namespace corvane::authoring {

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

void Locate(const Ref<word::Application>& app, const Ref<word::Document>& doc,
            TemplateField* field) {
  Ref<word::Range> selection = app->Selection()->Range();
  Ref<word::Enumerator<word::Table>> tables = doc->Tables()->NewEnum();
  Ref<word::Table> table;
  int32_t position = 0;
  while (tables->Next(&table)) {
    ++position;
    if (!selection->InRange(table->Range())) continue;
    field->table = position;
    int32_t columns = table->Columns()->Count();
    for (int32_t c = 1; c <= columns; ++c) {
      Ref<word::Range> cell;
      try {
        cell = table->Cell(1, c)->Range();
      } catch (const Error&) {
        break;  // row 1 has fewer cells than the grid: the merge fails here too
      }
      if (!selection->InRange(cell)) continue;
      field->row = 1;
      field->column = c;
      field->text_before = doc->Range(cell->Start(), selection->Start())->Text();
      field->text_after = doc->Range(selection->End(), cell->End() - 1)->Text();
      return;
    }
    field->row = LowerRowOf(table, selection);
    return;
  }
}

}  // namespace

TemplateInventory InventoryDocument(const Ref<word::Application>& app,
                                    const Ref<word::Document>& doc) {
  TemplateInventory inventory;
  Ref<word::Enumerator<word::Table>> tables = doc->Tables()->NewEnum();
  Ref<word::Table> table;
  while (tables->Next(&table)) inventory.table_rows.push_back(table->Rows()->Count());

  Ref<word::Enumerator<word::MailMergeField>> fields = doc->MailMerge()->Fields()->NewEnum();
  Ref<word::MailMergeField> item;
  while (fields->Next(&item)) {
    TemplateField field;
    item->Select();
    field.code = item->Code()->Text();
    word::FieldKey key = word::ParseFieldKey(field.code);
    field.name = key.name;
    field.path = key.path;
    field.code_error = key.error;
    field.leading_blank = !field.code.empty() && field.code[0] == ' ';
    Locate(app, doc, &field);
    if (field.column != 0) {
      for (size_t j = 0; j < inventory.fields.size(); ++j) {
        const TemplateField& other = inventory.fields[j];
        if (other.table == field.table && other.column == field.column) {
          field.shares_cell_with = static_cast<int32_t>(j + 1);
          break;
        }
      }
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
    inventory = InventoryDocument(app, doc);
  } catch (...) {
    doc->Close();
    throw;
  }
  doc->Close();
  return inventory;
}

}  // namespace corvane::authoring
