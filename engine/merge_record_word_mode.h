// Word mode: one record merged into its document the way a word processor's own
// mail merge fills a template, field by field where each field stands, in every
// story. The run calls it once per record, in place of the inventory, the walk,
// the clean-up and the filling of the classic merge, on a document just made
// from the template, and saves the document afterwards as it saves any other.
//
// What it does to the document:
// - Every story: the main text, each header and footer part, the footnotes and
//   the endnotes (Document::StoryRanges), with their tables, content controls and
//   text boxes (the drawing and its fallback copy get the same results). Comments
//   are left alone.
// - MERGEFIELD Name <Parent/Path>: the node Name under Parent/Path, read with the
//   record as context: a path that is the record's path or lies below it is read
//   in this record, a path above it from the root; a field without a path names a
//   node of the innermost context (the record, or the repeated element whose row
//   holds the field). The value is the node's leading text, formatted by the
//   field's switches (\*, \#, \@, \b, \f). A node the record lacks, or one without
//   text, gives the empty-field text: message 101 with display-empty-fields, else
//   nothing.
// - Table rows: the row that holds a table's first field of a repeated element
//   (a field whose path lies below the record's, or that names an element whose
//   children other fields of the table name) is repeated once per such element
//   in the record, each copy filled from its own element; rows above and below
//   stay once, filled from the record. Several such rows in a table each repeat
//   for their own element. A record without the element keeps the row once, its
//   fields empty.
// - IF (MERGEFIELDs nested in its expressions and texts merged first), MERGEREC
//   and MERGESEQ: replaced by their result, formatted by their switches. The
//   fields nested in a field of another kind (a HYPERLINK's address) are merged
//   in place and the field itself stays.
// - SKIPIF, NEXT, NEXTIF, ASK, FILLIN and DATABASE stay as they are, each named by
//   a warning; any other field stays as it is, silently.
// Every field is replaced by plain text that keeps the formatting of the field's
// displayed result.
//
// Failures: a field that cannot be merged (a data or document call that fails, a
// field whose marks lie in different paragraphs) is reported through
// events.OnError and left as it is; the procedure goes on with the next field. It
// throws nothing. Runs on the caller's thread; `doc` must not be used by anything
// else meanwhile.
#ifndef CORVANE_ENGINE_MERGE_RECORD_WORD_MODE_H_
#define CORVANE_ENGINE_MERGE_RECORD_WORD_MODE_H_

#include <cstdint>
#include <string>

#include "corvane/language.h"
#include "platform/automation/error.h"
#include "platform/automation/ref.h"
#include "platform/word/word.h"
#include "platform/xml/xml_dom.h"

namespace corvane {

struct WordModeContext {
  // The data's document element, for fields whose path lies above the record.
  Ref<xml::Node> root;
  // MERGEREC: the record's ordinal among the root's element children (1-based).
  int32_t record_number = 1;
  // MERGESEQ: the records merged so far in this run, this one included.
  int32_t merged_count = 1;
  // Month and day names, separators of formatted results, and message 101.
  LanguageId language = kLanguageEnglishUS;
  bool display_empty_fields = false;
};

class WordModeEvents {
 public:
  virtual ~WordModeEvents() = default;
  // A field left unmerged: the error's number, and a description that says why
  // and which field of which story.
  virtual void OnError(const Error& error) = 0;
  // Something the merge did not do as the template asked: an unsupported field
  // kind, a value its picture switch cannot format (written as it is), an IF it
  // could not read in full. English text naming the field and its story.
  virtual void OnWarning(const std::string& text) = 0;
  // What the merge did, for the run's tallies and for a dry run that tells it.
  // `story` is the story's kind and part, "main (word/document.xml)"; `code` the
  // outermost field's instruction, nested fields shown as {...}.
  // A field replaced by `result`:
  virtual void OnFieldMerged(const std::string& story, const std::string& code,
                             const std::string& result) {
    (void)story;
    (void)code;
    (void)result;
  }
  // A MERGEFIELD (in `code`, or nested in it) whose node the record lacks:
  virtual void OnNodeLacking(const std::string& story, const std::string& code,
                             const std::string& name, const std::string& path) {
    (void)story;
    (void)code;
    (void)name;
    (void)path;
  }
  // A row repeated for `element`: `rows` rows in the document (1 when the
  // record has none).
  virtual void OnRowRepeated(const std::string& story, const std::string& element, size_t rows) {
    (void)story;
    (void)element;
    (void)rows;
  }
};

// Merges `record`, an element child of ctx.root, into `doc`. See above.
void MergeRecordWordMode(const Ref<word::Document>& doc, const Ref<xml::Node>& record,
                         const WordModeContext& ctx, WordModeEvents& events) noexcept;

}  // namespace corvane

#endif  // CORVANE_ENGINE_MERGE_RECORD_WORD_MODE_H_
