// The story's range operations: where extents lie, as character positions and as
// points in the tree, and replacing an extent's content. Internal to platform/word.
#ifndef CORVANE_PLATFORM_WORD_RANGE_OPS_H_
#define CORVANE_PLATFORM_WORD_RANGE_OPS_H_

#include <cstdint>
#include <memory>
#include <pugixml.hpp>
#include <string>

#include "platform/automation/shared.h"
#include "platform/word/story.h"
#include "platform/word/story_edit.h"

namespace corvane::word {

// Throws kErrObjectDeleted: the extent's content is gone.
[[noreturn]] void ThrowDeleted();

// An extent of the nodes from `a` to `b`, and of the point before `next` in `parent`.
inline Extent NodesExtent(pugi::xml_node a, pugi::xml_node b) {
  Extent x;
  x.type = Extent::kNodes;
  x.a = a;
  x.b = b;
  return x;
}
inline Extent PointExtent(pugi::xml_node parent, pugi::xml_node next) {
  Extent x;
  x.type = Extent::kPoint;
  x.a = parent;
  x.b = next;
  return x;
}

// The field whose instruction text a whole-field extent lies in: text written in
// its place is instruction text of that field. None for any other extent.
Shared<FieldRec> CodeOwner(const Extent& x);

// Removes the placeholders of an edit when it ends, however it ends.
class Placed {
 public:
  explicit Placed(StoryEditor& ed) : ed_(ed) {}
  ~Placed() {
    ed_.Unplace(a);
    ed_.Unplace(b);
  }
  // The point where `a` stands, once the placeholders are gone.
  Extent PointAtA() const {
    pugi::xml_node next = a.next_sibling();
    if (next == b) next = b.next_sibling();
    return PointExtent(a.parent(), next);
  }
  pugi::xml_node a, b;

 private:
  StoryEditor& ed_;
};

class RangeOps {
 public:
  // Start and end positions of an extent.
  static void Bounds(Story& s, const Extent& x, int32_t* start, int32_t* end);
  // Position of the point before `next` in `parent`.
  static int32_t PointPosition(Story& s, pugi::xml_node parent, pugi::xml_node next);
  // Points at positions `start` and `end`, splitting runs so that they lie between
  // runs; throws for positions outside the story or inside a code.
  static void PointsAt(Story& s, StoryEditor& ed, int32_t start, int32_t end, Point* a, Point* b);
  // Points at the start and end of an extent.
  static void Resolve(Story& s, StoryEditor& ed, const Extent& x, Point* a, Point* b);
  // The cell whose whole range (with or without its mark) [start, end) is.
  static pugi::xml_node WholeCellAt(Story& s, int32_t start, int32_t end);
  // The first or last paragraph of a cell.
  static pugi::xml_node CellParagraph(Story& s, pugi::xml_node tc, bool last);
  // Removes an extent's content and writes text in its place.
  static Extent Replace(Story& s, StoryEditor& ed, const Extent& x, const std::string& text);
};

}  // namespace corvane::word

#endif  // CORVANE_PLATFORM_WORD_RANGE_OPS_H_
