#include "authoring/reports.h"

#include <algorithm>
#include <vector>

#include "authoring/json_writer.h"

namespace corvane::authoring {

namespace {

// Display width of UTF-8 text: one column per code point.
size_t Width(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Cuts a value for a column, on a code-point boundary.
std::string Shorten(const std::string& s, size_t max) {
  if (Width(s) <= max) return s;
  std::string out;
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) != 0x80 && ++n > max - 1) break;
    out += s[i];
  }
  return out + "\u2026";
}

// Writes rows as left-aligned columns separated by two blanks; the last column is
// not padded.
void PrintColumns(std::ostream& out, const std::vector<std::vector<std::string>>& rows,
                  const std::string& indent) {
  std::vector<size_t> widths;
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) {
      if (widths.size() <= i) widths.push_back(0);
      widths[i] = std::max(widths[i], Width(row[i]));
    }
  }
  for (const auto& row : rows) {
    std::string line = indent;
    for (size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      if (i + 1 < row.size()) line += std::string(widths[i] - Width(row[i]) + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << '\n';
  }
}

std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\a') {
      out += "\\a";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Where(const TemplateField& field) {
  if (field.table == 0) return "body";
  std::string where = "table " + std::to_string(field.table);
  if (field.column != 0) return where + ", row 1, cell " + std::to_string(field.column);
  if (field.row != 0) return where + ", row " + std::to_string(field.row);
  return where;
}

std::string Written(const TemplateField& field) {
  if (field.code_error == 9 || !field.leading_blank || field.name.empty()) {
    return Quoted(field.code);
  }
  return field.path.empty() ? field.name : field.name + " <" + field.path + ">";
}

std::string Plural(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string FieldCode(const std::string& name, const std::string& path) {
  return path.empty() ? " MERGEFIELD " + name + " " : " MERGEFIELD " + name + " <" + path + "> ";
}

namespace {

// What `fields` reports about one field: "field N: ..." lines, none when the
// merge reads the field as meant.
std::vector<std::string> FieldProblems(const TemplateField& field, size_t number) {
  std::vector<std::string> problems;
  std::string name = "field " + std::to_string(number);
  if (field.code_error == 9) {
    problems.push_back(name + ": the code " + Quoted(field.code) +
                       " has fewer than three blank-separated parts; write a blank before "
                       "MERGEFIELD: \" MERGEFIELD Name <Parent/Path> \" (the merge stops with "
                       "error 9)");
  } else if (!field.leading_blank && field.code_error == 0) {
    problems.push_back(name + ": the code " + Quoted(field.code) +
                       " does not start with a blank, so the merge reads \"" + field.name +
                       "\" as its name; write \" MERGEFIELD Name <Parent/Path> \"");
  } else if (field.name.empty() && field.code_error == 0) {
    problems.push_back(name + ": the code " + Quoted(field.code) +
                       " has two blanks in a row after MERGEFIELD, so the merge reads an "
                       "empty name; write one blank between the parts: \" MERGEFIELD Name "
                       "<Parent/Path> \"");
  } else if (field.code_error != 0) {
    problems.push_back(name + ": the merge cannot read its angle brackets (error " +
                       std::to_string(field.code_error) + ")");
  }
  if (field.shares_cell_with != 0) {
    problems.push_back(name + " shares its cell in the first row of table " +
                       std::to_string(field.table) + " with field " +
                       std::to_string(field.shares_cell_with) +
                       ": the merge is cancelled; give each field of a first row a cell of its "
                       "own");
  }
  return problems;
}

// The kind of node a path names, as `paths` shows it; "" for attributes of the
// root element, which are never merged.
std::string PathKind(const DataPath& path, const DataInventory& data) {
  if (path.parent_path.empty()) return "root";
  if (path.parent_path == data.root) return path.attribute ? "" : "record";
  return path.attribute ? "attribute" : "element";
}

void WriteWhere(JsonWriter& json, const TemplateField& field) {
  json.Member("table", field.table);
  json.Member("row", field.row);
  json.Member("cell", field.column);
}

const char* StatusName(FieldFinding::Status status) {
  switch (status) {
    case FieldFinding::Status::kFilled:
      return "filled";
    case FieldFinding::Status::kPartlyFilled:
      return "partly_filled";
    case FieldFinding::Status::kRemoved:
      return "removed";
    case FieldFinding::Status::kNotFilled:
      return "not_filled";
    case FieldFinding::Status::kBadCode:
      return "bad_code";
  }
  return "";
}

const char* OutcomeName(AnnotatedField::Outcome outcome) {
  switch (outcome) {
    case AnnotatedField::Outcome::kCompleted:
      return "completed";
    case AnnotatedField::Outcome::kKept:
      return "kept";
    case AnnotatedField::Outcome::kAmbiguous:
      return "ambiguous";
    case AnnotatedField::Outcome::kUnknown:
      return "unknown";
  }
  return "";
}

void WriteStrings(JsonWriter& json, std::string_view key, const std::vector<std::string>& items) {
  json.Key(key);
  json.BeginArray();
  for (const std::string& item : items) json.String(item);
  json.EndArray();
}

}  // namespace

int32_t PrintFields(std::ostream& out, const TemplateInventory& inventory) {
  std::vector<std::vector<std::string>> rows{{"#", "FIELD", "WHERE", "CELL TEXT"}};
  for (size_t i = 0; i < inventory.fields.size(); ++i) {
    const TemplateField& field = inventory.fields[i];
    std::string cell;
    if (!field.text_before.empty() || !field.text_after.empty())
      cell = Quoted(field.text_before) + " [field] " + Quoted(field.text_after);
    rows.push_back({std::to_string(i + 1), Written(field), Where(field), cell});
  }
  PrintColumns(out, rows, "");

  int32_t problems = 0;
  for (size_t i = 0; i < inventory.fields.size(); ++i) {
    for (const std::string& problem : FieldProblems(inventory.fields[i], i + 1)) {
      out << "problem: " << problem << '\n';
      ++problems;
    }
  }
  out << Plural(static_cast<int64_t>(inventory.fields.size()), "merge field", "merge fields")
      << ", " << Plural(static_cast<int64_t>(inventory.table_rows.size()), "table", "tables")
      << (problems == 0 ? "; no problem seen.\n"
                        : "; " + Plural(problems, "problem.", "problems.") + "\n");
  return problems;
}

void PrintPaths(std::ostream& out, const DataInventory& data) {
  out << "Root element " << data.root << ": " << Plural(data.records, "record", "records");
  if (!data.record_names.empty()) out << " (" << data.record_names << ")";
  out << ", one document each.\n\n";

  std::vector<std::vector<std::string>> rows{
      {"FIELD CODE", "KIND", "COUNT", "RECORDS", "REPEATS", "FIRST VALUE"}};
  bool root_attributes = false;
  for (const DataPath& path : data.paths) {
    std::string kind = PathKind(path, data);
    if (kind.empty()) {
      root_attributes = true;  // never merged: the fill starts at the records
      continue;
    }
    bool is_root = kind == "root";
    bool record = kind == "record";
    std::string records =
        is_root || record ? ""
                          : std::to_string(path.records) + " of " + std::to_string(data.records);
    std::string repeats;
    if (!path.attribute && !record && path.max_run > 1) {
      repeats = "up to " + std::to_string(path.max_run);
    }
    std::string code = FieldCode(path.name, path.parent_path);
    rows.push_back({code.substr(1, code.size() - 2), kind, std::to_string(path.count), records,
                    repeats, Shorten(path.sample, 32)});
  }
  PrintColumns(out, rows, "");
  out << "\nA field names a node by its name and, in angle brackets, its parent's path;\n"
         "write each code with a blank before MERGEFIELD, as Word does. A repeated\n"
         "element fills one table row per occurrence when its fields stand in the first\n"
         "row of a table together with a field for the element itself.\n";
  if (root_attributes) out << "Attributes of the root element are not merged.\n";
}

std::string PathLine(const std::string& path) {
  bool plain = path.empty() || path[0] != '"';
  for (unsigned char c : path) plain = plain && c >= 0x20 && c != 0x7F;
  if (plain) return path;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : path) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string PathFromLine(const std::string& line) {
  if (line.size() < 2 || line.front() != '"' || line.back() != '"') return line;
  std::string path;
  for (size_t i = 1; i + 1 < line.size(); ++i) {
    if (line[i] != '\\' || i + 2 >= line.size()) {
      path += line[i];
      continue;
    }
    char c = line[++i];
    if (c == 'n') {
      path += '\n';
    } else if (c == 'r') {
      path += '\r';
    } else if (c == 't') {
      path += '\t';
    } else if (c == 'x' && i + 3 < line.size()) {
      path += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      path += c;  // \" and \\ .
    }
  }
  return path;
}

std::string FieldCodesCsv(const DataInventory& data) {
  std::vector<std::string> columns;
  for (const DataPath& path : data.paths) {
    if (path.parent_path.empty() || (path.attribute && path.parent_path == data.root)) continue;
    std::string column = path.name + " <" + path.parent_path + ">";
    if (std::find(columns.begin(), columns.end(), column) == columns.end()) {
      columns.push_back(std::move(column));
    }
  }
  std::string line;
  for (const std::string& column : columns) {
    if (!line.empty()) line += ',';
    if (column.find_first_of(",\"\r\n") == std::string::npos) {
      line += column;
      continue;
    }
    line += '"';
    for (char c : column) {
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  return line + "\n";
}

int32_t PrintAnnotate(std::ostream& out, const AnnotateReport& report) {
  std::vector<std::vector<std::string>> rows;
  int32_t completed = 0;
  int32_t kept = 0;
  for (const AnnotatedField& field : report.fields) {
    std::string note;
    const char* outcome = "";
    switch (field.outcome) {
      case AnnotatedField::Outcome::kCompleted:
        outcome = "completed";
        note = Quoted(field.code) + " -> " + Quoted(field.new_code);
        ++completed;
        break;
      case AnnotatedField::Outcome::kKept:
        outcome = "kept";
        note = Quoted(field.code);
        ++kept;
        break;
      case AnnotatedField::Outcome::kAmbiguous: {
        outcome = "ambiguous";
        std::string under;
        for (size_t i = 0; i < field.candidates.size(); ++i) {
          under += (i == 0                             ? ""
                    : i + 1 == field.candidates.size() ? " and "
                                                       : ", ") +
                   field.candidates[i];
        }
        note = field.name + " stands under " + under + "; choose one with --path " + field.name +
               "=PARENT/PATH";
        break;
      }
      case AnnotatedField::Outcome::kUnknown: {
        outcome = "unknown";
        note = "the data has no node named " + field.name;
        for (size_t i = 0; i < field.candidates.size(); ++i) {
          note += (i == 0 ? " (nearest: " : ", ") + field.candidates[i];
        }
        if (!field.candidates.empty()) note += ")";
        break;
      }
    }
    rows.push_back({std::to_string(rows.size() + 1), outcome, note});
  }
  PrintColumns(out, rows, "");
  if (!rows.empty()) out << '\n';
  out << Plural(static_cast<int64_t>(report.fields.size()), "merge field", "merge fields") << ": "
      << completed << " completed, " << kept << " already complete, " << report.left << " left";
  if (report.written.empty()) {
    out << "; nothing to change, the template is as it was.\n";
  } else {
    out << "; wrote " << report.written << "\n";
  }
  return report.left;
}

void PrintCheck(std::ostream& out, const CheckReport& report) {
  out << Plural(static_cast<int64_t>(report.fields.fields.size()), "merge field", "merge fields")
      << ", " << Plural(report.data.records, "record", "records") << " ("
      << Plural(report.documents, "document", "documents") << ").\n\n";
  for (size_t i = 0; i < report.findings.size(); ++i) {
    const TemplateField& field = report.fields.fields[i];
    const FieldFinding& finding = report.findings[i];
    out << (finding.problem ? "problem  " : "ok       ") << i + 1 << ". " << Written(field) << "  ["
        << Where(field) << "]: " << finding.summary << '\n';
    for (const std::string& note : finding.notes) out << "           " << note << '\n';
  }
  for (const TableFinding& table : report.tables) {
    std::string rows;
    for (size_t d = 0; d < table.rows.size(); ++d) {
      if (d == 12 && table.rows.size() > 14) {
        rows += ", ...";
        break;
      }
      rows += (d ? ", " : "") + std::to_string(table.rows[d]);
    }
    out << "rows     table " << table.table;
    if (!table.first_row_fields.empty()) out << " (" << table.first_row_fields << ")";
    out << " grows from " << Plural(table.template_rows, "row", "rows") << " to " << rows
        << " rows in documents 1 to " << table.rows.size() << '\n';
  }
  for (const std::string& note : report.general) out << "problem  " << note << '\n';
  for (const std::string& note : report.info) out << "output   " << note << '\n';
  if (!report.events.empty()) {
    out << "\nThe merge will report:\n";
    for (const std::string& text : report.events) out << "  " << text << '\n';
  }
  out << '\n'
      << (report.problems == 0 ? std::string("No problem found.")
                               : Plural(report.problems, "problem", "problems") + " found.")
      << '\n';
}

int32_t PrintFieldsJson(std::ostream& out, const TemplateInventory& inventory) {
  JsonWriter json(out);
  int32_t problems = 0;
  json.BeginObject();
  json.Key("fields");
  json.BeginArray();
  for (size_t i = 0; i < inventory.fields.size(); ++i) {
    const TemplateField& field = inventory.fields[i];
    json.BeginObject();
    json.Member("number", static_cast<int64_t>(i + 1));
    json.Member("code", field.code);
    json.Member("name", field.name);
    json.Member("path", field.path);
    WriteWhere(json, field);
    json.Member("text_before", field.text_before);
    json.Member("text_after", field.text_after);
    std::vector<std::string> found = FieldProblems(field, i + 1);
    problems += static_cast<int32_t>(found.size());
    WriteStrings(json, "problems", found);
    json.EndObject();
  }
  json.EndArray();
  json.Key("tables");
  json.BeginArray();
  for (size_t t = 0; t < inventory.table_rows.size(); ++t) {
    json.BeginObject();
    json.Member("table", static_cast<int64_t>(t + 1));
    json.Member("rows", inventory.table_rows[t]);
    json.EndObject();
  }
  json.EndArray();
  json.Member("problems", problems);
  json.EndObject();
  json.Finish();
  return problems;
}

void PrintPathsJson(std::ostream& out, const DataInventory& data) {
  JsonWriter json(out);
  json.BeginObject();
  json.Member("root", data.root);
  json.Member("records", data.records);
  json.Key("paths");
  json.BeginArray();
  bool root_attributes = false;
  for (const DataPath& path : data.paths) {
    std::string kind = PathKind(path, data);
    if (kind.empty()) {
      root_attributes = true;
      continue;
    }
    std::string code = FieldCode(path.name, path.parent_path);
    json.BeginObject();
    json.Member("code", code.substr(1, code.size() - 2));
    json.Member("name", path.name);
    json.Member("parent_path", path.parent_path);
    json.Member("kind", kind);
    json.Member("count", path.count);
    json.Member("records", path.records);
    json.Member("first_record", path.first_record);
    json.Member("longest_run", path.max_run);
    json.Member("first_value", path.sample);
    json.EndObject();
  }
  json.EndArray();
  json.Member("root_attributes_ignored", root_attributes);
  json.EndObject();
  json.Finish();
}

void PrintCheckJson(std::ostream& out, const CheckReport& report) {
  JsonWriter json(out);
  json.BeginObject();
  json.Member("records", report.data.records);
  json.Member("documents", report.documents);
  json.Key("fields");
  json.BeginArray();
  for (size_t i = 0; i < report.findings.size(); ++i) {
    const TemplateField& field = report.fields.fields[i];
    const FieldFinding& finding = report.findings[i];
    json.BeginObject();
    json.Member("number", static_cast<int64_t>(i + 1));
    json.Member("code", field.code);
    json.Member("name", field.name);
    json.Member("path", field.path);
    WriteWhere(json, field);
    json.Member("status", StatusName(finding.status));
    json.Member("problem", finding.problem);
    json.Member("summary", finding.summary);
    WriteStrings(json, "notes", finding.notes);
    json.EndObject();
  }
  json.EndArray();
  json.Key("tables");
  json.BeginArray();
  for (const TableFinding& table : report.tables) {
    json.BeginObject();
    json.Member("table", table.table);
    json.Member("first_row_fields", table.first_row_fields);
    json.Member("template_rows", table.template_rows);
    json.Key("rows");
    json.BeginArray();
    for (int32_t rows : table.rows) json.Int(rows);
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
  WriteStrings(json, "general_problems", report.general);
  WriteStrings(json, "output", report.info);
  WriteStrings(json, "events", report.events);
  json.Member("problems", report.problems);
  json.EndObject();
  json.Finish();
}

int32_t PrintAnnotateJson(std::ostream& out, const AnnotateReport& report) {
  JsonWriter json(out);
  json.BeginObject();
  json.Key("fields");
  json.BeginArray();
  for (const AnnotatedField& field : report.fields) {
    json.BeginObject();
    json.Member("code", field.code);
    json.Member("name", field.name);
    json.Member("outcome", OutcomeName(field.outcome));
    json.Member("new_code", field.new_code);
    bool unknown = field.outcome == AnnotatedField::Outcome::kUnknown;
    WriteStrings(json, "candidate_paths", unknown ? std::vector<std::string>() : field.candidates);
    WriteStrings(json, "nearest_names", unknown ? field.candidates : std::vector<std::string>());
    json.EndObject();
  }
  json.EndArray();
  json.Member("left", report.left);
  json.Member("written", report.written);
  json.EndObject();
  json.Finish();
  return report.left;
}

}  // namespace corvane::authoring
