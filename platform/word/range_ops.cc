/*
 * Turns extents (whole fields, field codes, cells, tables, node spans, points and position pairs)
 * into character positions through the story's PositionIndex, and into points in the tree,
 * splitting text nodes where a position falls inside one. Replace removes an extent's content and
 * writes text in its place. A complex field that PlainFieldRuns accepts takes a shorter path that
 * keeps or removes the field's runs one by one, and can reuse its result run for the new text.
 * Every other extent goes through Resolve, the Placed placeholders, CheckRemovable, RemoveBetween
 * and WriteText. Finally s.Touch() is called.
 */
#include "platform/word/range_ops.h"

#include "platform/word/story_walk.h"
#include "platform/word/word_errors.h"

namespace corvane::word {

namespace {

// Noreturn, so the switch cases that call it need no break.
[[noreturn]] void BadRange(const char* why) { ThrowWordError(kErrBadRange, why); }

// A complex field that stands alone: begin mark first in its run (after the
// formatting), end mark last in its run, both runs side by side in one parent
// with only runs and range markers between, and no other field, table or nested
// content in those runs. Removing such a field removes exactly these runs and
// leaves the markers, which is what the general removal does for it; spotting it
// costs one pass over the runs instead of the general check and sweep.
struct PlainField {
  // The runs that hold the begin mark and the end mark.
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
  // One entry per run, in order; only the first kSlots runs get an entry, while `runs` keeps
  // counting past them.
  SpareRun kinds[kSlots];
  pugi::xml_node formatting[kSlots];
  int runs = 0;
};

// Rejects simple fields and fields missing a mark. The begin and end runs must be w:r siblings
// under one parent. The end mark must be its run's last child, and only rPr may come before the
// begin mark. Then each node from r1 to r2 is walked, and some ancestor must be a w:p. `out` is
// only meaningful when this returns true.
bool PlainFieldRuns(const Story& s, const FieldRec& f, PlainField* out) {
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
  // Running out of siblings before reaching r2 means the runs are not side by side.
  for (pugi::xml_node r = r1;; r = r.next_sibling()) {
    if (!r) return false;
    Kind k = n.Classify(r);
    if (k == Kind::kMarker) {
      markers = true;
      continue;
    }
    if (k != Kind::kR) return false;
    // `pieces` counts every child except a leading rPr. `texts` counts w:t, and `others` counts
    // marks, a non-leading rPr and any other content.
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
        // With no attributes at all, `a` is empty and so is its next attribute, so a mark with no
        // attributes and no content also counts as bare.
        bool bare = !a.next_attribute() && !c.first_child() && !*c.value();
        kind = !bare          ? kSpareKinds
               : c == f.begin ? kSpareBegin
               : c == f.sep   ? kSpareSeparate
                              : kSpareEnd;
        continue;
      }
      // Bare character data or other non-element nodes directly in a run are not handled here.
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
      // Each content element may hold only text nodes; any child element sends the field to the
      // general removal.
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
      // Instruction text with at most one text node, and with no attribute or only the xml:space
      // one, can be kept as a code run.
      if (ck == Kind::kInstrText && text_nodes <= 1) {
        pugi::xml_attribute a = c.first_attribute();
        bool bare = !a || (!a.next_attribute() && s.q().space_attr == a.name());
        kind = bare ? kSpareCode : kSpareKinds;
      } else {
        kind = kSpareKinds;
      }
    }
    if (out->runs < PlainField::kSlots) {
      // A run's kind is kept only when it holds one piece. For example, a run holding a begin mark
      // and a w:t records kSpareKinds.
      out->kinds[out->runs] = pieces == 1 ? kind : kSpareKinds;
      out->formatting[out->runs] = lead_rpr;
    }
    ++out->runs;
    // Only the first run after the separator that shows text is considered. In [begin] [instrText]
    // [sep] [rPr, t] [end], the fourth run has texts 1 and others 0, so it becomes `reusable`.
    if (after_sep && !result_found && shows_text) {
      result_found = true;
      if (texts == 1 && others == 0) {
        out->reusable = r;
        out->markers_before = markers;
      }
    }
    // Updated after the check, so the run holding the separator cannot itself be taken as the
    // result run.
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

}  // namespace

// Needs the field to sit in its parent's code, and the parent to still be reachable and alive;
// otherwise it returns null.
Shared<FieldRec> CodeOwner(const Extent& x) {
  if (x.type != Extent::kField || !x.field->in_parent_code) return nullptr;
  Shared<FieldRec> owner = x.field->parent.lock();
  return owner && owner->alive ? owner : nullptr;
}

void ThrowDeleted() {
  ThrowWordError(kErrObjectDeleted,
                 "The object has been deleted: its content is no longer in the document");
}

// A complex field runs from its begin mark's start to its end mark's end. A code starts one past
// the begin mark and ends where the separator (or, without one, the end mark) starts. A simple
// field's code is measured in UTF-16 units: a fldSimple at 10 with code "PAGE" gives [11, 15). Any
// node missing from the index throws kErrObjectDeleted.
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

// The first sibling from `next` on that has a span gives the position. With none, the search
// climbs to the parent: inside a paragraph or simple field the point is one before its closing
// mark, elsewhere at the parent's end. Climbing past the root throws kErrObjectDeleted.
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
  // Positions run from 0 to length inclusive; anything else is reported as kErrNoSuchMember with
  // the story's bounds.
  if (start < 0 || end < start || end > ix.length()) {
    ThrowWordError(kErrNoSuchMember, "The range " + std::to_string(start) + " to " +
                                         std::to_string(end) + " lies outside the document (0 to " +
                                         std::to_string(ix.length()) + ")");
  }
  const std::vector<Segment>& segs = ix.segments();
  const Names& names = s.names();
  // The end first: splitting there leaves the start's text node where it was.
  if (end > start) {
    // The segment holding the range's last character. For a text segment at start 5 with len 4 and
    // end 7, it splits after 2 units, and the end point follows the first part.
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
        // In a simple field, the separator position ends at the start of the fldSimple's result
        // children, and the end mark after the fldSimple; the begin position leads into its code.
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
      // A range whose last character is a paragraph mark ends at the start of the next paragraph's
      // content, after its pPr, with range markers skipped. It fails when no paragraph follows.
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
  // The story's length has no segment to start at.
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
    // Starting on a paragraph mark puts the point after the paragraph's last child.
    case SegKind::kParaMark:
      *a = Point{node, pugi::xml_node()};
      break;
    case SegKind::kCellMark:
      // A cell mark recorded on its w:p can be started at, at that paragraph's end; one recorded
      // on the w:tc cannot.
      if (names.Classify(node) != Kind::kP) BadRange("The range starts at an end-of-cell mark");
      *a = Point{node, pugi::xml_node()};
      break;
    case SegKind::kRowMark:
      BadRange("The range starts at an end-of-row mark");
  }
  // An empty range takes both points from the start, so the end is never resolved separately.
  if (end == start) *b = *a;
}

// A cell runs from its first paragraph's content (after pPr) to the end of its last paragraph.
// Codes and tables throw kErrBadRange here, and positions go through PointsAt.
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

// Walks tc's nodes with NextWithin. It keeps the first paragraph found, or the last one when
// `last` is set, and throws when the cell holds none.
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

// Tries end - 1 first, a range that includes the cell mark, then end, a range that stops before
// it; either way the cell must start at `start`. For a cell at [20, 26) with its mark at 25, [20,
// 26) matches through 25, and [20, 25) matches through 25 as well.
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
  PlainField plain;
  if (x.type == Extent::kField && !CodeOwner(x) && PlainFieldRuns(s, *x.field, &plain)) {
    const pugi::xml_node first = plain.first, last = plain.last;
    // Nothing outside can hold the removed runs while nothing is pinned, so their
    // mark and code runs can serve the next fields.
    if (s.pins_ == 0 && (text.empty() || IsPlainText(text))) {
      pugi::xml_node run = text.empty() ? pugi::xml_node() : plain.reusable;
      // Non-empty text needs a reusable result run; without one, control falls through to the
      // placeholder path.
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
          // noProof is dropped unless KeepResultProps keeps the rPr as it is, and an rPr left
          // empty is removed.
          if (!rpr || !s.KeepResultProps(rpr)) {
            RemoveChildren(s.names(), rpr, {"noProof"});
            if (rpr && !rpr.first_child()) run.remove_child(rpr);
          }
          // The last child is the single w:t that made the run reusable.
          pugi::xml_node t = run.last_child();
          while (t.first_attribute()) t.remove_attribute(t.first_attribute());
          SetTextNode(t, text, false);
        }
        s.KillField(x.field.get());
        pugi::xml_node after;  // what follows the removed field: a kept marker or the next node
        int index = 0;         // of the run among the field's runs
        // The reusable run stays. Runs within the first kSlots go to KeepFieldRun with their
        // recorded kind and formatting, and later runs are removed. The first non-run kept in
        // place becomes `after`, so an empty result puts the point before the kept markers.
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
    // The result formatting is read before the runs go. Then a placeholder stands before the first
    // run, the field's runs are removed (markers stay), and the text is written at the
    // placeholder.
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
    // Empty text writes nothing, so the result is the point where the placeholder stood.
    Extent out = w.first ? NodesExtent(w.first, w.last) : placed.PointAtA();
    s.Touch();
    return out;
  }
  Point a, b;
  Resolve(s, ed, x, &a, &b);
  Placed placed(ed);
  placed.a = ed.Place(a);
  placed.b = ed.Place(b);
  // Read once the placeholders are in and before anything is removed, so the formatting at `a`
  // still exists.
  pugi::xml_node rpr = x.type == Extent::kField ? ed.ResultProps(*x.field) : ed.PropsAt(placed.a);
  Shared<FieldRec> code_owner = CodeOwner(x);
  ed.CheckRemovable(placed.a, placed.b);
  ed.RemoveBetween(placed.a, placed.b);
  // With a code owner, the new text is written as instruction text, and the owner's code is
  // recomputed afterwards.
  StoryEditor::Written w = ed.WriteText(placed.a, text, rpr, code_owner != nullptr);
  Extent out = w.first ? NodesExtent(w.first, w.last) : placed.PointAtA();
  if (code_owner) s.RecomputeCode(code_owner.get());
  s.Touch();
  return out;
}

}  // namespace corvane::word
