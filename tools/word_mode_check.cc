// check in Word mode: the template's fields story by story, then every record
// merged by the merge's own procedure into a document made from the template and
// never saved, with what the procedure reports read back.
#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/language.h"
#include "corvane/template_tools.h"
#include "engine/field_instruction.h"
#include "engine/merge_record_word_mode.h"
#include "engine/merge_run_control.h"
#include "platform/automation/error.h"
#include "platform/word/word.h"
#include "platform/xml/xml_dom.h"

namespace corvane {

namespace {

constexpr std::string_view kUnsupported[] = {"SKIPIF", "NEXT",   "NEXTIF",
                                             "ASK",    "FILLIN", "DATABASE"};
constexpr std::string_view kMerged[] = {"MERGEFIELD", "IF", "MERGEREC", "MERGESEQ"};

template <size_t N>
bool Among(const std::string_view (&kinds)[N], std::string_view type) {
  return std::find(std::begin(kinds), std::end(kinds), type) != std::end(kinds);
}

std::string CodeOf(const Ref<word::Field>& field) {
  std::string code;
  for (const word::FieldCodePiece& piece : field->CodePieces()) {
    code += piece.field ? "{...}" : piece.text;
  }
  return code;
}

std::string SwitchText(const FieldSwitch& s) {
  std::string text = std::string("\\") + s.name;
  if (!s.argument.empty()) text += " \"" + s.argument + "\"";
  return text;
}

std::vector<WordModeTemplateField> TemplateFieldsByStory(const Ref<word::Document>& doc) {
  std::vector<WordModeTemplateField> fields;
  for (const Ref<word::StoryRange>& story : doc->StoryRanges()) {
    const std::string name = story->StoryType() + " (" + story->PartName() + ")";
    for (const Ref<word::Field>& field : story->Fields()) {
      WordModeTemplateField entry;
      entry.story = name;
      entry.code = CodeOf(field);
      FieldInstruction instruction = ParseFieldInstruction(entry.code);
      entry.type = instruction.type;
      for (const FieldSwitch& s : instruction.switches) entry.switches.push_back(SwitchText(s));
      entry.handling = Among(kMerged, entry.type) ? WordModeTemplateField::Handling::kMerged
                       : Among(kUnsupported, entry.type)
                           ? WordModeTemplateField::Handling::kUnsupported
                           : WordModeTemplateField::Handling::kKept;
      fields.push_back(std::move(entry));
    }
  }
  return fields;
}

class Recorder : public WordModeEvents {
 public:
  explicit Recorder(WordModeRecordCheck* record) : record_(record) {}
  void OnError(const Error& error) override {
    record_->errors.push_back(FormatTrappedError("MergeRecordWordMode", error));
  }
  void OnWarning(const std::string& text) override { record_->warnings.push_back(text); }
  void OnFieldMerged(const std::string& story, const std::string& code,
                     const std::string& result) override {
    record_->fields.push_back({story, code, result});
  }
  void OnNodeLacking(const std::string& story, const std::string& code, const std::string& name,
                     const std::string& path) override {
    record_->lacking.push_back({story, code, name, path});
  }
  void OnRowRepeated(const std::string& story, const std::string& element, size_t rows) override {
    record_->rows.push_back({story, element, static_cast<int64_t>(rows)});
  }

 private:
  WordModeRecordCheck* record_;
};

}  // namespace

WordModeCheckReport CheckWordMode(const CheckOptions& options) {
  WordModeCheckReport report;
  Ref<xml::Document> data = xml::NewDocument(options.max_data_size);
  data->put_async(false);
  if (!data->load(options.data_path)) {
    throw Error(kErrObjectNotSet, "the data did not load: " + data->parseError().reason);
  }
  Ref<xml::Node> root = data->documentElement();
  if (!root) throw Error(kErrObjectNotSet, "the data has no root element");

  Ref<word::Application> app = word::NewApplication();
  {
    Ref<word::Document> doc = app->Documents()->Add(options.template_path, false);
    report.fields = TemplateFieldsByStory(doc);
    doc->Close();
  }

  WordModeContext ctx;
  ctx.root = root;
  ctx.language = ThreadLanguage();
  ctx.display_empty_fields = options.display_empty_fields;
  Ref<xml::NodeList> children = root->childNodes();
  const int32_t n = children->length();
  for (int32_t i = 0; i < n; ++i) {
    Ref<xml::Node> record = children->item(i);
    if (record->nodeType() != xml::kElementNode) continue;
    ++report.records_in_data;
    // The run stops with error 6 at the record past the 16-bit count.
    if (report.records_in_data > kLastOrdinal) continue;
    WordModeRecordCheck& check = report.records.emplace_back();
    check.record = static_cast<int32_t>(report.records_in_data);
    ctx.record_number = check.record;
    ctx.merged_count = check.record;
    Ref<word::Document> doc = app->Documents()->Add(options.template_path, false);
    Recorder recorder(&check);
    MergeRecordWordMode(doc, record, ctx, recorder);
    doc->Close();
    report.lacking += static_cast<int32_t>(check.lacking.size());
  }
  app->Quit();

  if (report.records_in_data > kLastOrdinal) {
    report.general.push_back("the data has " + std::to_string(report.records_in_data) +
                             " records, but a run merges at most " + std::to_string(kLastOrdinal) +
                             ": records " + std::to_string(kLastOrdinal + 1) + " to " +
                             std::to_string(report.records_in_data) +
                             " get no document (the merge stops with error 6); merge them in "
                             "parts with --records");
  }
  if (report.records_in_data == 0) {
    report.general.push_back(
        "the data has no records (its root element has no element children), so no document "
        "would be made");
  }
  // Each distinct text is one problem, however many records give it.
  std::set<std::string> distinct;
  for (const WordModeRecordCheck& record : report.records) {
    distinct.insert(record.errors.begin(), record.errors.end());
    distinct.insert(record.warnings.begin(), record.warnings.end());
  }
  report.problems = static_cast<int32_t>(distinct.size() + report.general.size());
  if (options.strict) report.problems += report.lacking;
  return report;
}

}  // namespace corvane
