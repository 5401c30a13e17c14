// Range operations of the story: where an extent starts and ends, its text, and
// the edits the object model makes through ranges.
#include "platform/automation/error.h"
#include "platform/word/story.h"
#include "platform/word/story_edit.h"
#include "platform/word/range_ops.h"
#include "platform/word/story_walk.h"
#include "platform/word/word_errors.h"

namespace corvane::word {

namespace {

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

// A complex field that stands alone: begin mark first in its run (after the
// formatting), end mark last in its run, both runs side by side in one parent
// with only runs and range markers between, and no other field, table or nested
// content in those runs. Removing such a field removes exactly these runs and
// leaves the markers, which is what the general removal does for it; spotting it
// costs one pass over the runs instead of the general check and sweep.
struct PlainField {
  pugi::xml_node first, last;
  // The run the field's result takes its formatting from when it is a result run
  // (the first after the separator that shows text) holding nothing but its
  // formatting and one w:t, so that it can carry the text that replaces the
  // field; else empty.
  pugi::xml_node reusable;
  bool markers_before = false;  // range markers stand between `first` and it
  // What each run holds, in order, for Story::KeepFieldRun; runs past the last
  // slot count as holding anything else.
  static constexpr int kSlots = 8;
  SpareRun kinds[kSlots];
  pugi::xml_node formatting[kSlots];
  int runs = 0;
};

static bool PlainFieldRuns(const Story& s, const FieldRec& f, PlainField* out) {
  const Names& n = s.names();
  if (f.is_simple() || !f.begin || !f.end) return false;
  pugi::xml_node r1 = f.begin.parent(), r2 = f.end.parent();
  if (n.Classify(r1) != Kind::kR || n.Classify(r2) != Kind::kR || r1.parent() != r2.parent()) {
    return false;
  }
  if (f.end.next_sibling()) return false;
  for (pugi::xml_node c = f.begin.previous_sibling(); c; c = c.previous_sibling()) {
    if (n.Classify(c) != Kind::kRPr) return false;
  }
  bool after_sep = false, result_found = false, markers = false;
  for (pugi::xml_node r = r1;; r = r.next_sibling()) {
    if (!r) return false;
    Kind k = n.Classify(r);
    if (k == Kind::kMarker) {
      markers = true;
      continue;
    }
    if (k != Kind::kR) return false;
    bool shows_text = false, has_sep = false;
    int texts = 0, others = 0, pieces = 0;
    pugi::xml_node lead_rpr;
    SpareRun kind = kSpareKinds;
    for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
      if (c == f.begin || c == f.sep || c == f.end) {
        has_sep |= c == f.sep;
        ++others;
        ++pieces;
        // A mark with no attribute but its type and no content can be kept.
        pugi::xml_attribute a = c.first_attribute();
        bool bare = !a.next_attribute() && !c.first_child();
        kind = !bare          ? kSpareKinds
               : c == f.begin ? kSpareBegin
               : c == f.sep   ? kSpareSeparate
                              : kSpareEnd;
        continue;
      }
      if (c.type() != pugi::node_element) return false;
      Kind ck = n.Classify(c);
      if (ck == Kind::kRPr) {
        if (c != r.first_child()) {
          ++others;
          ++pieces;
        } else {
          lead_rpr = c;
        }
        continue;
      }
      // A comment's reference takes its range markers with it: the general removal.
      if (ck == Kind::kFldChar || ck == Kind::kFldSimple || ck == Kind::kTbl ||
          ck == Kind::kCommentReference) {
        return false;
      }
      int text_nodes = 0;
      for (pugi::xml_node g = c.first_child(); g; g = g.next_sibling()) {
        if (g.type() != pugi::node_pcdata) return false;
        ++text_nodes;
      }
      shows_text |= ShowsText(ck);
      ++pieces;
      if (ck == Kind::kT) {
        ++texts;
      } else {
        ++others;
      }
      if (ck == Kind::kInstrText && text_nodes <= 1) {
        pugi::xml_attribute a = c.first_attribute();
        bool bare = !a || (!a.next_attribute() && s.q().space_attr == a.name());
        kind = bare ? kSpareCode : kSpareKinds;
      } else {
        kind = kSpareKinds;
      }
    }
    if (out->runs < PlainField::kSlots) {
      out->kinds[out->runs] = pieces == 1 ? kind : kSpareKinds;
      out->formatting[out->runs] = lead_rpr;
    }
    ++out->runs;
    if (after_sep && !result_found && shows_text) {
      result_found = true;
      if (texts == 1 && others == 0) {
        out->reusable = r;
        out->markers_before = markers;
      }
    }
    after_sep |= has_sep;
    if (r == r2) break;
  }
  for (pugi::xml_node p = r1.parent();; p = p.parent()) {
    if (!p) return false;
    if (n.Classify(p) == Kind::kP) break;
  }
  out->first = r1;
  out->last = r2;
  return true;
}

Extent RangeOps::Replace(Story& s, StoryEditor& ed, const Extent& x, const std::string& text) {
  PlainField plain;
  if (x.type == Extent::kField && !CodeOwner(x) && PlainFieldRuns(s, *x.field, &plain)) {
    const pugi::xml_node first = plain.first, last = plain.last;
    // Nothing outside can hold the removed runs while nothing is pinned, so their
    // mark and code runs can serve the next fields.
    if (s.pins_ == 0 && (text.empty() || IsPlainText(text))) {
      pugi::xml_node run = text.empty() ? pugi::xml_node() : plain.reusable;
      if (text.empty() || run) {
        pugi::xml_node parent = first.parent();
        if (run) {
          // The result run becomes the text's run where the new run would have
          // gone: the same formatting without noProof, no attributes, the text
          // alone.
          // Already there once the runs before it go, unless markers stand
          // between.
          if (plain.markers_before) parent.insert_move_before(run, first);
          while (run.first_attribute()) run.remove_attribute(run.first_attribute());
          pugi::xml_node rpr = run.child(s.q().rPr.c_str());
          if (!rpr || !s.KeepResultProps(rpr)) {
            RemoveChildren(s.names(), rpr, {"noProof"});
            if (rpr && !rpr.first_child()) run.remove_child(rpr);
          }
          pugi::xml_node t = run.last_child();
          while (t.first_attribute()) t.remove_attribute(t.first_attribute());
          SetTextNode(t, text, false);
        }
        s.KillField(x.field.get());
        pugi::xml_node after;  // what follows the removed field: a kept marker or the next node
        int index = 0;  // of the run among the field's runs
        for (pugi::xml_node r = first;;) {
          pugi::xml_node next = r.next_sibling();
          bool end = r == last;
          bool is_run = s.names().Classify(r) == Kind::kR;
          if (r == run) {
            // the text's run, left in place
          } else if (is_run && index < PlainField::kSlots) {
            s.KeepFieldRun(r, plain.kinds[index], plain.formatting[index]);
          } else if (is_run) {
            s.Remove(r);
          } else if (!after) {
            after = r;
          }
          if (is_run) ++index;
          if (end) {
            if (!after) after = next;
            break;
          }
          r = next;
        }
        s.Touch();
        return run ? NodesExtent(run, run) : PointExtent(parent, after);
      }
    }
    pugi::xml_node rpr = ed.ResultProps(*x.field);
    Placed placed(ed);
    placed.a = ed.Place(Point{first.parent(), first});
    for (pugi::xml_node r = first;;) {
      pugi::xml_node next = r.next_sibling();
      bool end = r == last;
      if (s.names().Classify(r) == Kind::kR) s.Remove(r);
      if (end) break;
      r = next;
    }
    s.KillField(x.field.get());
    StoryEditor::Written w = ed.WriteText(placed.a, text, rpr, false);
    Extent out = w.first ? NodesExtent(w.first, w.last) : placed.PointAtA();
    s.Touch();
    return out;
  }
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
  std::shared_ptr<FieldRec> code_owner = CodeOwner(x);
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

std::shared_ptr<FieldRec> Story::AddField(const Extent& x, const std::string& name) {
  if (!IsLive(x)) ThrowDeleted();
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
