// Tree edits of the story layer: splitting runs at a character, removing what lies
// between two points (fields, bookmarks and paragraphs kept consistent), writing
// text and fields, clearing a cell. Internal to platform/word.
//
// Points are marked by placeholder elements while an edit runs, so that the edit
// can remove and insert around them without recomputing where they are.
#ifndef CORVANE_PLATFORM_WORD_STORY_EDIT_H_
#define CORVANE_PLATFORM_WORD_STORY_EDIT_H_

#include <initializer_list>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/word/story.h"

namespace corvane::word {

// Sets the text of a w:t or w:instrText, with xml:space="preserve" where blanks
// would otherwise be lost (always for instruction text).
void SetTextNode(pugi::xml_node t, const std::string& value, bool always_preserve);
// Run content that shows as text: what makes a run the one whose formatting a
// field's result has.
inline bool ShowsText(Kind k) {
  switch (k) {
    case Kind::kT:
    case Kind::kTab:
    case Kind::kPtab:
    case Kind::kBr:
    case Kind::kCr:
    case Kind::kSym:
    case Kind::kNoBreakHyphen:
    case Kind::kSoftHyphen:
      return true;
    default:
      return false;
  }
}

// True when WriteText would write `text` as it stands into one w:t: not empty, no
// control character, nothing XML cannot hold, well-formed UTF-8.
bool IsPlainText(std::string_view text);
// Removes the children of n named by WordprocessingML local names.
void RemoveChildren(const Names& names, pugi::xml_node n,
                    std::initializer_list<std::string_view> locals);

// The gap before `next` among `parent`'s children (next empty: after the last).
struct Point {
  pugi::xml_node parent, next;
};

class StoryEditor {
 public:
  explicit StoryEditor(Story& story);
  ~StoryEditor();
  StoryEditor(const StoryEditor&) = delete;
  StoryEditor& operator=(const StoryEditor&) = delete;

  // Points before / after a run child, splitting its run so that the point lies
  // between runs.
  Point BeforeLeaf(pugi::xml_node leaf);
  Point AfterLeaf(pugi::xml_node leaf);
  // Splits w:t (or w:instrText) `t` after `units` UTF-16 units; gives the second part.
  pugi::xml_node SplitText(pugi::xml_node t, int32_t units);

  // Placeholders. Every Place must be matched by Unplace, on error paths too.
  pugi::xml_node Place(const Point& at);
  void Unplace(pugi::xml_node placeholder);

  // Throws kErrBadRange when the content between the placeholders cannot be
  // removed faithfully (part of a field, a table, a section break); changes nothing.
  void CheckRemovable(pugi::xml_node from, pugi::xml_node to);
  // Removes it: fields inside die, bookmarks and other range markers stay,
  // paragraphs crossed are joined. Right after CheckRemovable on the same
  // placeholders, reuses the fields that check found instead of scanning again.
  void RemoveBetween(pugi::xml_node from, pugi::xml_node to);

  struct Written {
    pugi::xml_node first, last;  // first and last run written; empty when nothing
    int32_t positions = 0;       // character positions written
  };
  // Writes `text` before the placeholder, each run with a copy of `rpr` (may be
  // empty); as w:instrText when `code`. Throws kErrBadRange, before writing, for a
  // paragraph break that would split a simple field.
  Written WriteText(pugi::xml_node at, std::string_view text, pugi::xml_node rpr, bool code);
  // Writes the runs of a complex MERGEFIELD before the placeholder, into `field`:
  // marks, the code " MERGEFIELD name " and the placeholder result, each run
  // formatted with a copy of `rpr`. Registering the field is the caller's.
  void WriteFieldRuns(pugi::xml_node at, const std::string& name, pugi::xml_node rpr,
                      FieldRec& field);

  // Empties a cell to one paragraph (the first, with its properties); range markers
  // inside are kept. Throws kErrBadRange, before any change, for a field that
  // crosses the cell's edge. Gives the paragraph.
  pugi::xml_node ClearCell(pugi::xml_node tc);

  // Character formatting to write with: copies kept until the editor ends, empty
  // when there is none.
  pugi::xml_node ResultProps(const FieldRec& f);  // the field's displayed result, no noProof
  // The run whose formatting that is: the first result run showing text, else the
  // begin mark's run (simple fields: empty when none).
  pugi::xml_node ResultRun(const FieldRec& f) const;
  // The run after (or before, when prefer_before) the placeholder, else the other
  // one, else the paragraph mark's.
  pugi::xml_node PropsAt(pugi::xml_node placeholder, bool prefer_before = false);
  pugi::xml_node MarkProps(pugi::xml_node paragraph);  // the paragraph mark's, no revisions
  pugi::xml_node RunProps(pugi::xml_node run);

  // The paragraph holding n, or empty.
  pugi::xml_node ParagraphOf(pugi::xml_node n) const;

 private:
  // Fields met while sweeping: which of their marks were seen.
  struct Touched {
    bool begin = false, end = false;
  };

  void Sweep(pugi::xml_node from, pugi::xml_node to, bool apply);
  void SweepInline(pugi::xml_node n, bool apply);
  void SweepBlock(pugi::xml_node n, pugi::xml_node into, bool apply);
  // Notes the fields and tables of a subtree that is about to go.
  void ScanGone(pugi::xml_node n, bool apply);
  void MoveMarkers(pugi::xml_node from_subtree, pugi::xml_node into);
  pugi::xml_node EmptyCellParagraph(pugi::xml_node tc, pugi::xml_node tcpr) const;
  void Finish(bool apply);
  void SplitParagraphAt(pugi::xml_node at);
  pugi::xml_node Scratch(pugi::xml_node copy_of);

  Story& s_;
  const Names& n_;
  const QNames& q_;
  std::unordered_map<FieldRec*, Touched> touched_;
  // Ids of the comment references in what the sweep removes (or, checking, would
  // remove): their ranges go with them.
  std::vector<std::string> gone_comments_;
  // What the last CheckRemovable covered, while its findings in touched_ hold:
  // same placeholders, tree unchanged since, and no table met (a removed table
  // must also leave the table index, which only the scan does).
  struct Checked {
    pugi::xml_node from, to;
    uint64_t generation = 0;
  };
  Checked checked_;
  bool saw_table_ = false;
  bool reuse_scan_ = false;  // ScanGone adds nothing to what the check found
  // Copies of formatting live in the story's own holding area, so that copying
  // them reuses the document's memory instead of a fresh tree's.
  pugi::xml_node scratch_;
};

}  // namespace corvane::word

#endif  // CORVANE_PLATFORM_WORD_STORY_EDIT_H_
