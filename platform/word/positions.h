// Character positions of a main story: the story as a sequence of segments (text,
// special characters, field marks, paragraph, cell and row marks), the span of
// every element that ranges anchor to, and range text. Internal to platform/word.
#ifndef CORVANE_PLATFORM_WORD_POSITIONS_H_
#define CORVANE_PLATFORM_WORD_POSITIONS_H_

#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/word/ooxml_names.h"

namespace corvane::word {

enum class SegKind : uint8_t {
  kText,        // w:t, one position per UTF-16 unit
  kCode,        // w:instrText
  kSimpleCode,  // the w:instr of a w:fldSimple (node is the fldSimple)
  kChar,        // tab, break, hyphens, symbol, object: one position
  kBegin,       // field marks (fldChar, or the fldSimple for simple fields)
  kSep,
  kEnd,
  kParaMark,  // node is the w:p
  kCellMark,  // node is the w:p whose mark ends the cell, or the w:tc
  kRowMark,   // node is the w:tr
};

struct Segment {
  int32_t start;
  int32_t len;
  pugi::xml_node_struct* node;
  SegKind kind;
  char32_t ch;  // kChar: the character Range.Text shows
};

// Number of UTF-16 units of UTF-8 text.
int32_t Utf16Length(std::string_view utf8);
// Byte offset of UTF-16 unit `units` in UTF-8 text (clamped to its size).
size_t Utf8OffsetOf(std::string_view utf8, int32_t units);

class PositionIndex {
 public:
  void Build(const Names& names, pugi::xml_node body, uint64_t generation);
  bool IsCurrent(uint64_t generation) const { return built_ && generation_ == generation; }

  int32_t length() const { return length_; }
  const std::vector<Segment>& segments() const { return segments_; }

  // Span of a p, tc, tr, tbl, r, inline wrapper, fldSimple or fldChar; false when
  // the node is not in the story.
  bool SpanOf(pugi::xml_node n, int32_t* start, int32_t* end) const;
  // Index of the first segment that holds `pos` (empty segments hold nothing);
  // segments().size() when pos is the story's length.
  size_t SegmentAt(int32_t pos) const;

  // Text of [start, end): paragraph marks as "\r", cell and row marks as "\r\a";
  // a field whose begin mark is inside shows its result only.
  std::string Text(int32_t start, int32_t end) const;

 private:
  friend struct PositionBuilder;

  bool built_ = false;
  uint64_t generation_ = 0;
  int32_t length_ = 0;
  std::vector<Segment> segments_;
  std::unordered_map<const void*, std::pair<int32_t, int32_t>> spans_;
};

}  // namespace corvane::word

#endif  // CORVANE_PLATFORM_WORD_POSITIONS_H_
