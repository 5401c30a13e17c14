// The story's range operations: where extents lie, as character positions and as
// points in the tree, and replacing an extent's content. Internal to platform/word.
#ifndef CORVANE_PLATFORM_WORD_RANGE_OPS_H_
#define CORVANE_PLATFORM_WORD_RANGE_OPS_H_

#include <cstdint>
#include <pugixml.hpp>
#include <string>

#include "platform/word/story.h"
#include "platform/word/story_edit.h"

namespace corvane::word {

// Throws kErrObjectDeleted: the extent's content is gone.
[[noreturn]] void ThrowDeleted();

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
