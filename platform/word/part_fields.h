// Fields of every kind in one part's tree (the main part, a header, a footer, the
// footnotes or the endnotes), found and edited in place: what the object model's
// StoryRange, Field and Row stand on. Unlike the story layer (story.h), which
// keeps character positions and an index of the main story's merge fields, this
// reads any part, text boxes (drawing and fallback copies alike) and content
// controls included, and keeps nothing but the fields it has handed out. Internal
// to platform/word.
#ifndef CORVANE_PLATFORM_WORD_PART_FIELDS_H_
#define CORVANE_PLATFORM_WORD_PART_FIELDS_H_

#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/automation/shared.h"
#include "platform/word/ooxml_names.h"

namespace corvane::word {

struct PartField;

// A piece of a field's instruction: text as stored, or a field nested there.
struct PartFieldPiece {
  std::string text;
  Shared<PartField> field;
};

struct PartField {
  PartField() = default;
  PartField(PartField&&) = default;
  PartField& operator=(PartField&&) = default;
  // Releases the fields nested in this one without a call per level of nesting.
  ~PartField();

  bool simple = false;      // w:fldSimple: `begin` is that element
  pugi::xml_node begin;     // the w:fldChar of type begin, or the w:fldSimple
  pugi::xml_node separate;  // the w:fldChar of type separate; empty when none
  pugi::xml_node end;       // the w:fldChar of type end; empty for a simple field
  std::vector<PartFieldPiece> code;
  // Fields nested in the result: they go when this one is replaced.
  std::vector<Shared<PartField>> in_result;
  bool one_paragraph = true;  // begin and end in one paragraph
  bool in_code = false;       // nested in another field's code: replaced by code text
  bool alive = true;          // false once replaced, or inside a replaced field
};

// One part's tree. `root` is the part's document element; the tree belongs to
// whoever made this (a document's story or its own parsed part) and must outlive
// it. Edits mark the part changed.
class PartFields {
 public:
  explicit PartFields(pugi::xml_node root);
  PartFields(const PartFields&) = delete;
  PartFields& operator=(const PartFields&) = delete;

  pugi::xml_node root() const { return root_; }
  const Names& names() const { return names_; }
  bool changed() const { return changed_; }

  // The outermost fields under `within` (the root or a w:tr), in document order.
  // A field seen before is given as the same record. Fields whose marks do not
  // close (a begin without its end) are left out.
  std::vector<Shared<PartField>> Scan(pugi::xml_node within);

  // Replaces `field`, begin mark to end mark, by `text` in one run formatted as
  // its displayed result's first run (without a result: as its begin mark's
  // run); a field nested in another's code becomes code text of that field. "\n", "\r\n", "\r" and
  // "\v" become line breaks, "\t" tabs; characters XML cannot hold are dropped. Marks `field` and
  // every field inside it as no longer alive. Throws kErrBadRange, changing nothing, for a field
  // that spans paragraphs, and kErrObjectDeleted for one that is no longer alive.
  void Replace(PartField& field, const std::string& text);

  // The innermost w:tr holding `field`'s begin mark; empty outside tables.
  pugi::xml_node RowOf(const PartField& field) const;
  // The w:tbl that holds `tr`.
  pugi::xml_node TableOf(pugi::xml_node tr) const;
  // Inserts a copy of `tr` just after it and gives the copy. Bookmarks, comment
  // anchors and w14 paragraph ids are left out of the copy, and drawing ids
  // (wp:docPr) get new values, so that identifiers stay unique.
  pugi::xml_node CopyRowBelow(pugi::xml_node tr);

 private:
  struct Open;
  void ScanParagraph(pugi::xml_node p, std::vector<Open>* stack,
                     std::vector<Shared<PartField>>* out);
  void ScanInline(pugi::xml_node parent, pugi::xml_node p, std::vector<Open>* stack,
                  std::vector<Shared<PartField>>* out);
  void ScanBlocks(pugi::xml_node node, std::vector<Open>* stack,
                  std::vector<Shared<PartField>>* out);
  Shared<PartField> Known(pugi::xml_node begin);
  void Kill(PartField& field);
  pugi::xml_node ParagraphOf(pugi::xml_node n) const;
  pugi::xml_node RunOf(pugi::xml_node mark) const;
  pugi::xml_node ResultProperties(const PartField& field) const;
  void WriteText(pugi::xml_node run, const std::string& text, bool code);
  uint32_t NextDrawingId();

  pugi::xml_node root_;
  Names names_;
  QNames q_;
  bool changed_ = false;
  uint32_t next_drawing_id_ = 0;  // 0 until the part is scanned for its ids
  std::unordered_map<pugi::xml_node_struct*, Shared<PartField>> known_;
};

}  // namespace corvane::word

#endif  // CORVANE_PLATFORM_WORD_PART_FIELDS_H_
