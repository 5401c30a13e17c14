#include "platform/word/range_ops.h"

#include "platform/word/story_walk.h"
#include "platform/word/word_errors.h"

namespace corvane::word {

namespace {

[[noreturn]] void BadRange(const char* why) { ThrowWordError(kErrBadRange, why); }

}  // namespace

void ThrowDeleted() {
  ThrowWordError(kErrObjectDeleted,
                 "The object has been deleted: its content is no longer in the document");
}

void RangeOps::Bounds(Story& s, const Extent& x, int32_t* start, int32_t* end) {
  const PositionIndex& ix = s.Positions();
  int32_t a = 0, b = 0;
  auto span = [&](pugi::xml_node n, int32_t* from, int32_t* to) {
    if (!ix.SpanOf(n, from, to)) ThrowDeleted();
  };
  switch (x.type) {
    case Extent::kField:
      if (x.field->is_simple()) {
        span(x.field->simple, start, end);
      } else {
        span(x.field->begin, start, &b);
        span(x.field->end, &a, end);
      }
      return;
    case Extent::kCode:
      if (x.field->is_simple()) {
        span(x.field->simple, &a, &b);
        *start = a + 1;
        *end = *start + Utf16Length(x.field->code);
      } else {
        span(x.field->begin, &a, &b);
        *start = a + 1;
        span(x.field->sep ? x.field->sep : x.field->end, end, &b);
      }
      return;
    case Extent::kCell:
    case Extent::kTable:
      span(x.a, start, end);
      return;
    case Extent::kNodes:
      span(x.a, start, &b);
      span(x.b, &a, end);
      return;
    case Extent::kPoint:
      *start = *end = PointPosition(s, x.a, x.b);
      return;
    case Extent::kPositions:
      *start = x.start;
      *end = x.end;
      return;
  }
}

int32_t RangeOps::PointPosition(Story& s, pugi::xml_node parent, pugi::xml_node next) {
  const PositionIndex& ix = s.Positions();
  int32_t a = 0, b = 0;
  for (;;) {
    for (pugi::xml_node n = next; n; n = n.next_sibling()) {
      if (ix.SpanOf(n, &a, &b)) return a;
    }
    if (!parent) ThrowDeleted();
    if (ix.SpanOf(parent, &a, &b)) {
      Kind k = s.names().Classify(parent);
      // Inside a paragraph or simple field: before its closing mark.
      return k == Kind::kP || k == Kind::kFldSimple ? b - 1 : b;
    }
    next = parent.next_sibling();
    parent = parent.parent();
  }
}

void RangeOps::PointsAt(Story& s, StoryEditor& ed, int32_t start, int32_t end, Point* a, Point* b) {
  const PositionIndex& ix = s.Positions();
  if (start < 0 || end < start || end > ix.length()) {
    ThrowWordError(kErrNoSuchMember, "The range " + std::to_string(start) + " to " +
                                         std::to_string(end) + " lies outside the document (0 to " +
                                         std::to_string(ix.length()) + ")");
  }
  const std::vector<Segment>& segs = ix.segments();
  const Names& names = s.names();
  // The end first: splitting there leaves the start's text node where it was.
  if (end > start) {
    const Segment& last = segs[ix.SegmentAt(end - 1)];
    pugi::xml_node node(last.node);
    bool simple = names.Classify(node) == Kind::kFldSimple;
    switch (last.kind) {
      case SegKind::kText:
      case SegKind::kCode:
        if (end - last.start < last.len) ed.SplitText(node, end - last.start);
        *b = ed.AfterLeaf(node);
        break;
      case SegKind::kChar:
        *b = ed.AfterLeaf(node);
        break;
      case SegKind::kBegin:
      case SegKind::kSep:
      case SegKind::kEnd:
        if (!simple) {
          *b = ed.AfterLeaf(node);
        } else if (last.kind == SegKind::kSep) {
          *b = Point{node, node.first_child()};
        } else if (last.kind == SegKind::kEnd) {
          *b = Point{node.parent(), node.next_sibling()};
        } else {
          BadRange("The range ends inside the code of a field");
        }
        break;
      case SegKind::kSimpleCode:
        BadRange("The range ends inside the code of a field");
      case SegKind::kParaMark: {
        pugi::xml_node next = node.next_sibling();
        while (next && names.Classify(next) == Kind::kMarker) next = next.next_sibling();
        if (!next || names.Classify(next) != Kind::kP) {
          BadRange("The range ends with a paragraph mark that no paragraph follows");
        }
        pugi::xml_node first = next.first_child();
        while (first && names.Classify(first) == Kind::kPPr) first = first.next_sibling();
        *b = Point{next, first};
        break;
      }
      case SegKind::kCellMark:
      case SegKind::kRowMark:
        BadRange("The range ends with an end-of-cell or end-of-row mark");
    }
  }
  if (start == ix.length()) BadRange("The range starts after the document's last paragraph mark");
  const Segment& first = segs[ix.SegmentAt(start)];
  pugi::xml_node node(first.node);
  bool simple = names.Classify(node) == Kind::kFldSimple;
  switch (first.kind) {
    case SegKind::kText:
    case SegKind::kCode:
      *a = ed.BeforeLeaf(start > first.start ? ed.SplitText(node, start - first.start) : node);
      break;
    case SegKind::kChar:
      *a = ed.BeforeLeaf(node);
      break;
    case SegKind::kBegin:
    case SegKind::kSep:
    case SegKind::kEnd:
      if (!simple) {
        *a = ed.BeforeLeaf(node);
      } else if (first.kind == SegKind::kBegin) {
        *a = Point{node.parent(), node};
      } else if (first.kind == SegKind::kSep) {
        *a = Point{node, node.first_child()};
      } else {
        *a = Point{node, pugi::xml_node()};
      }
      break;
    case SegKind::kSimpleCode:
      BadRange("The range starts inside the code of a field");
    case SegKind::kParaMark:
      *a = Point{node, pugi::xml_node()};
      break;
    case SegKind::kCellMark:
      if (names.Classify(node) != Kind::kP) BadRange("The range starts at an end-of-cell mark");
      *a = Point{node, pugi::xml_node()};
      break;
    case SegKind::kRowMark:
      BadRange("The range starts at an end-of-row mark");
  }
  if (end == start) *b = *a;
}

void RangeOps::Resolve(Story& s, StoryEditor& ed, const Extent& x, Point* a, Point* b) {
  switch (x.type) {
    case Extent::kField: {
      const FieldRec& f = *x.field;
      if (f.is_simple()) {
        *a = Point{f.simple.parent(), f.simple};
        *b = Point{f.simple.parent(), f.simple.next_sibling()};
      } else {
        *b = ed.AfterLeaf(f.end);
        *a = ed.BeforeLeaf(f.begin);
      }
      return;
    }
    case Extent::kNodes:
      *a = Point{x.a.parent(), x.a};
      *b = Point{x.b.parent(), x.b.next_sibling()};
      return;
    case Extent::kPoint:
      *a = *b = Point{x.a, x.b};
      return;
    case Extent::kPositions:
      PointsAt(s, ed, x.start, x.end, a, b);
      return;
    case Extent::kCell: {
      pugi::xml_node first = CellParagraph(s, x.a, false);
      pugi::xml_node last = CellParagraph(s, x.a, true);
      pugi::xml_node content = first.first_child();
      while (content && s.names().Classify(content) == Kind::kPPr) content = content.next_sibling();
      *a = Point{first, content};
      *b = Point{last, pugi::xml_node()};
      return;
    }
    case Extent::kCode:
      BadRange("The code of a field can only be replaced as a whole");
    case Extent::kTable:
      BadRange("A table's range cannot be edited as text");
  }
}

pugi::xml_node RangeOps::CellParagraph(Story& s, pugi::xml_node tc, bool last) {
  pugi::xml_node found;
  for (pugi::xml_node x = tc.first_child(); x; x = NextWithin(x, tc)) {
    Kind k = s.names().Classify(x);
    if (k == Kind::kP) {
      found = x;
      if (!last) break;
    }
  }
  if (!found) BadRange("The cell holds no paragraph");
  return found;
}

pugi::xml_node RangeOps::WholeCellAt(Story& s, int32_t start, int32_t end) {
  const PositionIndex& ix = s.Positions();
  if (end <= start || end > ix.length()) return pugi::xml_node();
  auto cell_of = [&](int32_t pos) {
    if (pos >= ix.length()) return pugi::xml_node();
    const Segment& seg = ix.segments()[ix.SegmentAt(pos)];
    if (seg.kind != SegKind::kCellMark) return pugi::xml_node();
    pugi::xml_node tc(seg.node);
    while (tc && s.names().Classify(tc) != Kind::kTc) tc = tc.parent();
    int32_t a = 0, b = 0;
    return tc && ix.SpanOf(tc, &a, &b) && a == start ? tc : pugi::xml_node();
  };
  if (pugi::xml_node tc = cell_of(end - 1)) return tc;
  return cell_of(end);
}

}  // namespace corvane::word
