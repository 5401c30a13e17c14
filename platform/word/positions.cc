#include "platform/word/positions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/word/story_walk.h"

namespace corvane::word {

int32_t Utf16Length(std::string_view utf8) {
  int32_t units = 0;
  for (unsigned char b : utf8) {
    if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
  }
  return units;
}

size_t Utf8OffsetOf(std::string_view utf8, int32_t units) {
  size_t i = 0;
  while (i < utf8.size() && units > 0) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    units -= b >= 0xF0 ? 2 : 1;
    i = std::min(utf8.size(), i + len);
  }
  return i;
}

namespace {

void AppendUtf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Unit range [lo, hi) of UTF-8 text.
std::string_view Slice(std::string_view s, int32_t lo, int32_t hi) {
  size_t a = Utf8OffsetOf(s, lo);
  size_t b = Utf8OffsetOf(s, hi);
  return s.substr(a, b - a);
}

// The w:instr of a w:fldSimple, whatever the prefix.
std::string_view InstrOf(pugi::xml_node simple) {
  for (pugi::xml_attribute a : simple.attributes()) {
    std::string_view name = a.name();
    if (name == "instr" || (name.size() > 6 && name.substr(name.size() - 6) == ":instr")) {
      return a.value();
    }
  }
  return {};
}

}  // namespace

struct PositionBuilder : NullVisitor {
  PositionBuilder(const Names& names, PositionIndex& ix)
      : ix(ix),
        type_attr(names.WName("type")),
        char_attr(names.WName("char")),
        fld_type_attr(names.WName("fldCharType")),
        instr_attr(names.WName("instr")) {}

  void Push(pugi::xml_node n, SegKind kind, int32_t len, char32_t ch = 0) {
    ix.segments_.push_back(Segment{pos, len, n.internal_object(), kind, ch});
    pos += len;
  }
  void Open(pugi::xml_node n) { open.emplace_back(n.internal_object(), pos); }
  void Close() {
    ix.spans_[open.back().first] = {open.back().second, pos};
    open.pop_back();
  }

  void ParaBegin(pugi::xml_node p) { Open(p); }
  void ParaEnd(pugi::xml_node p) {
    Push(p, SegKind::kParaMark, 1);
    last_mark_cell = cells.empty() ? nullptr : cells.back();
    Close();
  }
  void TableBegin(pugi::xml_node t) { Open(t); }
  void TableEnd(pugi::xml_node) { Close(); }
  void RowBegin(pugi::xml_node r) { Open(r); }
  void RowEnd(pugi::xml_node r) {
    Push(r, SegKind::kRowMark, 1);
    Close();
  }
  void CellBegin(pugi::xml_node c) {
    Open(c);
    cells.push_back(c.internal_object());
  }
  void CellEnd(pugi::xml_node c) {
    // The last paragraph mark of the cell is its end-of-cell mark; a cell that ends
    // with a nested table (not valid, but seen) still gets one.
    if (!ix.segments_.empty() && ix.segments_.back().kind == SegKind::kParaMark &&
        last_mark_cell == c.internal_object()) {
      ix.segments_.back().kind = SegKind::kCellMark;
    } else {
      Push(c, SegKind::kCellMark, 1);
    }
    cells.pop_back();
    Close();
  }
  void RunBegin(pugi::xml_node r) { Open(r); }
  void RunEnd(pugi::xml_node) { Close(); }
  void ContainerBegin(pugi::xml_node n) { Open(n); }
  void ContainerEnd(pugi::xml_node) { Close(); }
  void SimpleBegin(pugi::xml_node f) {
    Open(f);
    Push(f, SegKind::kBegin, 1);
    Push(f, SegKind::kSimpleCode, Utf16Length(f.attribute(instr_attr.c_str()).value()));
    Push(f, SegKind::kSep, 1);
  }
  void SimpleEnd(pugi::xml_node f) {
    Push(f, SegKind::kEnd, 1);
    Close();
  }

  void Leaf(pugi::xml_node n, Kind k) {
    switch (k) {
      case Kind::kT:
        Push(n, SegKind::kText, Utf16Length(n.child_value()));
        return;
      case Kind::kInstrText:
        Push(n, SegKind::kCode, Utf16Length(n.child_value()));
        return;
      case Kind::kFldChar: {
        std::string_view type = n.attribute(fld_type_attr.c_str()).value();
        SegKind kind = type == "begin"      ? SegKind::kBegin
                       : type == "separate" ? SegKind::kSep
                       : type == "end"      ? SegKind::kEnd
                                            : SegKind::kChar;
        if (kind == SegKind::kChar) return;  // not a mark we know: no position
        ix.spans_[n.internal_object()] = {pos, pos + 1};
        Push(n, kind, 1);
        return;
      }
      case Kind::kTab:
      case Kind::kPtab:
        Push(n, SegKind::kChar, 1, U'\t');
        return;
      case Kind::kBr: {
        std::string_view type = n.attribute(type_attr.c_str()).value();
        Push(n, SegKind::kChar, 1, type == "page" ? U'\f' : type == "column" ? 0x0E : U'\v');
        return;
      }
      case Kind::kCr:
        Push(n, SegKind::kChar, 1, U'\v');
        return;
      case Kind::kNoBreakHyphen:
        Push(n, SegKind::kChar, 1, 0x1E);
        return;
      case Kind::kSoftHyphen:
        Push(n, SegKind::kChar, 1, 0x1F);
        return;
      case Kind::kSym: {
        const char* hex = n.attribute(char_attr.c_str()).value();
        char32_t c = static_cast<char32_t>(std::strtoul(hex, nullptr, 16));
        Push(n, SegKind::kChar, 1, c == 0 || c > 0xFFFF ? U'(' : c);
        return;
      }
      case Kind::kFootnoteRef:
      case Kind::kEndnoteRef:
        Push(n, SegKind::kChar, 1, 0x02);
        return;
      default:
        Push(n, SegKind::kChar, 1, 0x01);
        return;  // drawings and objects
    }
  }

  PositionIndex& ix;
  std::string type_attr, char_attr, fld_type_attr, instr_attr;
  int32_t pos = 0;
  std::vector<std::pair<const void*, int32_t>> open;
  std::vector<const void*> cells;
  const void* last_mark_cell = nullptr;
};

void PositionIndex::Build(const Names& names, pugi::xml_node body, uint64_t generation) {
  size_t expected = spans_.size();
  segments_.clear();
  spans_.clear();
  spans_.reserve(expected);
  PositionBuilder builder(names, *this);
  StoryWalker<PositionBuilder>(names, builder).Blocks(body);
  length_ = builder.pos;
  generation_ = generation;
  built_ = true;
}

bool PositionIndex::SpanOf(pugi::xml_node n, int32_t* start, int32_t* end) const {
  auto it = spans_.find(n.internal_object());
  if (it == spans_.end()) return false;
  *start = it->second.first;
  *end = it->second.second;
  return true;
}

size_t PositionIndex::SegmentAt(int32_t pos) const {
  auto it = std::upper_bound(segments_.begin(), segments_.end(), pos,
                             [](int32_t p, const Segment& s) { return p < s.start + s.len; });
  return static_cast<size_t>(it - segments_.begin());
}

std::string PositionIndex::Text(int32_t start, int32_t end) const {
  std::string out;
  if (end <= start) return out;
  // Fields that begin inside the range show their result only: count the fields
  // begun in range whose code we are in.
  std::vector<bool> in_code;
  int hidden = 0;
  for (size_t i = SegmentAt(start); i < segments_.size() && segments_[i].start < end; ++i) {
    const Segment& s = segments_[i];
    switch (s.kind) {
      case SegKind::kBegin:
        in_code.push_back(true);
        ++hidden;
        continue;
      case SegKind::kSep:
        if (!in_code.empty() && in_code.back()) {
          in_code.back() = false;
          --hidden;
        }
        continue;
      case SegKind::kEnd:
        if (!in_code.empty()) {
          if (in_code.back()) --hidden;
          in_code.pop_back();
        }
        continue;
      default:
        break;
    }
    if (hidden > 0) continue;
    int32_t lo = std::max(start, s.start) - s.start;
    int32_t hi = std::min(end, s.start + s.len) - s.start;
    pugi::xml_node node(s.node);
    switch (s.kind) {
      case SegKind::kText:
      case SegKind::kCode:
        out += Slice(node.child_value(), lo, hi);
        break;
      case SegKind::kSimpleCode:
        out += Slice(InstrOf(node), lo, hi);
        break;
      case SegKind::kChar:
        AppendUtf8(&out, s.ch);
        break;
      case SegKind::kParaMark:
        out += '\r';
        break;
      case SegKind::kCellMark:
      case SegKind::kRowMark:
        out += "\r\a";
        break;
      default:
        break;
    }
  }
  return out;
}

}  // namespace corvane::word
