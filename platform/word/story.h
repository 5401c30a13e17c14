// The story layer: one document's main part as a pugixml tree, with the fields,
// tables and character positions of its main story, and the edits the object model
// makes on it. Internal to platform/word.
//
// Positions count UTF-16 units of text and one position for every tab, break,
// paragraph mark, end-of-cell mark, end-of-row mark and field begin, separator and
// end mark (field codes count too). Deleted revisions (w:del), text boxes and the
// fallback branch of alternate content are not in the story; hyperlinks, content
// controls, smart tags and bookmarks take no position of their own.
//
// Every edit either completes or throws Error before it changes anything that
// matters (kErrBadRange for an edit the story cannot take faithfully).
#ifndef CORVANE_PLATFORM_WORD_STORY_H_
#define CORVANE_PLATFORM_WORD_STORY_H_

#include <cstdint>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/automation/shared.h"
#include "platform/word/field_collection.h"
#include "platform/word/mark_table.h"
#include "platform/word/ooxml_names.h"
#include "platform/word/positions.h"

namespace corvane::word {

// What a range covers. Node handles stay valid only while the story lives and the
// nodes are attached (see Story::IsAttached).
struct Extent {
  enum Type : uint8_t {
    kField,      // a whole field, begin mark to end mark
    kCode,       // a field's instruction text
    kCell,       // a table cell (a = w:tc), through its end-of-cell mark
    kTable,      // a whole table (a = w:tbl)
    kNodes,      // run-level nodes a..b (inclusive) of the story
    kPoint,      // an insertion point: before b in a (b empty: at the end of a)
    kPositions,  // character positions [start, end)
  };
  Type type = kPositions;
  Shared<FieldRec> field;
  pugi::xml_node a, b;
  int32_t start = 0, end = 0;

  static Extent Positions(int32_t s, int32_t e) {
    Extent x;
    x.start = s;
    x.end = e;
    return x;
  }
};

// Name of the placeholder elements that mark points while an edit runs; they are
// never in the story once it ends.
inline constexpr char kPlaceholderName[] = "corvane-point";

// What a run kept from a replaced field holds (Story::KeepFieldRun).
enum SpareRun : uint8_t { kSpareBegin, kSpareSeparate, kSpareEnd, kSpareCode, kSpareKinds };

struct TableRec {
  pugi::xml_node tbl;
  std::vector<pugi::xml_node> rows;  // w:tr in order, wrappers looked through
  // The last row AddRow built, as it was built (kept in the spare area): the next
  // row is a copy of it while that row is still the last and no frame changed.
  pugi::xml_node frame;
  pugi::xml_node frame_of;
  uint64_t frame_generation = 0;
};

class Story {
 public:
  // Parses `text`, the main part as UTF-8 with `flags`; clones `source`, the same
  // part parsed, should that fail.
  Story(const pugi::xml_document& source, const std::string& text, unsigned flags);
  ~Story();
  Story(const Story&) = delete;
  Story& operator=(const Story&) = delete;

  const Names& names() const { return names_; }
  const QNames& q() const { return q_; }
  pugi::xml_node body() const { return body_; }
  // Bumped by every change of the tree.
  uint64_t generation() const { return generation_; }

  // The part's root element for edits made outside the story (Word mode,
  // part_fields.h), which the story's own indexes know nothing of. Throws
  // kErrBadRange once the story's fields or tables have been read or a field
  // added; call WordModeEdited after each edit, so that positions are read afresh.
  pugi::xml_node OpenForWordMode();
  void WordModeEdited() { Touch(); }

  // The main part as it is saved: declaration and root, compact.
  void Serialize(pugi::xml_writer& out);

  // Fields of the main story, scanned on first use.
  FieldCollection& MergeFields();
  // Whole-field and code operations.
  void SetCode(FieldRec& field, const std::string& code);
  void DeleteField(FieldRec& field);

  // Ranges.
  const PositionIndex& Positions();
  int32_t Start(const Extent& x);
  int32_t End(const Extent& x);
  std::string Text(const Extent& x);
  // Replace the extent's content by `text`; gives the extent of what was written.
  Extent SetText(const Extent& x, const std::string& text);
  Extent Delete(const Extent& x);
  // Writes text just before / after the extent and gives the extent grown over it.
  Extent InsertBefore(const Extent& x, const std::string& text);
  Extent InsertAfter(const Extent& x, const std::string& text);
  // A MERGEFIELD in place of the extent's content.
  //
  // Its runs are written when something first needs them, not at once: a field
  // added, given its code and replaced by its value (what the merge does with
  // every field of a grown row) then costs one run instead of five written and
  // taken apart. Until then a placeholder stands where they go; the field is in
  // the collection, its code can be read and set, and replacing the whole field
  // by plain text writes that text where the field's result run would have kept
  // it. Every other member that reads or edits the tree writes the runs first
  // (WriteAddedField), so none of them ever sees the placeholder.
  Shared<FieldRec> AddField(const Extent& x, const std::string& name);
  // Writes the runs of the field AddField left unwritten, if there is one.
  void WriteAddedField();
  // Whether the nodes the extent holds are still in the story.
  bool IsLive(const Extent& x) const;

  // Tables: the top-level ones in document order.
  const std::vector<pugi::xml_node>& Tables();
  TableRec& Table(pugi::xml_node tbl);
  int32_t GridWidth(pugi::xml_node tbl);
  // The column-th w:tc (1-based) of row `row` (1-based), or an empty node.
  pugi::xml_node Cell(TableRec& table, int32_t row, int32_t column);
  void AddRow(TableRec& table);

  // Node handles held outside the story keep removed nodes allocated while any
  // handle is held (removed nodes then wait in a holding area instead of being
  // freed), so that IsAttached can tell a removed node without touching freed
  // memory.
  void Pin() { ++pins_; }
  void Unpin();
  bool IsAttached(pugi::xml_node n) const;
  uint64_t removals() const { return removals_; }

  // A w:id no element of the part has yet, for a copy of an element whose id must
  // stay unique (a tracked insertion split in two).
  std::string NewAnnotationId();
  // Removes the comment range markers (w:commentRangeStart/End) of the comments
  // whose ids are in `ids` and whose reference is no longer in the story: a range
  // without its reference is a comment Word has to repair.
  void DropOrphanCommentRanges(const std::vector<std::string>& ids);

 private:
  friend class StoryEditor;
  friend class FieldScanner;
  friend class RangeOps;

  Extent InsertText(const Extent& x, const std::string& text, bool after);
  // The field added at placeholder `at` (which it keeps), its runs unwritten;
  // `rpr`, a copy the editor holds (may be empty), is what they will be formatted
  // with.
  Shared<FieldRec> AddUnwritten(pugi::xml_node at, const std::string& name, pugi::xml_node rpr);
  // Replaces the unwritten field as a whole by `text` when that needs none of its
  // runs: plain text, or nothing, with no node handle held outside. False when it
  // does, and nothing changed.
  bool ReplaceUnwritten(const std::string& text, Extent* out);
  void ScanFields();
  void RegisterField(const Shared<FieldRec>& f);  // its marks and its key
  void RegisterMarks(const Shared<FieldRec>& f);
  // Whether the code is a merge field's, and the key the collection files it by.
  static void ReadKey(FieldRec& f);
  void KillField(FieldRec* f);
  FieldRec* FieldAtMark(pugi::xml_node mark) const;
  std::vector<pugi::xml_node> OwnInstrTexts(const FieldRec& f) const;
  std::string CollectCode(const FieldRec& f) const;
  void WriteCode(FieldRec& f, const std::string& code);
  void RecomputeCode(FieldRec* f);
  // Removes a subtree from the story (freed, or held while pins exist).
  void Remove(pugi::xml_node n);
  pugi::xml_node Store();
  // Placeholder elements for edits, kept for reuse instead of made and freed each
  // time: one placed before `next` in `parent` (next empty: at the end), and one
  // given back.
  pugi::xml_node TakePlaceholder(pugi::xml_node parent, pugi::xml_node next);
  void ReturnPlaceholder(pugi::xml_node placeholder);
  // Runs of replaced fields kept for the fields written next, so that filling a
  // row of fields and adding the next one reuses nodes instead of making new ones
  // and leaving the old ones as waste: a mark run holds one w:fldChar, a code run
  // one w:instrText. KeepFieldRun keeps such a run once it is stripped of its
  // formatting and attributes, and removes any other run; it keeps nothing while
  // nodes are pinned, since a held handle must see removed nodes as removed.
  // The caller tells what the run holds: `kind` (kSpareKinds for anything else)
  // after `rpr`, its formatting if any. A mark run's w:fldChar has no attribute
  // but its type, a code run's w:instrText none but xml:space and only text.
  void KeepFieldRun(pugi::xml_node run, SpareRun kind, pugi::xml_node rpr);
  // A kept run moved before `next` in `parent`, or empty when none is kept.
  pugi::xml_node TakeFieldRun(SpareRun kind, pugi::xml_node parent, pugi::xml_node next);
  // The formatting a field's result run gets when it has none of its own, a
  // w:rPr holding a bare w:noProof alone: kept whole when that run becomes the
  // text replacing the field, for the next field's result run. Keeps nothing
  // while nodes are pinned (as KeepFieldRun); false when `rpr` was not kept and
  // is still the caller's.
  bool KeepResultProps(pugi::xml_node rpr);
  // A kept one moved in as `run`'s first child, or empty when none is kept.
  pugi::xml_node TakeResultProps(pugi::xml_node run);
  pugi::xml_node SpareArea();
  // Elements made often enough to come from prototypes.
  enum Proto : uint8_t {
    kProtoR,
    kProtoT,
    kProtoRPr,
    kProtoNoProof,
    kProtoInstrText,  // with xml:space="preserve", as instruction text is always written
    kProtoFldBegin,   // w:fldChar of each type
    kProtoFldSeparate,
    kProtoFldEnd,
    kProtoKinds
  };
  // An element of that kind placed before `next` in `parent` (next empty: at the
  // end): a copy of a prototype parsed into the spare area, which shares the
  // prototype's names and values where an element made from a name allocates its
  // own copy of it. A w:t or w:instrText comes with a placeholder character as its
  // text, for the caller to replace at once (SetTextNode).
  pugi::xml_node NewElement(Proto kind, pugi::xml_node parent, pugi::xml_node next);
  bool DocOrderLess(pugi::xml_node a, pugi::xml_node b) const;
  void Touch() { ++generation_; }
  // Called by edits that may change a row's frame: row, cell or paragraph
  // properties, attributes, or which paragraph comes first in a cell.
  void FrameChanged() { ++frame_generation_; }

  pugi::xml_document xml_;
  Names names_;
  QNames q_;
  pugi::xml_node body_;
  pugi::xml_node store_;  // top-level holding element, never serialized
  pugi::xml_node spare_;  // top-level, never serialized: what is kept for reuse
  std::vector<pugi::xml_node> spare_points_;
  std::vector<pugi::xml_node> spare_runs_[kSpareKinds];
  std::vector<pugi::xml_node> spare_result_props_;
  pugi::xml_node protos_[kProtoKinds];
  // The field AddField has not written yet, its name and its formatting (kept in
  // the spare area; empty when none).
  Shared<FieldRec> added_;
  std::string added_name_;
  pugi::xml_node added_rpr_;
  bool protos_made_ = false;
  uint64_t generation_ = 1;
  uint64_t frame_generation_ = 1;
  uint64_t removals_ = 0;
  int pins_ = 0;
  int64_t next_annotation_id_ = -1;  // -1 until the part is scanned for its ids

  bool fields_scanned_ = false;
  FieldCollection collection_;
  // Every field's begin, separator and end marks (fldChar or fldSimple).
  MarkTable<pugi::xml_node_struct, FieldRec> marks_;
  uint64_t next_serial_ = 1;

  PositionIndex positions_;

  bool tables_scanned_ = false;
  std::vector<pugi::xml_node> tables_;
  std::unordered_map<pugi::xml_node_struct*, std::unique_ptr<TableRec>> table_recs_;
};

}  // namespace corvane::word

#endif  // CORVANE_PLATFORM_WORD_STORY_H_
