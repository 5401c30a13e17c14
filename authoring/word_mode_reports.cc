#include "authoring/word_mode_reports.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/json_writer.h"

namespace corvane::authoring {

namespace {

const char* HandlingName(WordModeTemplateField::Handling handling) {
  switch (handling) {
    case WordModeTemplateField::Handling::kMerged:
      return "merged";
    case WordModeTemplateField::Handling::kUnsupported:
      return "not supported";
    case WordModeTemplateField::Handling::kKept:
      return "kept";
  }
  return "kept";
}

std::string Plural(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A code or result on one line: line breaks and tabs shown as escapes.
std::string OneLine(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == '\v') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out;
}

std::string Trimmed(const std::string& code) {
  size_t begin = code.find_first_not_of(' ');
  size_t end = code.find_last_not_of(' ');
  return begin == std::string::npos ? std::string() : OneLine(code.substr(begin, end - begin + 1));
}

void WriteStrings(JsonWriter& json, std::string_view key, const std::vector<std::string>& items) {
  json.Key(key);
  json.BeginArray();
  for (const std::string& item : items) json.String(item);
  json.EndArray();
}

}  // namespace

void PrintWordModeCheck(std::ostream& out, const WordModeCheckReport& report, bool strict) {
  out << "Word mode: " << Plural(static_cast<int64_t>(report.fields.size()), "field", "fields")
      << ", " << Plural(report.records_in_data, "record", "records") << ".\n\n";
  std::string story;
  for (const WordModeTemplateField& field : report.fields) {
    if (field.story != story) {
      story = field.story;
      out << story << ":\n";
    }
    const bool problem = field.handling == WordModeTemplateField::Handling::kUnsupported;
    out << (problem ? "problem  " : "field    ") << "{" << Trimmed(field.code) << "}  "
        << HandlingName(field.handling);
    if (!field.switches.empty()) {
      out << ", switches";
      for (const std::string& s : field.switches) out << ' ' << s;
    }
    out << '\n';
  }
  for (const WordModeRecordCheck& record : report.records) {
    out << "\nRecord " << record.record << ":\n";
    story.clear();
    for (const WordModeRecordCheck::Row& row : record.rows) {
      out << "rows     " << row.story << ": the row of " << row.element
          << " repeats: " << Plural(row.rows, "row", "rows") << '\n';
    }
    for (const WordModeRecordCheck::Field& field : record.fields) {
      out << "value    " << field.story << ": {" << Trimmed(field.code) << "} -> \""
          << OneLine(field.result) << "\"\n";
    }
    for (const WordModeRecordCheck::Lack& lack : record.lacking) {
      out << (strict ? "problem  " : "empty    ") << lack.story << ": {" << Trimmed(lack.code)
          << "}: the record has no " << lack.name
          << (lack.path.empty() ? std::string() : " under <" + lack.path + ">")
          << ", so the field is empty in this document\n";
    }
    for (const std::string& text : record.warnings) out << "problem  " << OneLine(text) << '\n';
    for (const std::string& text : record.errors) out << "problem  " << OneLine(text) << '\n';
  }
  if (!report.general.empty()) out << '\n';
  for (const std::string& note : report.general) out << "problem  " << note << '\n';
  out << '\n' << Plural(report.lacking, "field", "fields") << " left empty in all";
  out << (strict ? " (--strict: each one counts)" : "") << "; "
      << Plural(report.problems, "problem", "problems") << ".\n";
}

void PrintWordModeCheckJson(std::ostream& out, const WordModeCheckReport& report) {
  JsonWriter json(out);
  json.BeginObject();
  json.Member("mode", "word");
  json.Member("records", report.records_in_data);
  json.Key("fields");
  json.BeginArray();
  for (const WordModeTemplateField& field : report.fields) {
    json.BeginObject();
    json.Member("story", field.story);
    json.Member("code", field.code);
    json.Member("type", field.type);
    WriteStrings(json, "switches", field.switches);
    json.Member("handling", HandlingName(field.handling));
    json.EndObject();
  }
  json.EndArray();
  json.Key("documents");
  json.BeginArray();
  for (const WordModeRecordCheck& record : report.records) {
    json.BeginObject();
    json.Member("record", record.record);
    json.Key("rows");
    json.BeginArray();
    for (const WordModeRecordCheck::Row& row : record.rows) {
      json.BeginObject();
      json.Member("story", row.story);
      json.Member("element", row.element);
      json.Member("rows", row.rows);
      json.EndObject();
    }
    json.EndArray();
    json.Key("fields");
    json.BeginArray();
    for (const WordModeRecordCheck::Field& field : record.fields) {
      json.BeginObject();
      json.Member("story", field.story);
      json.Member("code", field.code);
      json.Member("result", field.result);
      json.EndObject();
    }
    json.EndArray();
    json.Key("empty");
    json.BeginArray();
    for (const WordModeRecordCheck::Lack& lack : record.lacking) {
      json.BeginObject();
      json.Member("story", lack.story);
      json.Member("code", lack.code);
      json.Member("name", lack.name);
      json.Member("path", lack.path);
      json.EndObject();
    }
    json.EndArray();
    WriteStrings(json, "warnings", record.warnings);
    WriteStrings(json, "errors", record.errors);
    json.EndObject();
  }
  json.EndArray();
  WriteStrings(json, "general_problems", report.general);
  json.Member("empty_fields", report.lacking);
  json.Member("problems", report.problems);
  json.EndObject();
  json.Finish();
}

}  // namespace corvane::authoring
