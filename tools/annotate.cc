#include "tools/annotate.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

#include "platform/automation/error.h"
#include "platform/file_kind.h"
#include "platform/word/field_code.h"
#include "platform/word/field_code_edit.h"
#include "platform/word/package.h"
#include "tools/merge_check.h"

namespace corvane {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trimmed(const std::string& s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && IsSpace(s[b])) ++b;
  while (e > b && IsSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string Folded(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Reads "name", "name <path>" or "name<path>" from the start of `text`; the
// position after what was read goes to `end`.
void ReadNameAndPath(const std::string& text, size_t at, IntendedCode* code, size_t* end) {
  size_t i = at;
  while (i < text.size() && !IsSpace(text[i]) && text[i] != '<') ++i;
  code->name = text.substr(at, i - at);
  size_t after_name = i;
  while (i < text.size() && IsSpace(text[i])) ++i;
  if (i < text.size() && text[i] == '<') {
    size_t close = text.find('>', i + 1);
    if (close == std::string::npos) close = text.size();
    code->path = text.substr(i + 1, close - i - 1);
    *end = std::min(close + 1, text.size());
  } else {
    *end = after_name;
  }
}

// The names of the data's nodes nearest to `name`: the same but for case, or a
// small typo away; at most three, nearest first.
std::vector<std::string> NearestNames(const DataInventory& data, const std::string& name) {
  std::vector<std::pair<size_t, std::string>> near;
  std::set<std::string> seen;
  for (const DataPath& p : data.paths) {
    if (p.parent_path.empty() || !seen.insert(p.name).second) continue;
    size_t distance = Folded(p.name) == Folded(name) ? 0 : EditDistance(p.name, name);
    if (distance <= 2 && distance < name.size()) near.emplace_back(distance, p.name);
  }
  std::stable_sort(near.begin(), near.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> names;
  for (size_t i = 0; i < near.size() && i < 3; ++i) names.push_back(near[i].second);
  return names;
}

}  // namespace

std::optional<IntendedCode> ReadIntendedCode(const std::string& code) {
  size_t i = 0;
  while (i < code.size() && IsSpace(code[i])) ++i;
  size_t keyword = i;
  while (i < code.size() && !IsSpace(code[i])) ++i;
  if (Folded(code.substr(keyword, i - keyword)) != "mergefield") return std::nullopt;
  while (i < code.size() && IsSpace(code[i])) ++i;
  if (i == code.size()) return std::nullopt;

  IntendedCode intended;
  size_t end = i;
  if (code[i] == '"') {
    intended.quoted = true;
    size_t close = code.find('"', i + 1);
    if (close == std::string::npos) close = code.size();
    std::string inner = Trimmed(code.substr(i + 1, close - i - 1));
    size_t unused = 0;
    ReadNameAndPath(inner, 0, &intended, &unused);
    end = std::min(close + 1, code.size());
  } else {
    ReadNameAndPath(code, i, &intended, &end);
  }
  if (intended.name.empty()) return std::nullopt;
  intended.switches = Trimmed(code.substr(end));
  return intended;
}

std::string MergeCode(const std::string& name, const std::string& path,
                      const std::string& switches) {
  std::string code = " MERGEFIELD " + name + " <" + path + "> ";
  if (!switches.empty()) code += switches + " ";
  return code;
}

std::optional<AnnotatedField> AnnotateCode(const std::string& code, const DataInventory& data,
                                           const std::map<std::string, std::string>& chosen_paths) {
  std::optional<IntendedCode> intended = ReadIntendedCode(code);
  if (!intended) return std::nullopt;
  AnnotatedField field;
  field.code = code;
  field.name = intended->name;

  std::optional<std::string> path = intended->path;
  if (!path) {
    auto chosen = chosen_paths.find(intended->name);
    if (chosen != chosen_paths.end()) {
      path = chosen->second;
    } else {
      for (const DataPath& p : data.paths) {
        if (p.name != intended->name || p.parent_path.empty()) continue;
        if (std::find(field.candidates.begin(), field.candidates.end(), p.parent_path) ==
            field.candidates.end()) {
          field.candidates.push_back(p.parent_path);
        }
      }
      if (field.candidates.size() == 1) {
        path = field.candidates.front();
        field.candidates.clear();
      } else if (field.candidates.size() > 1) {
        field.outcome = AnnotatedField::Outcome::kAmbiguous;
        return field;
      } else {
        field.outcome = AnnotatedField::Outcome::kUnknown;
        field.candidates = NearestNames(data, intended->name);
        return field;
      }
    }
  }
  word::FieldKey read = word::ParseFieldKey(code);
  if (read.error == 0 && read.name == intended->name && read.path == *path) {
    field.outcome = AnnotatedField::Outcome::kKept;
    return field;
  }
  field.outcome = AnnotatedField::Outcome::kCompleted;
  field.new_code = MergeCode(intended->name, *path, intended->switches);
  return field;
}

std::string DefaultAnnotatedPath(const std::string& template_path) {
  size_t slash = template_path.rfind('/');
  size_t name = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = template_path.rfind('.');
  if (dot == std::string::npos || dot <= name) return template_path + "-annotated";
  return template_path.substr(0, dot) + "-annotated" + template_path.substr(dot);
}

AnnotateReport Annotate(const AnnotateOptions& options) {
  std::string output = options.output_path;
  if (output.empty()) {
    output = options.in_place ? options.template_path : DefaultAnnotatedPath(options.template_path);
  }
  if (!options.in_place &&
      (output == options.template_path || SameFile(output, options.template_path))) {
    throw Error(kErrObjectNotSet, "annotate writes a copy and never over the template \"" +
                                      options.template_path + "\" unless it is given --in-place");
  }
  // The data is an input only, whatever spelling of its path -o gives.
  if (output == options.data_path || SameFile(output, options.data_path)) {
    throw Error(kErrObjectNotSet,
                "annotate never writes over the data file \"" + options.data_path + "\"");
  }

  Ref<xml::Document> doc = xml::NewDocument(options.max_data_size);
  doc->put_async(false);
  if (!doc->load(options.data_path)) {
    throw Error(kErrObjectNotSet, "the data did not load: " + doc->parseError().reason);
  }
  DataInventory data = InventoryData(doc->documentElement());
  for (const auto& [name, path] : options.chosen_paths) {
    if (!data.Find(name, path)) {
      throw Error(kErrObjectNotSet, "--path " + name + "=" + path + ": the data has no node " +
                                        name + " under " + (path.empty() ? "\"\"" : path));
    }
  }

  AnnotateReport report;
  bool changed = false;
  auto edit = [&](const std::string& part,
                  const std::string& part_name) -> std::optional<std::string> {
    std::string result = word::RewriteFieldCodes(
        part, part_name, options.template_path,
        [&](const std::string& code) -> std::optional<std::string> {
          std::optional<AnnotatedField> field = AnnotateCode(code, data, options.chosen_paths);
          if (!field) return std::nullopt;
          report.fields.push_back(*field);
          switch (field->outcome) {
            case AnnotatedField::Outcome::kCompleted:
              changed = true;
              return field->new_code;
            case AnnotatedField::Outcome::kAmbiguous:
            case AnnotatedField::Outcome::kUnknown:
              ++report.left;
              return std::nullopt;
            case AnnotatedField::Outcome::kKept:
              return std::nullopt;
          }
          return std::nullopt;
        });
    if (options.in_place && !changed) return std::nullopt;
    return result;
  };
  if (word::RewriteMainPart(options.template_path, output, edit)) report.written = output;
  return report;
}

}  // namespace corvane
