#include "platform/word/story_edit.h"

#include <algorithm>
#include <cassert>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "platform/word/positions.h"
#include "platform/word/story_walk.h"
#include "platform/word/word_errors.h"

namespace corvane::word {

namespace {

[[noreturn]] void BadRange(const char* why) { ThrowWordError(kErrBadRange, why); }

bool IsProperty(Kind k) {
  return k == Kind::kPPr || k == Kind::kRPr || k == Kind::kSdtPr || k == Kind::kSdtEndPr ||
         k == Kind::kSmartTagPr || k == Kind::kCustomXmlPr;
}

}  // namespace

void SetTextNode(pugi::xml_node t, const std::string& value, bool always_preserve) {
  t.text().set(value.c_str());
  bool edge_blank = !value.empty() && (value.front() == ' ' || value.back() == ' ');
  if ((always_preserve || edge_blank || value.find("  ") != std::string::npos) &&
      !t.attribute("xml:space")) {
    t.append_attribute("xml:space") = "preserve";
  }
}

void RemoveChildren(const Names& names, pugi::xml_node n,
                    std::initializer_list<std::string_view> locals) {
  pugi::xml_node c = n.first_child();
  if (!c) return;
  // One pass comparing local names: qualifying each name and looking it up again
  // per name would build a string and walk the children once per name.
  const std::string prefix = names.WName("");
  for (; c;) {
    pugi::xml_node next = c.next_sibling();
    std::string_view name = c.name();
    if (name.substr(0, prefix.size()) == prefix) {
      name.remove_prefix(prefix.size());
      for (std::string_view local : locals) {
        if (name == local) {
          n.remove_child(c);
          break;
        }
      }
    }
    c = next;
  }
}

StoryEditor::StoryEditor(Story& story) : s_(story), n_(story.names_), q_(story.q_) {
  assert(!s_.added_ && "the added field's runs are written before any edit");
  // Edits keep fields whole, so they must know where the fields are.
  s_.MergeFields();
}

StoryEditor::~StoryEditor() {
  if (scratch_) scratch_.parent().remove_child(scratch_);
}

pugi::xml_node StoryEditor::ParagraphOf(pugi::xml_node n) const {
  for (; n; n = n.parent()) {
    if (n_.Classify(n) == Kind::kP) return n;
  }
  return pugi::xml_node();
}

Point StoryEditor::BeforeLeaf(pugi::xml_node leaf) {
  pugi::xml_node run = leaf.parent();
  while (run && n_.Classify(run) != Kind::kR) {
    leaf = run;
    run = run.parent();
  }
  if (!run) BadRange("The position is not inside a run of text");
  bool first = true;
  for (pugi::xml_node p = leaf.previous_sibling(); p; p = p.previous_sibling()) {
    if (n_.Classify(p) != Kind::kRPr) {
      first = false;
      break;
    }
  }
  if (first) return Point{run.parent(), run};
  pugi::xml_node split = run.parent().insert_child_after(q_.r.c_str(), run);
  for (pugi::xml_attribute a : run.attributes()) split.append_attribute(a.name()) = a.value();
  if (pugi::xml_node rpr = run.child(q_.rPr.c_str())) split.append_copy(rpr);
  for (pugi::xml_node c = leaf; c;) {
    pugi::xml_node next = c.next_sibling();
    split.append_move(c);
    c = next;
  }
  s_.Touch();
  return Point{run.parent(), split};
}

Point StoryEditor::AfterLeaf(pugi::xml_node leaf) {
  pugi::xml_node run = leaf.parent();
  while (run && n_.Classify(run) != Kind::kR) {
    leaf = run;
    run = run.parent();
  }
  if (!run) BadRange("The position is not inside a run of text");
  if (pugi::xml_node next = leaf.next_sibling()) return BeforeLeaf(next);
  return Point{run.parent(), run.next_sibling()};
}

pugi::xml_node StoryEditor::SplitText(pugi::xml_node t, int32_t units) {
  std::string value = t.child_value();
  size_t off = Utf8OffsetOf(value, units);
  pugi::xml_node second = t.parent().insert_child_after(t.name(), t);
  bool code = n_.Classify(t) == Kind::kInstrText;
  SetTextNode(second, value.substr(off), code);
  SetTextNode(t, value.substr(0, off), code);
  s_.Touch();
  return second;
}

pugi::xml_node StoryEditor::Place(const Point& at) {
  return s_.TakePlaceholder(at.parent, at.next);
}

void StoryEditor::Unplace(pugi::xml_node placeholder) {
  if (placeholder) s_.ReturnPlaceholder(placeholder);
}

void StoryEditor::CheckRemovable(pugi::xml_node from, pugi::xml_node to) {
  touched_.clear();
  gone_comments_.clear();
  checked_ = Checked{};
  saw_table_ = false;
  Sweep(from, to, false);
  for (auto& [field, seen] : touched_) {
    if (!(seen.begin && seen.end)) Finish(false);  // throws
  }
  if (!saw_table_) checked_ = Checked{from, to, s_.generation()};
}

void StoryEditor::RemoveBetween(pugi::xml_node from, pugi::xml_node to) {
  bool reuse = checked_.from && checked_.from == from && checked_.to == to &&
               checked_.generation == s_.generation();
  checked_ = Checked{};
  if (!reuse) {
    touched_.clear();
    gone_comments_.clear();
  }
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{reuse_scan_};
  reuse_scan_ = reuse;
  Sweep(from, to, true);
  Finish(true);
}

void StoryEditor::Finish(bool apply) {
  for (auto& [field, seen] : touched_) {
    if (!apply && !(seen.begin && seen.end)) {
      BadRange("The range covers part of a field: only whole fields can be removed");
    }
    if (apply) s_.KillField(field);
  }
  touched_.clear();
  if (apply) s_.DropOrphanCommentRanges(gone_comments_);
  gone_comments_.clear();
}

// One walk serves the check and the removal, so they cannot disagree.
void StoryEditor::Sweep(pugi::xml_node from, pugi::xml_node to, bool apply) {
  std::vector<pugi::xml_node> ancestors;
  for (pugi::xml_node x = to.parent(); x; x = x.parent()) ancestors.push_back(x);
  auto holds_end = [&](pugi::xml_node x) {
    return std::find(ancestors.begin(), ancestors.end(), x) != ancestors.end();
  };
  pugi::xml_node first_para = ParagraphOf(from);
  if (!first_para || !ParagraphOf(to)) BadRange("The range does not lie in paragraphs");
  pugi::xml_node parent = from.parent();
  pugi::xml_node cur = from.next_sibling();
  pugi::xml_node joined;
  while (cur != to) {
    if (!cur) {
      Kind pk = n_.Classify(parent);
      if (pk == Kind::kP) {
        if (parent != first_para) BadRange("The range is not one stretch of text");
        pugi::xml_node ppr = parent.child(q_.pPr.c_str());
        if (ppr && ppr.child(q_.sectPr.c_str())) BadRange("The range crosses a section break");
        pugi::xml_node block = parent.next_sibling();
        while (block && !holds_end(block)) {
          pugi::xml_node next = block.next_sibling();
          SweepBlock(block, first_para, apply);
          block = next;
        }
        if (!block || n_.Classify(block) != Kind::kP) {
          BadRange(
              "The range ends inside a table, cell or content control that it does not cover "
              "whole");
        }
        joined = block;
        parent = block;
        cur = block.first_child();
        continue;
      }
      if (pk == Kind::kFldSimple) BadRange("The range covers part of a field");
      if (!IsInlineContainer(pk)) BadRange("The range is not one stretch of text");
      cur = parent.next_sibling();
      parent = parent.parent();
      continue;
    }
    if (holds_end(cur)) {
      if (n_.Classify(cur) == Kind::kFldSimple) BadRange("The range covers part of a field");
      parent = cur;
      cur = cur.first_child();
      continue;
    }
    pugi::xml_node next = cur.next_sibling();
    SweepInline(cur, apply);
    cur = next;
  }
  if (!apply || !joined) return;
  // The later paragraph's content joins the first; a section break it ended
  // now ends the joined paragraph.
  pugi::xml_node ppr2 = joined.child(q_.pPr.c_str());
  if (pugi::xml_node sect = ppr2 ? ppr2.child(q_.sectPr.c_str()) : pugi::xml_node()) {
    pugi::xml_node ppr1 = first_para.child(q_.pPr.c_str());
    if (!ppr1) ppr1 = first_para.prepend_child(q_.pPr.c_str());
    ppr1.append_move(sect);
  }
  for (pugi::xml_node c = joined.first_child(); c;) {
    pugi::xml_node next = c.next_sibling();
    if (n_.Classify(c) != Kind::kPPr) first_para.append_move(c);
    c = next;
  }
  s_.FrameChanged();
  s_.Remove(joined);
}

void StoryEditor::SweepInline(pugi::xml_node n, bool apply) {
  Kind k = n_.Classify(n);
  if (k == Kind::kMarker || IsProperty(k)) return;
  if (n.type() == pugi::node_element && n.name() == std::string_view(kPlaceholderName)) return;
  if (IsInlineContainer(k)) {
    if (k == Kind::kFldSimple) {
      if (FieldRec* f = s_.FieldAtMark(n)) touched_[f] = Touched{true, true};
    }
    for (pugi::xml_node c = n.first_child(); c;) {
      pugi::xml_node next = c.next_sibling();
      SweepInline(c, apply);
      c = next;
    }
    if (!apply) return;
    for (pugi::xml_node c = n.first_child(); c;) {
      pugi::xml_node next = c.next_sibling();
      if (n_.Classify(c) == Kind::kMarker) n.parent().insert_move_before(c, n);
      c = next;
    }
    s_.Remove(n);
    return;
  }
  ScanGone(n, apply);
  if (apply) s_.Remove(n);
}

void StoryEditor::SweepBlock(pugi::xml_node n, pugi::xml_node into, bool apply) {
  if (apply) s_.FrameChanged();
  Kind k = n_.Classify(n);
  if (k == Kind::kMarker) return;
  if (k == Kind::kSectPr) BadRange("The range crosses a section break");
  if (k == Kind::kP) {
    pugi::xml_node ppr = n.child(q_.pPr.c_str());
    if (ppr && ppr.child(q_.sectPr.c_str())) BadRange("The range crosses a section break");
    for (pugi::xml_node c = n.first_child(); c;) {
      pugi::xml_node next = c.next_sibling();
      SweepInline(c, apply);
      c = next;
    }
  } else {
    ScanGone(n, apply);
  }
  if (!apply) return;
  MoveMarkers(n, into);
  s_.Remove(n);
}

void StoryEditor::ScanGone(pugi::xml_node n, bool apply) {
  if (reuse_scan_) return;
  for (pugi::xml_node x = n; x; x = NextWithin(x, n)) {
    if (x.type() != pugi::node_element) continue;
    switch (n_.Classify(x)) {
      case Kind::kFldChar:
        if (FieldRec* f = s_.FieldAtMark(x)) {
          Touched& seen = touched_[f];
          seen.begin |= x == f->begin;
          seen.end |= x == f->end;
        }
        break;
      case Kind::kFldSimple:
        if (FieldRec* f = s_.FieldAtMark(x)) touched_[f] = Touched{true, true};
        break;
      case Kind::kCommentReference:
        gone_comments_.emplace_back(x.attribute(q_.id.c_str()).value());
        break;
      case Kind::kTbl:
        saw_table_ = true;
        if (apply) {
          s_.table_recs_.erase(x.internal_object());
          s_.tables_scanned_ = false;
        }
        break;
      default:
        break;
    }
  }
}

// A cell that is already clear (its properties, then one paragraph holding only its
// properties, as a new row's cells are) gives that paragraph; otherwise empty.
pugi::xml_node StoryEditor::EmptyCellParagraph(pugi::xml_node tc, pugi::xml_node tcpr) const {
  pugi::xml_node p = tcpr ? tcpr.next_sibling() : tc.first_child();
  if (!p || p.next_sibling() || n_.Classify(p) != Kind::kP) return pugi::xml_node();
  if (tcpr && tcpr != tc.first_child()) return pugi::xml_node();
  for (pugi::xml_node c = p.first_child(); c; c = c.next_sibling()) {
    if (n_.Classify(c) != Kind::kPPr) return pugi::xml_node();
  }
  return p;
}

void StoryEditor::MoveMarkers(pugi::xml_node from_subtree, pugi::xml_node into) {
  std::vector<pugi::xml_node> markers;
  for (pugi::xml_node x = from_subtree; x; x = NextWithin(x, from_subtree)) {
    if (x != from_subtree && n_.Classify(x) == Kind::kMarker) markers.push_back(x);
  }
  for (pugi::xml_node m : markers) into.append_move(m);
}

pugi::xml_node StoryEditor::ClearCell(pugi::xml_node tc) {
  pugi::xml_node tcpr = tc.child(q_.tcPr.c_str());
  touched_.clear();
  gone_comments_.clear();
  checked_ = Checked{};
  if (pugi::xml_node p = EmptyCellParagraph(tc, tcpr)) {
    s_.Touch();
    return p;
  }
  s_.FrameChanged();
  for (pugi::xml_node c = tc.first_child(); c; c = c.next_sibling()) {
    if (c != tcpr) ScanGone(c, false);
  }
  Finish(false);

  pugi::xml_node para;
  for (pugi::xml_node x = tc.first_child(); x && !para; x = NextWithin(x, tc)) {
    Kind k = n_.Classify(x);
    if (k == Kind::kP) para = x;
    if (k == Kind::kTbl) break;  // a paragraph after a nested table is not the first
  }
  if (para && para.parent() != tc) {
    if (tcpr) {
      tc.insert_move_after(para, tcpr);
    } else {
      tc.prepend_move(para);
    }
  }
  if (!para)
    para = tcpr ? tc.insert_child_after(q_.p.c_str(), tcpr) : tc.prepend_child(q_.p.c_str());
  for (pugi::xml_node c = para.first_child(); c;) {
    pugi::xml_node next = c.next_sibling();
    SweepInline(c, true);
    c = next;
  }
  for (pugi::xml_node c = tc.first_child(); c;) {
    pugi::xml_node next = c.next_sibling();
    if (c != tcpr && c != para) {
      ScanGone(c, true);
      MoveMarkers(c, para);
      s_.Remove(c);
    }
    c = next;
  }
  Finish(true);
  s_.Touch();
  return para;
}

}  // namespace corvane::word
