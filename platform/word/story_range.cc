// The story's members that take an extent: where it starts and ends, its text,
// and the edits the object model makes through ranges, done by RangeOps.
#include "platform/automation/error.h"
#include "platform/word/range_ops.h"
#include "platform/word/story.h"
#include "platform/word/story_edit.h"
#include "platform/word/story_walk.h"
#include "platform/word/word_errors.h"

namespace corvane::word {

namespace {

[[noreturn]] void BadRange(const char* why) { ThrowWordError(kErrBadRange, why); }

}  // namespace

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
  if (!IsLive(x)) ThrowDeleted();
  int32_t s = 0, e = 0;
  RangeOps::Bounds(*this, x, &s, &e);
  return s;
}

int32_t Story::End(const Extent& x) {
  if (!IsLive(x)) ThrowDeleted();
  int32_t s = 0, e = 0;
  RangeOps::Bounds(*this, x, &s, &e);
  return e;
}

std::string Story::Text(const Extent& x) {
  if (!IsLive(x)) ThrowDeleted();
  if (x.type == Extent::kCode) return x.field->code;
  int32_t s = 0, e = 0;
  RangeOps::Bounds(*this, x, &s, &e);
  return Positions().Text(s, e);
}

// The cell whose whole range the extent is (a cell's range, or positions that
// cover one), or empty.
static pugi::xml_node WholeCellOf(Story& s, const Extent& x) {
  if (x.type == Extent::kCell) return x.a;
  if (x.type == Extent::kPositions) return RangeOps::WholeCellAt(s, x.start, x.end);
  return pugi::xml_node();
}

Extent Story::SetText(const Extent& x, const std::string& text) {
  if (!IsLive(x)) ThrowDeleted();
  if (added_ && x.field == added_) {
    if (x.type == Extent::kCode) {
      SetCode(*x.field, text);
      return x;
    }
    Extent replaced;
    if (x.type == Extent::kField && ReplaceUnwritten(text, &replaced)) return replaced;
  }
  WriteAddedField();
  StoryEditor ed(*this);
  if (x.type == Extent::kCode) {
    SetCode(*x.field, text);
    return x;
  }
  if (x.type == Extent::kTable) BadRange("A table's range cannot be replaced by text");
  pugi::xml_node tc = WholeCellOf(*this, x);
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
  if (!IsLive(x)) ThrowDeleted();
  WriteAddedField();
  StoryEditor ed(*this);
  if (x.type == Extent::kCode) {
    BadRange("The code of a field cannot be deleted alone: delete the field");
  }
  if (x.type == Extent::kTable) BadRange("A whole table cannot be deleted through its range");
  if (pugi::xml_node tc = WholeCellOf(*this, x)) {
    ed.ClearCell(tc);
    return x.type == Extent::kCell ? x : Extent::Positions(x.start, x.start);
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
  return InsertText(x, text, /*after=*/false);
}

Extent Story::InsertAfter(const Extent& x, const std::string& text) {
  return InsertText(x, text, /*after=*/true);
}

// Writes text at one end of x and gives x grown over it. The text takes the
// formatting of what it stands against: the field's result, the run at that end,
// or the text at the point.
Extent Story::InsertText(const Extent& x, const std::string& text, bool after) {
  if (!IsLive(x)) ThrowDeleted();
  if (text.empty()) return x;
  WriteAddedField();
  StoryEditor ed(*this);
  Point a, b;
  if (x.type == Extent::kPositions) {
    int32_t at = after ? x.end : x.start;
    RangeOps::PointsAt(*this, ed, at, at, &a, &b);
  } else {
    RangeOps::Resolve(*this, ed, x, &a, &b);
  }
  Placed placed(ed);
  auto& here = after ? placed.b : placed.a;
  here = ed.Place(after ? b : a);
  pugi::xml_node end_node = after ? x.b : x.a;
  pugi::xml_node rpr;
  if (x.type == Extent::kField) {
    rpr = ed.ResultProps(*x.field);
  } else if (x.type == Extent::kNodes && names_.Classify(end_node) == Kind::kR) {
    rpr = ed.RunProps(end_node);
  } else {
    rpr = after ? ed.PropsAt(here, true) : ed.PropsAt(here);
  }
  Shared<FieldRec> code_owner = CodeOwner(x);
  StoryEditor::Written w = ed.WriteText(here, text, rpr, code_owner != nullptr);
  if (code_owner) RecomputeCode(code_owner.get());
  if (!w.first) return x;
  switch (x.type) {
    case Extent::kField: {
      if (after) return NodesExtent(a.next, w.last);
      pugi::xml_node last = x.field->is_simple() ? x.field->simple : x.field->end.parent();
      return NodesExtent(w.first, last);
    }
    case Extent::kNodes:
      return after ? NodesExtent(x.a, w.last) : NodesExtent(w.first, x.b);
    case Extent::kPoint:
      return NodesExtent(w.first, w.last);
    case Extent::kPositions:
      return Extent::Positions(x.start, x.end + w.positions);
    default:
      return x;
  }
}

Shared<FieldRec> Story::AddField(const Extent& x, const std::string& name) {
  if (!IsLive(x)) ThrowDeleted();
  WriteAddedField();
  MergeFields();  // the new field goes into an index that exists
  StoryEditor ed(*this);
  if (x.type == Extent::kCode) BadRange("A field cannot be added inside a field's code");
  if (x.type == Extent::kTable) BadRange("A field cannot replace a whole table");
  pugi::xml_node tc = WholeCellOf(*this, x);
  Placed placed(ed);
  if (tc) {
    // The cell keeps its mark: the field goes into its first paragraph and takes
    // the paragraph mark's formatting.
    pugi::xml_node p = ed.ClearCell(tc);
    pugi::xml_node rpr = ed.MarkProps(p);
    placed.a = ed.Place(Point{p, pugi::xml_node()});
    Shared<FieldRec> f = AddUnwritten(placed.a, name, rpr);
    placed.a = pugi::xml_node();  // the field's now, until its runs replace it
    return f;
  }
  Point a, b;
  RangeOps::Resolve(*this, ed, x, &a, &b);
  placed.a = ed.Place(a);
  placed.b = ed.Place(b);
  pugi::xml_node rpr = x.type == Extent::kField ? ed.ResultProps(*x.field) : ed.PropsAt(placed.a);
  ed.CheckRemovable(placed.a, placed.b);
  ed.RemoveBetween(placed.a, placed.b);
  Shared<FieldRec> f = AddUnwritten(placed.a, name, rpr);
  placed.a = pugi::xml_node();
  return f;
}

}  // namespace corvane::word
