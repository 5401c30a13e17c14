// Range operations of the story: where an extent starts and ends, its text, and
// the edits the object model makes through ranges.
#include "platform/automation/error.h"
#include "platform/word/story.h"
#include "platform/word/story_edit.h"
#include "platform/word/story_walk.h"
#include "platform/word/word_errors.h"

namespace corvane::word {

namespace {

[[noreturn]] void Deleted() {
  ThrowWordError(kErrObjectDeleted,
                 "The object has been deleted: its content is no longer in the document");
}

[[noreturn]] void BadRange(const char* why) { ThrowWordError(kErrBadRange, why); }

Extent NodesExtent(pugi::xml_node a, pugi::xml_node b) {
  Extent x;
  x.type = Extent::kNodes;
  x.a = a;
  x.b = b;
  return x;
}

Extent PointExtent(pugi::xml_node parent, pugi::xml_node next) {
  Extent x;
  x.type = Extent::kPoint;
  x.a = parent;
  x.b = next;
  return x;
}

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

}  // namespace

// The field whose instruction text a whole-field extent lies in: text written in
// its place is instruction text of that field.
static std::shared_ptr<FieldRec> CodeOwner(const Extent& x) {
  if (x.type != Extent::kField || !x.field->in_parent_code) return nullptr;
  std::shared_ptr<FieldRec> owner = x.field->parent.lock();
  return owner && owner->alive ? owner : nullptr;
}

class RangeOps {
 public:
  static void Bounds(Story& s, const Extent& x, int32_t* start, int32_t* end);
  static int32_t PointPosition(Story& s, pugi::xml_node parent, pugi::xml_node next);
  static void PointsAt(Story& s, StoryEditor& ed, int32_t start, int32_t end, Point* a, Point* b);
  static void Resolve(Story& s, StoryEditor& ed, const Extent& x, Point* a, Point* b);
  static pugi::xml_node WholeCellAt(Story& s, int32_t start, int32_t end);
  static pugi::xml_node CellParagraph(Story& s, pugi::xml_node tc, bool last);
  static Extent Replace(Story& s, StoryEditor& ed, const Extent& x, const std::string& text);
};

void RangeOps::Bounds(Story& s, const Extent& x, int32_t* start, int32_t* end) {
  const PositionIndex& ix = s.Positions();
  int32_t a = 0, b = 0;
  auto span = [&](pugi::xml_node n, int32_t* from, int32_t* to) {
    if (!ix.SpanOf(n, from, to)) Deleted();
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
    if (!parent) Deleted();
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

Extent RangeOps::Replace(Story& s, StoryEditor& ed, const Extent& x, const std::string& text) {
  Point a, b;
  Resolve(s, ed, x, &a, &b);
  Placed placed(ed);
  placed.a = ed.Place(a);
  placed.b = ed.Place(b);
  pugi::xml_node rpr = x.type == Extent::kField ? ed.ResultProps(*x.field) : ed.PropsAt(placed.a);
  std::shared_ptr<FieldRec> code_owner = CodeOwner(x);
  ed.CheckRemovable(placed.a, placed.b);
  ed.RemoveBetween(placed.a, placed.b);
  StoryEditor::Written w = ed.WriteText(placed.a, text, rpr, code_owner != nullptr);
  Extent out = w.first ? NodesExtent(w.first, w.last) : placed.PointAtA();
  if (code_owner) s.RecomputeCode(code_owner.get());
  s.Touch();
  return out;
}

bool Story::IsLive(const Extent& x) const {
  switch (x.type) {
    case Extent::kField:
    case Extent::kCode:
      return x.field && x.field->alive;
    case Extent::kCell:
    case Extent::kTable:
      return IsAttached(x.a);
    case Extent::kNodes:
      return IsAttached(x.a) && IsAttached(x.b);
    case Extent::kPoint:
      return IsAttached(x.a) && (!x.b || x.b.parent() == x.a);
    case Extent::kPositions:
      return true;
  }
  return false;
}

int32_t Story::Start(const Extent& x) {
  if (!IsLive(x)) Deleted();
  int32_t s = 0, e = 0;
  RangeOps::Bounds(*this, x, &s, &e);
  return s;
}

int32_t Story::End(const Extent& x) {
  if (!IsLive(x)) Deleted();
  int32_t s = 0, e = 0;
  RangeOps::Bounds(*this, x, &s, &e);
  return e;
}

std::string Story::Text(const Extent& x) {
  if (!IsLive(x)) Deleted();
  if (x.type == Extent::kCode) return x.field->code;
  int32_t s = 0, e = 0;
  RangeOps::Bounds(*this, x, &s, &e);
  return Positions().Text(s, e);
}

Extent Story::SetText(const Extent& x, const std::string& text) {
  if (!IsLive(x)) Deleted();
  StoryEditor ed(*this);
  pugi::xml_node tc;
  switch (x.type) {
    case Extent::kCode:
      SetCode(*x.field, text);
      return x;
    case Extent::kTable:
      BadRange("A table's range cannot be replaced by text");
    case Extent::kCell:
      tc = x.a;
      break;
    case Extent::kPositions:
      tc = RangeOps::WholeCellAt(*this, x.start, x.end);
      break;
    default:
      break;
  }
  if (!tc) return RangeOps::Replace(*this, ed, x, text);
  pugi::xml_node p = ed.ClearCell(tc);
  pugi::xml_node rpr = ed.MarkProps(p);
  Placed placed(ed);
  placed.a = ed.Place(Point{p, pugi::xml_node()});
  ed.WriteText(placed.a, text, rpr, false);
  Extent cell;
  cell.type = Extent::kCell;
  cell.a = tc;
  return cell;
}

Extent Story::Delete(const Extent& x) {
  if (!IsLive(x)) Deleted();
  StoryEditor ed(*this);
  switch (x.type) {
    case Extent::kCode:
      BadRange("The code of a field cannot be deleted alone: delete the field");
    case Extent::kTable:
      BadRange("A whole table cannot be deleted through its range");
    case Extent::kCell:
      ed.ClearCell(x.a);
      return x;
    case Extent::kPositions:
      if (pugi::xml_node tc = RangeOps::WholeCellAt(*this, x.start, x.end)) {
        ed.ClearCell(tc);
        return Extent::Positions(x.start, x.start);
      }
      break;
    default:
      break;
  }
  return RangeOps::Replace(*this, ed, x, std::string());
}

void Story::DeleteField(FieldRec& field) {
  Extent x;
  x.type = Extent::kField;
  x.field = field.shared_from_this();
  Delete(x);
}

Extent Story::InsertBefore(const Extent& x, const std::string& text) {
  if (!IsLive(x)) Deleted();
  if (text.empty()) return x;
  StoryEditor ed(*this);
  Point a, b;
  if (x.type == Extent::kPositions) {
    RangeOps::PointsAt(*this, ed, x.start, x.start, &a, &b);
  } else {
    RangeOps::Resolve(*this, ed, x, &a, &b);
  }
  Placed placed(ed);
  placed.a = ed.Place(a);
  pugi::xml_node rpr;
  if (x.type == Extent::kField) {
    rpr = ed.ResultProps(*x.field);
  } else if (x.type == Extent::kNodes && names_.Classify(x.a) == Kind::kR) {
    rpr = ed.RunProps(x.a);
  } else {
    rpr = ed.PropsAt(placed.a);
  }
  std::shared_ptr<FieldRec> code_owner = CodeOwner(x);
  StoryEditor::Written w = ed.WriteText(placed.a, text, rpr, code_owner != nullptr);
  if (code_owner) RecomputeCode(code_owner.get());
  if (!w.first) return x;
  switch (x.type) {
    case Extent::kField: {
      pugi::xml_node last = x.field->is_simple() ? x.field->simple : x.field->end.parent();
      return NodesExtent(w.first, last);
    }
    case Extent::kNodes:
      return NodesExtent(w.first, x.b);
    case Extent::kPoint:
      return NodesExtent(w.first, w.last);
    case Extent::kPositions:
      return Extent::Positions(x.start, x.end + w.positions);
    default:
      return x;
  }
}

Extent Story::InsertAfter(const Extent& x, const std::string& text) {
  if (!IsLive(x)) Deleted();
  if (text.empty()) return x;
  StoryEditor ed(*this);
  Point a, b;
  if (x.type == Extent::kPositions) {
    RangeOps::PointsAt(*this, ed, x.end, x.end, &a, &b);
  } else {
    RangeOps::Resolve(*this, ed, x, &a, &b);
  }
  Placed placed(ed);
  placed.b = ed.Place(b);
  pugi::xml_node rpr;
  if (x.type == Extent::kField) {
    rpr = ed.ResultProps(*x.field);
  } else if (x.type == Extent::kNodes && names_.Classify(x.b) == Kind::kR) {
    rpr = ed.RunProps(x.b);
  } else {
    rpr = ed.PropsAt(placed.b, true);
  }
  std::shared_ptr<FieldRec> code_owner = CodeOwner(x);
  StoryEditor::Written w = ed.WriteText(placed.b, text, rpr, code_owner != nullptr);
  if (code_owner) RecomputeCode(code_owner.get());
  if (!w.first) return x;
  switch (x.type) {
    case Extent::kField:
      return NodesExtent(a.next, w.last);
    case Extent::kNodes:
      return NodesExtent(x.a, w.last);
    case Extent::kPoint:
      return NodesExtent(w.first, w.last);
    case Extent::kPositions:
      return Extent::Positions(x.start, x.end + w.positions);
    default:
      return x;
  }
}

std::shared_ptr<FieldRec> Story::AddField(const Extent& x, const std::string& name) {
  if (!IsLive(x)) Deleted();
  MergeFields();  // the new field goes into an index that exists
  StoryEditor ed(*this);
  pugi::xml_node tc;
  switch (x.type) {
    case Extent::kCode:
      BadRange("A field cannot be added inside a field's code");
    case Extent::kTable:
      BadRange("A field cannot replace a whole table");
    case Extent::kCell:
      tc = x.a;
      break;
    case Extent::kPositions:
      tc = RangeOps::WholeCellAt(*this, x.start, x.end);
      break;
    default:
      break;
  }
  Placed placed(ed);
  if (tc) {
    // The cell keeps its mark: the field goes into its first paragraph and takes
    // the paragraph mark's formatting.
    pugi::xml_node p = ed.ClearCell(tc);
    pugi::xml_node rpr = ed.MarkProps(p);
    placed.a = ed.Place(Point{p, pugi::xml_node()});
    return ed.WriteField(placed.a, name, rpr);
  }
  Point a, b;
  RangeOps::Resolve(*this, ed, x, &a, &b);
  placed.a = ed.Place(a);
  placed.b = ed.Place(b);
  pugi::xml_node rpr = x.type == Extent::kField ? ed.ResultProps(*x.field) : ed.PropsAt(placed.a);
  ed.CheckRemovable(placed.a, placed.b);
  ed.RemoveBetween(placed.a, placed.b);
  return ed.WriteField(placed.a, name, rpr);
}

}  // namespace corvane::word
