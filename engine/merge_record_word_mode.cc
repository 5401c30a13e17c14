#include "engine/merge_record_word_mode.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data_rules.h"
#include "engine/field_format.h"
#include "engine/field_if.h"
#include "engine/field_instruction.h"
#include "engine/word_mode_data.h"
#include "resources/messages.h"

namespace corvane {

namespace {

using engine::NodeRef;

// Field kinds of a mail merge that move between records or ask the user: a merge
// of one record into one document cannot do what they ask.
constexpr std::string_view kUnsupported[] = {"SKIPIF", "NEXT",   "NEXTIF",
                                             "ASK",    "FILLIN", "DATABASE"};

// Nested fields are read by recursion: a code nested deeper than this is not
// read (error 6, the field left as it is), so that no template exhausts the stack.
constexpr int kMaxNesting = 64;

class NestingGuard {
 public:
  explicit NestingGuard(int& depth) : depth_(depth) { ++depth_; }
  ~NestingGuard() { --depth_; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  bool too_deep() const { return depth_ > kMaxNesting; }

 private:
  int& depth_;
};

bool IsUnsupported(std::string_view type) {
  return std::find(std::begin(kUnsupported), std::end(kUnsupported), type) !=
         std::end(kUnsupported);
}

// The node a MERGEFIELD names: its first argument, and the path between the first
// "<" and the first ">" of what follows (or of the argument itself, for a name
// and path quoted as one, "City <Orders/Order>").
NodeRef MergeFieldRef(const FieldInstruction& instruction) {
  NodeRef ref;
  if (instruction.arguments.empty()) return ref;
  std::string rest;
  const std::string& first = instruction.arguments[0];
  size_t open = first.find('<');
  if (open != std::string::npos) {
    ref.name = first.substr(0, open);
    while (!ref.name.empty() && ref.name.back() == ' ') ref.name.pop_back();
    rest = first.substr(open);
  } else {
    ref.name = first;
  }
  for (size_t i = 1; i < instruction.arguments.size(); ++i) rest += " " + instruction.arguments[i];
  open = rest.find('<');
  if (open != std::string::npos) {
    size_t close = rest.find('>', open);
    if (close != std::string::npos) ref.path = rest.substr(open + 1, close - open - 1);
  }
  return ref;
}

// Text written inside a quoted argument: the reader takes \" and \\ there.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Whether `text`, read after a code that is inside quotes or not, ends inside.
bool EndsInQuotes(std::string_view text, bool in_quotes) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (in_quotes && text[i] == '\\' && i + 1 < text.size()) {
      ++i;
    } else if (text[i] == '"') {
      in_quotes = !in_quotes;
    }
  }
  return in_quotes;
}

class RecordMerge {
 public:
  RecordMerge(const Ref<xml::Node>& record, const WordModeContext& ctx, WordModeEvents& events)
      : ctx_(ctx), events_(events), data_(ctx.root, record) {}

  void MergeStory(const Ref<word::StoryRange>& story);

 private:
  struct TableField {
    Ref<word::Field> field;
    Ref<word::Row> row;
    std::string element;  // the repeated element the field belongs to; "" for none
  };

  // A field's code with its nested fields' results in place (quoted where they
  // stand outside quotes, so that each reads as one argument), read.
  FieldInstruction Instruction(const Ref<word::Field>& field);
  // The field's result, or nothing when the field stays as it is. `top`: the
  // result is shown (an empty value then gives the empty-field text).
  std::optional<std::string> Evaluate(const Ref<word::Field>& field, bool top);
  std::optional<std::string> MergeFieldValue(const FieldInstruction& instruction, bool top);
  std::string Formatted(const std::string& value, const FieldInstruction& instruction);
  // Replaces the field by its result; reports what fails and goes on.
  void Merge(const Ref<word::Field>& field);
  void MergeRow(const Ref<word::Row>& row, const std::string& element);
  // The MERGEFIELD references of a field and of the fields nested in it.
  void CollectRefs(const Ref<word::Field>& field, std::vector<NodeRef>* refs);
  std::string ElementOf(const std::vector<NodeRef>& refs,
                        const std::vector<std::string>& table_paths) const;

  void Warn(const std::string& what);
  std::string Story() const { return story_type_ + " (" + part_name_ + ")"; }
  std::string Where() const { return "in the " + Story(); }

  const WordModeContext& ctx_;
  WordModeEvents& events_;
  engine::WordModeData data_;
  std::string story_type_;
  std::string part_name_;
  std::string code_;  // of the outermost field being merged, for reports
  int depth_ = 0;     // of the field being read, in fields nested in one another
};

void RecordMerge::Warn(const std::string& what) {
  events_.OnWarning("The field \"" + code_ + "\" " + Where() + ": " + what);
}

FieldInstruction RecordMerge::Instruction(const Ref<word::Field>& field) {
  std::string code;
  bool in_quotes = false;
  for (const word::FieldCodePiece& piece : field->CodePieces()) {
    if (!piece.field) {
      code += piece.text;
      in_quotes = EndsInQuotes(piece.text, in_quotes);
      continue;
    }
    std::string value = Evaluate(piece.field, false).value_or(std::string());
    code += in_quotes ? Escaped(value) : "\"" + Escaped(value) + "\"";
  }
  return ParseFieldInstruction(code);
}

std::string RecordMerge::Formatted(const std::string& value, const FieldInstruction& instruction) {
  FormattedResult result = FormatFieldResult(value, instruction.switches, ctx_.language);
  for (const std::string& problem : result.problems) Warn(problem);
  return result.text;
}

std::optional<std::string> RecordMerge::MergeFieldValue(const FieldInstruction& instruction,
                                                        bool top) {
  const NodeRef ref = MergeFieldRef(instruction);
  Ref<xml::Node> node = data_.Find(ref);
  if (!node) events_.OnNodeLacking(Story(), code_, ref.name, ref.path);
  std::string value;
  if (node) engine::LeadingText(node, &value);
  if (value.empty()) {
    // Nested in an IF the field is an operand or a text, where the empty-field
    // text would be compared or shown in its place.
    if (top && ctx_.display_empty_fields)
      return resources::LoadMessage(resources::kMsgEmptyField, ctx_.language);
    return std::string();
  }
  return Formatted(value, instruction);
}

std::optional<std::string> RecordMerge::Evaluate(const Ref<word::Field>& field, bool top) {
  NestingGuard nesting(depth_);
  if (nesting.too_deep()) {
    throw Error(kErrOverflow, "Overflow: fields are nested more than " +
                                  std::to_string(kMaxNesting) + " deep in one another");
  }
  FieldInstruction instruction = Instruction(field);
  const std::string& type = instruction.type;
  if (type == "MERGEFIELD") return MergeFieldValue(instruction, top);
  if (type == "MERGEREC") return Formatted(std::to_string(ctx_.record_number), instruction);
  if (type == "MERGESEQ") return Formatted(std::to_string(ctx_.merged_count), instruction);
  if (type == "IF") {
    IfChoice choice = EvaluateIfInstruction(instruction);
    for (const std::string& problem : choice.problems) Warn(problem);
    if (choice.text.empty()) return std::string();
    return Formatted(choice.text, instruction);
  }
  if (IsUnsupported(type)) {
    Warn(type + " fields are not supported in Word mode; it stays as it is");
  }
  return std::nullopt;
}

void RecordMerge::Merge(const Ref<word::Field>& field) {
  try {
    if (!field->Exists()) return;
    std::vector<word::FieldCodePiece> pieces = field->CodePieces();
    code_.clear();
    for (const word::FieldCodePiece& piece : pieces) code_ += piece.field ? "{...}" : piece.text;
    std::optional<std::string> result = Evaluate(field, true);
    if (result) {
      field->ReplaceWith(*result);
      events_.OnFieldMerged(Story(), code_, *result);
      return;
    }
    if (IsUnsupported(ParseFieldInstruction(code_).type)) return;
    // A field of another kind stays; the fields in its code are merged in place.
    NestingGuard nesting(depth_);
    if (nesting.too_deep()) {
      throw Error(kErrOverflow, "Overflow: fields are nested more than " +
                                    std::to_string(kMaxNesting) + " deep in one another");
    }
    for (const word::FieldCodePiece& piece : pieces) {
      if (piece.field) Merge(piece.field);
    }
  } catch (...) {
    Error error = CurrentExceptionAsError();
    events_.OnError(Error(error.number(), error.description() + " (the field \"" + code_ + "\" " +
                                              Where() + " is left as it is)"));
  }
}

void RecordMerge::CollectRefs(const Ref<word::Field>& field, std::vector<NodeRef>* refs) {
  // Too deep to read: Merge reports the field.
  NestingGuard nesting(depth_);
  if (nesting.too_deep()) return;
  std::string code;
  for (const word::FieldCodePiece& piece : field->CodePieces()) {
    if (piece.field) {
      CollectRefs(piece.field, refs);
      code += "\"\"";
    } else {
      code += piece.text;
    }
  }
  FieldInstruction instruction = ParseFieldInstruction(code);
  if (instruction.type == "MERGEFIELD") refs->push_back(MergeFieldRef(instruction));
}

std::string RecordMerge::ElementOf(const std::vector<NodeRef>& refs,
                                   const std::vector<std::string>& table_paths) const {
  const std::string& record = data_.record_path();
  for (const NodeRef& ref : refs) {
    if (ref.path.size() > record.size() && ref.path.compare(0, record.size(), record) == 0 &&
        ref.path[record.size()] == '/') {
      return ref.path;
    }
    if (ref.path == record) {
      // The element itself, shown by its leading text, when other fields of the
      // table name what it holds.
      const std::string element = record + "/" + ref.name;
      for (const std::string& path : table_paths) {
        if (path == element || path.compare(0, element.size() + 1, element + "/") == 0) {
          return element;
        }
      }
    }
  }
  return std::string();
}

void RecordMerge::MergeRow(const Ref<word::Row>& row, const std::string& element) {
  std::vector<Ref<xml::Node>> instances = data_.Instances(element);
  std::vector<Ref<word::Row>> rows{row};
  for (size_t i = 1; i < instances.size(); ++i) rows.push_back(rows.back()->InsertCopyBelow());
  events_.OnRowRepeated(Story(), element, rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    // Without an instance the row stays once and its fields of the element are
    // read as the record lacks them.
    data_.Bind(element, instances.empty() ? Ref<xml::Node>() : instances[i]);
    for (const Ref<word::Field>& field : rows[i]->Fields()) Merge(field);
    data_.Unbind();
  }
}

void RecordMerge::MergeStory(const Ref<word::StoryRange>& story) {
  story_type_ = story->StoryType();
  part_name_ = story->PartName();
  std::vector<Ref<word::Field>> fields = story->Fields();

  // Tables: each field's row and the references of every field of its table.
  std::vector<TableField> in_tables;
  std::vector<std::vector<NodeRef>> refs;
  for (const Ref<word::Field>& field : fields) {
    Ref<word::Row> row = field->Row();
    if (!row) continue;
    in_tables.push_back({field, row, std::string()});
    CollectRefs(field, &refs.emplace_back());
  }
  std::vector<std::pair<Ref<word::Row>, std::string>> repeating;
  std::vector<bool> done(in_tables.size(), false);
  for (size_t i = 0; i < in_tables.size(); ++i) {
    if (done[i]) continue;
    std::vector<size_t> table;
    std::vector<std::string> paths;
    for (size_t j = i; j < in_tables.size(); ++j) {
      if (done[j] || !in_tables[j].row->InSameTable(in_tables[i].row)) continue;
      done[j] = true;
      table.push_back(j);
      for (const NodeRef& ref : refs[j]) paths.push_back(ref.path);
    }
    std::vector<std::string> seen;
    for (size_t j : table) {
      std::string element = ElementOf(refs[j], paths);
      if (element.empty() || std::find(seen.begin(), seen.end(), element) != seen.end()) continue;
      seen.push_back(element);
      const Ref<word::Row>& row = in_tables[j].row;
      bool claimed = std::any_of(repeating.begin(), repeating.end(),
                                 [&](const auto& r) { return r.first->IsSame(row); });
      if (!claimed) repeating.emplace_back(row, element);
    }
  }
  for (const auto& [row, element] : repeating) {
    try {
      MergeRow(row, element);
    } catch (...) {
      Error error = CurrentExceptionAsError();
      events_.OnError(Error(error.number(), error.description() + " (a row repeated for " +
                                                element + " " + Where() + ")"));
    }
  }
  for (const Ref<word::Field>& field : fields) Merge(field);
}

}  // namespace

void MergeRecordWordMode(const Ref<word::Document>& doc, const Ref<xml::Node>& record,
                         const WordModeContext& ctx, WordModeEvents& events) noexcept {
  try {
    RecordMerge merge(record, ctx, events);
    for (const Ref<word::StoryRange>& story : doc->StoryRanges()) {
      try {
        merge.MergeStory(story);
      } catch (...) {
        Error error = CurrentExceptionAsError();
        events.OnError(Error(error.number(), error.description() + " (a story of the document)"));
      }
    }
  } catch (...) {
    try {
      events.OnError(CurrentExceptionAsError());
    } catch (...) {
      // No memory left to report with: the document stays as far as it got.
    }
  }
}

}  // namespace corvane
