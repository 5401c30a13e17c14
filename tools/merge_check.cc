#include "tools/merge_check.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>

#include "component/merge_word_xml_env.h"
#include "corvane/merge_word_xml.h"
#include "engine/m_outil_fichiers.h"
#include "engine/merge_run_control.h"
#include "engine/output_names.h"
#include "job/recording_env.h"
#include "platform/env.h"
#include "platform/word/field_code.h"
#include "platform/word/package.h"
#include "tools/annotate.h"

namespace corvane {

namespace {

// What the dry run left in one record's document.
struct DocumentResult {
  std::map<NodeKey, int32_t> unfilled;  // merge fields still in the document
  std::vector<int32_t> table_rows;
};

// Reads each document once the run is done with it (when the next one is
// created, or at the end) and closes it, so a long run holds one at a time.
class DryRunObserver : public job::RunObserver {
 public:
  void DocumentAdded(const Ref<word::Document>& doc) override {
    Finish();
    pending_ = doc;
    last_done_ = false;
  }

  // The run came to its next record, or finished: the record of the last
  // document went through to where the merge saves its document.
  void LastRecordDone() { last_done_ = true; }

  // Drops the last document when its record never came to the save: an error
  // that ended the run (an overflow past the 16-bit count) stopped it first, so
  // the merge writes no file for it.
  void DropUnsaved() {
    Finish();
    if (!last_done_ && !results.empty()) results.pop_back();
  }

  void Finish() {
    if (!pending_) return;
    Ref<word::Document> doc = pending_;
    pending_.Release();
    DocumentResult result;
    try {
      Ref<word::Enumerator<word::MailMergeField>> fields = doc->MailMerge()->Fields()->NewEnum();
      Ref<word::MailMergeField> field;
      while (fields->Next(&field)) {
        word::FieldKey key = word::ParseFieldKey(field->Code()->Text());
        ++result.unfilled[{key.name, key.path}];
      }
      Ref<word::Enumerator<word::Table>> tables = doc->Tables()->NewEnum();
      Ref<word::Table> table;
      while (tables->Next(&table)) result.table_rows.push_back(table->Rows()->Count());
      doc->Close();
    } catch (const Error&) {
      // A document the run left unreadable (closed, or its application gone)
      // still counts as a document; the run's own events say what happened.
    }
    results.push_back(std::move(result));
  }

  std::vector<DocumentResult> results;

 private:
  Ref<word::Document> pending_;
  bool last_done_ = true;
};

// Follows the dry run's records for the observer: every record is merged.
class DryRunControl : public RunControl {
 public:
  explicit DryRunControl(DryRunObserver* observer) : observer_(observer) {}
  RecordChoice Choose(int32_t) override {
    observer_->LastRecordDone();
    return RecordChoice::kMerge;
  }
  void RunEnded(RunEnd end) override {
    if (end == RunEnd::kFinished) observer_->LastRecordDone();
  }

 private:
  DryRunObserver* observer_;
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Drops "prefix:" from every "/"-separated part.
std::string WithoutPrefixes(const std::string& path) {
  std::string out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    size_t colon = part.find(':');
    if (!out.empty() || start > 0) out += '/';
    out += colon == std::string::npos ? part : part.substr(colon + 1);
    start = end + 1;
  }
  return out;
}

std::string Written(const std::string& name, const std::string& path) {
  return path.empty() ? name : name + " <" + path + ">";
}

std::string List(const std::vector<int32_t>& numbers) {
  std::string out;
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (i == 8 && numbers.size() > 10) {
      return out + " and " + std::to_string(numbers.size() - 8) + " more";
    }
    if (i > 0) out += ", ";
    out += std::to_string(numbers[i]);
  }
  return out;
}

// The elements strictly between the record and a node whose parent path is
// `path`, plus the parent itself: the elements whose repetition the node shares.
std::vector<const DataPath*> EnclosingElements(const DataInventory& data, const std::string& path) {
  std::vector<const DataPath*> out;
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t end = path.find('/', start);
    parts.push_back(path.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::string parent = parts.empty() ? "" : parts[0];
  for (size_t i = 1; i < parts.size(); ++i) {
    if (i >= 2) {
      const DataPath* element = data.Find(parts[i], parent);
      if (element && !element->attribute) out.push_back(element);
    }
    parent += "/" + parts[i];
  }
  return out;
}

// The repeated element (up to more than one in a row) that the field's node is or
// lies in, below the records; null when there is none.
const DataPath* RepeatedOwner(const DataInventory& data, const TemplateField& field) {
  const DataPath* self = data.Find(field.name, field.path);
  bool below_record = field.path.find('/') != std::string::npos;
  if (self && !self->attribute && below_record && self->max_run > 1) return self;
  for (const DataPath* element : EnclosingElements(data, field.path)) {
    if (element->max_run > 1) return element;
  }
  return nullptr;
}

std::string RemovalReason(const DataInventory& data, const TemplateField& field) {
  NodeKey key{field.name, field.path};
  auto seen = data.first_nodes.find(key);
  if (seen != data.first_nodes.end()) {
    return "removed by the clean-up: in the first record the node's content starts with "
           "empty text";
  }
  if (const DataPath* path = data.Find(field.name, field.path)) {
    if (path->first_record > 1) {
      return "removed by the clean-up: the first record has no such node (record " +
             std::to_string(path->first_record) +
             " is the first that has one), and the clean-up keeps only what the first "
             "record holds";
    }
    return "removed by the clean-up: in the first record the node stands only in a later "
           "element of a run of repeated elements, and the clean-up looks at the first "
           "of each run";
  }
  if (field.name.empty()) return "removed by the clean-up: no node has an empty name";
  return "removed by the clean-up: the data has no " + field.name +
         (field.path.empty() ? " without a path" : " under " + field.path);
}

std::string FirstRowNames(const TemplateInventory& inventory, int32_t table) {
  std::string out;
  for (const TemplateField& field : inventory.fields) {
    if (field.table != table || field.column == 0) continue;
    if (!out.empty()) out += ", ";
    out += field.name;
  }
  return out;
}

// What a code that names its node by bare or quoted name, as other word processors
// write it, should say instead: "" when the data does not tell.
std::string CompletionNote(const DataInventory& data, const std::string& code) {
  std::optional<IntendedCode> intended = ReadIntendedCode(code);
  if (!intended || (intended->path && !intended->quoted)) return std::string();
  std::optional<AnnotatedField> field = AnnotateCode(code, data, {});
  if (!field) return std::string();
  if (field->outcome == AnnotatedField::Outcome::kCompleted) {
    return "write it as \"" + field->new_code + "\" or run corvane annotate";
  }
  if (field->outcome == AnnotatedField::Outcome::kAmbiguous) {
    std::string codes;
    for (size_t i = 0; i < field->candidates.size(); ++i) {
      codes += (i == 0 ? "" : " or ") + std::string("\"") +
               MergeCode(field->name, field->candidates[i], intended->switches) + "\"";
    }
    return "the data has " + field->name + " under several parents: write it as " + codes +
           ", or run corvane annotate with --path " + field->name + "=PARENT/PATH";
  }
  return std::string();
}

void Judge(const CheckReport& report, const std::vector<DocumentResult>& docs, bool cancelled,
           const TemplateField& field, FieldFinding* finding) {
  const DataInventory& data = report.data;
  auto flag = [&](std::string note) {
    finding->problem = true;
    finding->notes.push_back(std::move(note));
  };

  if (field.code_error == kErrSubscript) {
    finding->status = FieldFinding::Status::kBadCode;
    finding->summary = "the merge cannot read this code";
    flag("the code \"" + field.code +
         "\" has fewer than three blank-separated parts: write a blank before MERGEFIELD, "
         "\" MERGEFIELD Name <Parent/Path> \"; the merge reports error 9 for it");
    return;
  }
  if (field.code_error != 0) {
    finding->status = FieldFinding::Status::kBadCode;
    finding->summary = "the merge cannot read this code";
    flag("its angle brackets stand too far into the code (error " +
         std::to_string(field.code_error) + ")");
    return;
  }
  if (!field.leading_blank) {
    flag("the code does not start with a blank, so the merge reads \"" + field.name +
         "\" as the field's name: write \" MERGEFIELD Name <Parent/Path> \"");
  } else if (field.name.empty()) {
    flag(
        "the code has two blanks in a row after MERGEFIELD, so the merge reads an empty "
        "name: write one blank between the parts, \" MERGEFIELD Name <Parent/Path> \", or "
        "run corvane annotate");
  }
  if (field.shares_cell_with != 0) {
    const TemplateField& other = report.fields.fields[field.shares_cell_with - 1];
    flag("shares its cell in the first row of table " + std::to_string(field.table) +
         " with field " + std::to_string(field.shares_cell_with) + " (" +
         Written(other.name, other.path) +
         "): the merge is cancelled; put each field of the first row in a cell of its own");
  }

  NodeKey key{field.name, field.path};
  auto seen = data.first_nodes.find(key);
  bool kept = seen != data.first_nodes.end() && seen->second;
  std::vector<int32_t> unfilled;
  for (size_t d = 0; d < docs.size(); ++d) {
    auto it = docs[d].unfilled.find(key);
    if (it != docs[d].unfilled.end() && it->second > 0) unfilled.push_back(int32_t(d + 1));
  }

  if (cancelled) {
    finding->status = FieldFinding::Status::kNotFilled;
    finding->summary = "not filled: the merge is cancelled";
    finding->problem = true;
  } else if (!kept) {
    finding->status = FieldFinding::Status::kRemoved;
    finding->summary = RemovalReason(data, field);
    if (!data.Find(field.name, field.path)) {
      std::string completion = CompletionNote(data, field.code);
      std::string near =
          completion.empty() ? NearestMatch(data, field.name, field.path) : std::string();
      if (!completion.empty()) finding->notes.push_back(completion);
      if (!near.empty()) finding->notes.push_back("nearest: " + near);
    }
    finding->problem = true;
  } else if (!docs.empty() && unfilled.size() == docs.size()) {
    finding->status = FieldFinding::Status::kNotFilled;
    finding->summary = "kept but never filled: it stays a merge field in every document";
    if (field.path == data.root) {
      finding->notes.push_back("attributes of the root element are not merged");
    }
    finding->problem = true;
  } else if (!unfilled.empty()) {
    finding->status = FieldFinding::Status::kPartlyFilled;
    finding->summary = "filled in " + std::to_string(docs.size() - unfilled.size()) + " of " +
                       std::to_string(docs.size()) + " documents; stays a merge field in " +
                       (unfilled.size() == 1 ? "document " : "documents ") + List(unfilled);
    const DataPath* path = data.Find(field.name, field.path);
    if (path && path->records < data.records) {
      finding->notes.push_back("only " + std::to_string(path->records) + " of " +
                               std::to_string(data.records) + " records have " + field.name +
                               " under " + field.path);
    }
    finding->problem = true;
  } else {
    finding->status = FieldFinding::Status::kFilled;
    finding->summary = docs.empty() ? "filled" : "filled in every document";
  }
  bool filled = finding->status == FieldFinding::Status::kFilled;

  const DataPath* node = data.Find(field.name, field.path);
  if (node && node->hidden_text > 0) {
    flag(field.name + ": " + std::to_string(node->hidden_text) + " of " +
         std::to_string(node->count) +
         " nodes hold text that the field does not show: the "
         "first of them starts with " +
         node->hidden_by + ", and a field shows only text that comes first in its node");
  }

  const DataPath* owner = RepeatedOwner(data, field);
  if (owner && field.table == 0) {
    flag(owner->name + " repeats (up to " + std::to_string(owner->max_run) +
         " in a row) but this field stands outside a table: only the first " + owner->name +
         " is written");
  } else if (owner && field.column == 0 && FirstRowNames(report.fields, field.table).empty()) {
    flag(owner->name + " repeats and this field stands in row " + std::to_string(field.row) +
         " of table " + std::to_string(field.table) +
         ", whose first row holds no field: the repeating fields must stand in the table's "
         "first row; put the header in its own table above, with a paragraph between");
  } else if (owner && field.column == 0) {
    flag(owner->name + " repeats but this field stands in row " + std::to_string(field.row) +
         " of table " + std::to_string(field.table) +
         ": rows grow only from fields in a table's first row");
  } else if (field.column != 0) {
    for (const DataPath* element : EnclosingElements(data, field.path)) {
      if (element->max_run < 2 || !element->has_children) continue;
      bool lead = std::any_of(report.fields.fields.begin(), report.fields.fields.end(),
                              [&](const TemplateField& other) {
                                return other.name == element->name &&
                                       other.path == element->parent_path && other.table != 0;
                              });
      if (!lead) {
        flag(element->name + " repeats, but no table holds a field for " + element->name +
             " itself, so the rows will not grow and each further " + element->name +
             " is written over the first row: put \" MERGEFIELD " +
             Written(element->name, element->parent_path) + " \" in this table's first row");
      }
    }
  }
  // A field the merge fills, but not as the template means it, is a problem and
  // says so; never "filled" alone beside a problem.
  if (filled && finding->problem) {
    finding->summary = (docs.empty() ? "filled" : "filled in every document") +
                       std::string(", but not as the template means it");
  }
}

}  // namespace

size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = up;
    }
  }
  return row[b.size()];
}

std::string NearestMatch(const DataInventory& data, const std::string& name,
                         const std::string& path) {
  for (const DataPath& c : data.paths) {
    if (Lower(c.name) == Lower(name) && Lower(c.parent_path) == Lower(path)) {
      return Written(c.name, c.parent_path) + " (the case differs)";
    }
  }
  std::string bare_name = WithoutPrefixes(name);
  std::string bare_path = WithoutPrefixes(path);
  if (bare_name != name || bare_path != path) {
    if (const DataPath* c = data.Find(bare_name, bare_path)) {
      return Written(c->name, c->parent_path) + " (fields name nodes without namespace prefixes)";
    }
  }
  const DataPath* best = nullptr;
  size_t best_distance = 0;
  for (const DataPath& c : data.paths) {
    if (c.name != name) continue;
    size_t distance = EditDistance(c.parent_path, path);
    if (!best || distance < best_distance) {
      best = &c;
      best_distance = distance;
    }
  }
  if (best) {
    std::string written = Written(best->name, best->parent_path);
    const std::string& p = best->parent_path;
    if (path.empty()) return written + " (the field has no path in angle brackets)";
    if (path == p + "/" + name)
      return written + " (the path names the node itself: write its parent's path)";
    if (p.size() > path.size() &&
        p.compare(p.size() - path.size() - 1, std::string::npos, "/" + path) == 0) {
      return written + " (the path must start at the root element, " + data.root + ")";
    }
    return written + " (the path differs)";
  }
  for (const DataPath& c : data.paths) {
    size_t distance = EditDistance(c.name, name) + EditDistance(c.parent_path, path);
    if (distance <= 2 && distance < name.size() && (!best || distance < best_distance)) {
      best = &c;
      best_distance = distance;
    }
  }
  if (best) return Written(best->name, best->parent_path) + " (spelling)";
  return std::string();
}

CheckReport CheckMerge(const CheckOptions& options) {
  CheckReport report;

  Ref<xml::Document> xml_doc = xml::NewDocument(options.max_data_size);
  xml_doc->put_async(false);
  if (!xml_doc->load(options.data_path)) {
    const xml::ParseError& e = xml_doc->parseError();
    throw Error(kErrObjectNotSet, "the data did not load: " + e.reason);
  }
  report.data = InventoryData(xml_doc->documentElement());
  xml_doc.Release();

  {
    Ref<word::Application> app = word::NewApplication();
    report.fields = InventoryTemplate(app, options.template_path);
    app->Quit();
  }
  for (const word::OutsideFieldCode& field :
       word::FieldCodesOutsideMainText(options.template_path)) {
    if (!ReadIntendedCode(field.code)) continue;
    report.general.push_back("not merged: the field \"" + field.code + "\" stands in " +
                             (field.story == "text box" ? "a text box"
                              : field.story == "header" ? "a header"
                              : field.story == "footer" ? "a footer"
                                                        : "the " + field.story) +
                             " (" + field.part +
                             "), and the merge fills the main text only: move it there, or "
                             "expect it to stay a merge field in every document");
    ++report.problems;
  }

  DryRunObserver observer;
  DryRunControl control(&observer);
  {
    job::RecordingEnv env(&observer);
    env.set_max_data_size(options.max_data_size);
    MergeWordXML merge = MergeWordXMLOn(&env, &control);
    merge.saveAuto(false);
    merge.displayEmptyFields(options.display_empty_fields);
    merge.SubscribeExecutionError(
        [&report](const std::string& text) { report.events.push_back(text); });
    merge.ExecuteMergeXML(options.data_path, options.template_path);
    observer.DropUnsaved();
  }
  report.documents = static_cast<int32_t>(observer.results.size());

  bool cancelled = std::any_of(report.fields.fields.begin(), report.fields.fields.end(),
                               [](const TemplateField& f) { return f.shares_cell_with != 0; });
  if (report.data.records > kLastOrdinal) {
    report.general.push_back(
        "the data has " + std::to_string(report.data.records) +
        " records, but a run merges at "
        "most " +
        std::to_string(kLastOrdinal) + ": records " + std::to_string(kLastOrdinal + 1) + " to " +
        std::to_string(report.data.records) +
        " get no document (the merge stops with error 6); merge them in parts with --records");
  }
  if (cancelled) {
    report.general.push_back(
        "two fields share a cell in a table's first row: the merge is cancelled at the first "
        "record, which is left unfilled, and no further document is made");
  }
  for (const TemplateField& field : report.fields.fields) {
    FieldFinding finding;
    Judge(report, observer.results, cancelled, field, &finding);
    if (finding.problem) ++report.problems;
    report.findings.push_back(std::move(finding));
  }

  for (size_t t = 0; t < report.fields.table_rows.size(); ++t) {
    TableFinding table;
    table.table = static_cast<int32_t>(t + 1);
    table.template_rows = report.fields.table_rows[t];
    bool grows = false;
    for (const DocumentResult& doc : observer.results) {
      int32_t rows = t < doc.table_rows.size() ? doc.table_rows[t] : 0;
      table.rows.push_back(rows);
      grows = grows || rows > table.template_rows;
    }
    if (!grows) continue;
    table.first_row_fields = FirstRowNames(report.fields, table.table);
    report.tables.push_back(std::move(table));
  }
  if (report.documents > 0) {
    std::string first = OutputDocumentName(options.template_path, options.output_name, 1);
    std::string last =
        OutputDocumentName(options.template_path, options.output_name, report.documents);
    int32_t existing = 0;
    for (int32_t i = 1; i <= report.documents; ++i) {
      std::string name = OutputDocumentName(options.template_path, options.output_name, i);
      existing += access(name.c_str(), F_OK) == 0;
    }
    std::string written = report.documents == 1 ? first : first + " to " + last;
    if (existing > 0) {
      written += " (" + std::to_string(existing) + " of them exist and will be replaced)";
    }
    report.info.push_back("the merge will write " + written);
    std::string folder = mOutilFichiers::GetFolderPath(options.template_path);
    std::string dir = folder.empty() ? "." : folder;
    if (access(dir.c_str(), W_OK) != 0) {
      report.general.push_back("the template's folder " + dir +
                               " is not writable: the merge cannot save its documents there");
      ++report.problems;
    }
  }
  // Each distinct text the merge reports is one problem, however often it comes.
  std::vector<std::string> distinct = report.events;
  std::sort(distinct.begin(), distinct.end());
  report.problems +=
      static_cast<int32_t>(std::unique(distinct.begin(), distinct.end()) - distinct.begin());
  return report;
}

}  // namespace corvane
