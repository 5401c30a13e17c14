#include "platform/word/story_edit.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "platform/word/positions.h"
#include "platform/word/story_walk.h"
#include "platform/word/word_errors.h"

namespace corvane::word {

namespace {

constexpr const char kPlaceholder[] = "corvane-point";

[[noreturn]] void BadRange(const char* why) { ThrowWordError(kErrBadRange, why); }

bool IsProperty(Kind k) {
  return k == Kind::kPPr || k == Kind::kRPr || k == Kind::kSdtPr || k == Kind::kSdtEndPr ||
         k == Kind::kSmartTagPr || k == Kind::kCustomXmlPr;
}

bool IsInlineWrapper(Kind k) {
  switch (k) {
    case Kind::kHyperlink:
    case Kind::kSmartTag:
    case Kind::kCustomXml:
    case Kind::kIns:
    case Kind::kMoveTo:
    case Kind::kDir:
    case Kind::kBdo:
    case Kind::kSdt:
    case Kind::kSdtContent:
    case Kind::kFldSimple: return true;
    default: return false;
  }
}

bool ShowsText(Kind k) {
  switch (k) {
    case Kind::kT:
    case Kind::kTab:
    case Kind::kPtab:
    case Kind::kBr:
    case Kind::kCr:
    case Kind::kSym:
    case Kind::kNoBreakHyphen:
    case Kind::kSoftHyphen: return true;
    default: return false;
  }
}

void SetTextNode(pugi::xml_node t, const std::string& value, bool always_preserve) {
  t.text().set(value.c_str());
  bool edge_blank = !value.empty() && (value.front() == ' ' || value.back() == ' ');
  if ((always_preserve || edge_blank || value.find("  ") != std::string::npos) &&
      !t.attribute("xml:space")) {
    t.append_attribute("xml:space") = "preserve";
  }
}

void RemoveChildren(const Names& names, pugi::xml_node n, std::initializer_list<const char*> locals) {
  if (!n) return;
  for (const char* local : locals) {
    std::string name = names.WName(local);
    while (pugi::xml_node c = n.child(name.c_str())) n.remove_child(c);
  }
}

// Decodes one UTF-8 sequence at s[*i] and advances; -1 for a malformed one (one
// byte skipped).
int32_t DecodeUtf8(std::string_view s, size_t* i) {
  unsigned char b = static_cast<unsigned char>(s[*i]);
  int len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 0 || *i + len > s.size()) {
    ++*i;
    return -1;
  }
  int32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k < len; ++k) {
    unsigned char cb = static_cast<unsigned char>(s[*i + k]);
    if ((cb & 0xC0) != 0x80) {
      ++*i;
      return -1;
    }
    c = (c << 6) | (cb & 0x3F);
  }
  static const int32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kMin[len] || c > 0x10FFFF) {
    ++*i;
    return -1;
  }
  *i += static_cast<size_t>(len);
  return c;
}

// What XML 1.0 can hold, of what is left once the controls we translate are gone.
bool XmlCanHold(int32_t c) {
  if (c < 0x20) return false;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  return c != 0xFFFE && c != 0xFFFF;
}

}  // namespace

StoryEditor::StoryEditor(Story& story) : s_(story), n_(story.names_), q_(story.q_) {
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
  pugi::xml_node parent = at.parent;
  pugi::xml_node ph = at.next ? parent.insert_child_before(pugi::node_element, at.next)
                              : parent.append_child(pugi::node_element);
  ph.set_name(kPlaceholder);
  return ph;
}

void StoryEditor::Unplace(pugi::xml_node placeholder) {
  if (placeholder) placeholder.parent().remove_child(placeholder);
}

void StoryEditor::CheckRemovable(pugi::xml_node from, pugi::xml_node to) {
  touched_.clear();
  Sweep(from, to, false);
  Finish(false);
}

void StoryEditor::RemoveBetween(pugi::xml_node from, pugi::xml_node to) {
  touched_.clear();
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
          BadRange("The range ends inside a table, cell or content control that it does not cover "
                   "whole");
        }
        joined = block;
        parent = block;
        cur = block.first_child();
        continue;
      }
      if (pk == Kind::kFldSimple) BadRange("The range covers part of a field");
      if (!IsInlineWrapper(pk) && pk != Kind::kSdtContent) BadRange("The range is not one stretch of text");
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
  s_.Remove(joined);
}

void StoryEditor::SweepInline(pugi::xml_node n, bool apply) {
  Kind k = n_.Classify(n);
  if (k == Kind::kMarker || IsProperty(k)) return;
  if (n.type() == pugi::node_element && n.name() == std::string_view(kPlaceholder)) return;
  if (IsInlineWrapper(k)) {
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
      case Kind::kTbl:
        if (apply) {
          s_.table_recs_.erase(x.internal_object());
          s_.tables_scanned_ = false;
        }
        break;
      default: break;
    }
  }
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
  if (!para) para = tcpr ? tc.insert_child_after(q_.p.c_str(), tcpr) : tc.prepend_child(q_.p.c_str());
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

void StoryEditor::SplitParagraphAt(pugi::xml_node at) {
  pugi::xml_node p = ParagraphOf(at);
  std::vector<pugi::xml_node> chain;  // wrappers around `at`, innermost first
  for (pugi::xml_node x = at.parent(); x != p; x = x.parent()) chain.push_back(x);
  pugi::xml_node p2 = p.parent().insert_child_after(q_.p.c_str(), p);
  if (pugi::xml_node ppr = p.child(q_.pPr.c_str())) {
    p2.append_copy(ppr);
    // A section ends with its last paragraph: the later half.
    if (pugi::xml_node sect = ppr.child(q_.sectPr.c_str())) ppr.remove_child(sect);
  }
  std::vector<pugi::xml_node> clones(chain.size());
  pugi::xml_node dest = p2;
  for (size_t i = chain.size(); i-- > 0;) {
    pugi::xml_node src = chain[i];
    pugi::xml_node clone = dest.append_child(src.name());
    for (pugi::xml_attribute a : src.attributes()) clone.append_attribute(a.name()) = a.value();
    for (pugi::xml_node c = src.first_child(); c; c = c.next_sibling()) {
      Kind k = n_.Classify(c);
      if (k != Kind::kSdtPr && k != Kind::kSmartTagPr && k != Kind::kCustomXmlPr) continue;
      pugi::xml_node copy = clone.append_copy(c);
      if (k == Kind::kSdtPr) RemoveChildren(n_, copy, {"id"});
    }
    clones[i] = clone;
    dest = clone;
  }
  pugi::xml_node into = chain.empty() ? p2 : clones[0];
  for (pugi::xml_node x = at; x;) {
    pugi::xml_node next = x.next_sibling();
    into.append_move(x);
    x = next;
  }
  for (size_t i = 0; i < chain.size(); ++i) {
    pugi::xml_node outer = i + 1 < chain.size() ? clones[i + 1] : p2;
    for (pugi::xml_node x = chain[i].next_sibling(); x;) {
      pugi::xml_node next = x.next_sibling();
      outer.append_move(x);
      x = next;
    }
  }
  s_.Touch();
}

StoryEditor::Written StoryEditor::WriteText(pugi::xml_node at, std::string_view text,
                                            pugi::xml_node rpr, bool code) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' || (i + 1 < text.size() && text[i + 1] == '\n')) continue;
    for (pugi::xml_node x = at.parent(); x; x = x.parent()) {
      Kind k = n_.Classify(x);
      if (k == Kind::kP) break;
      if (k == Kind::kFldSimple) BadRange("A paragraph break cannot be written inside a simple field");
    }
    break;
  }
  Written w;
  pugi::xml_node run;
  std::string buf;
  auto new_run = [&](bool formatted) {
    run = at.parent().insert_child_before(q_.r.c_str(), at);
    if (formatted && rpr) run.append_copy(rpr);
    if (!w.first) w.first = run;
    w.last = run;
  };
  auto flush = [&] {
    if (buf.empty()) return;
    if (!run) new_run(true);
    SetTextNode(run.append_child(code ? q_.instrText.c_str() : q_.t.c_str()), buf, code);
    w.positions += Utf16Length(buf);
    buf.clear();
  };
  auto special = [&](const std::string& name) {
    flush();
    if (!run) new_run(true);
    run.append_child(name.c_str());
    ++w.positions;
  };
  bool ended_with_paragraph = false;
  for (size_t i = 0; i < text.size();) {
    size_t at_byte = i;
    int32_t c = DecodeUtf8(text, &i);
    ended_with_paragraph = false;
    if (c == '\r' && i < text.size() && text[i] == '\n') {
      ++i;
      special(q_.br);
    } else if (c == '\r') {
      flush();
      // An empty run marks where the written text starts, before the break.
      if (!w.first) new_run(false);
      run = pugi::xml_node();
      SplitParagraphAt(at);
      ++w.positions;
      ended_with_paragraph = true;
    } else if (c == '\n' || c == '\v') {
      special(q_.br);
    } else if (c == '\t') {
      special(q_.tab);
    } else if (c >= 0 && XmlCanHold(c)) {
      buf.append(text.substr(at_byte, i - at_byte));
    }
  }
  flush();
  if (ended_with_paragraph) new_run(false);  // marks where it ends, after the break
  if (w.first) s_.Touch();
  return w;
}

std::shared_ptr<FieldRec> StoryEditor::WriteField(pugi::xml_node at, const std::string& name,
                                                  pugi::xml_node rpr) {
  auto run = [&](const std::string& child) {
    pugi::xml_node r = at.parent().insert_child_before(q_.r.c_str(), at);
    if (rpr) r.append_copy(rpr);
    return r.append_child(child.c_str());
  };
  auto f = std::make_shared<FieldRec>();
  f->begin = run(q_.fldChar);
  f->begin.append_attribute(q_.fldCharType.c_str()) = "begin";
  f->code = " MERGEFIELD " + name + " ";
  SetTextNode(run(q_.instrText), f->code, true);
  f->sep = run(q_.fldChar);
  f->sep.append_attribute(q_.fldCharType.c_str()) = "separate";
  pugi::xml_node result = run(q_.t);
  SetTextNode(result, "\xC2\xAB" + name + "\xC2\xBB", false);
  // The placeholder is not checked for spelling, as Word writes it.
  pugi::xml_node result_rpr = result.parent().child(q_.rPr.c_str());
  if (!result_rpr) result_rpr = result.parent().prepend_child(q_.rPr.c_str());
  if (!result_rpr.child(q_.noProof.c_str())) {
    static const char* const kAfterNoProof[] = {
        "snapToGrid", "vanish", "webHidden", "color",  "spacing", "w",     "kern",
        "position",   "sz",     "szCs",      "highlight", "u",    "effect", "bdr",
        "shd",        "fitText", "vertAlign", "rtl",   "cs",      "em",    "lang",
        "eastAsianLayout", "specVanish", "oMath", "rPrChange"};
    pugi::xml_node before;
    for (pugi::xml_node c = result_rpr.first_child(); c && !before; c = c.next_sibling()) {
      for (const char* local : kAfterNoProof) {
        if (n_.WName(local) == c.name()) {
          before = c;
          break;
        }
      }
    }
    if (before) {
      result_rpr.insert_child_before(q_.noProof.c_str(), before);
    } else {
      result_rpr.append_child(q_.noProof.c_str());
    }
  }
  f->end = run(q_.fldChar);
  f->end.append_attribute(q_.fldCharType.c_str()) = "end";
  f->serial = s_.next_serial_++;
  s_.RegisterField(f);
  const auto& members = s_.collection_.members();
  auto pos = std::partition_point(members.begin(), members.end(),
                                  [&](const std::shared_ptr<FieldRec>& m) {
                                    return s_.DocOrderLess(m->first_mark(), f->begin);
                                  });
  s_.collection_.InsertAt(static_cast<size_t>(pos - members.begin()), f);
  s_.Touch();
  return f;
}

pugi::xml_node StoryEditor::Scratch(pugi::xml_node copy_of) {
  if (!copy_of) return pugi::xml_node();
  if (!scratch_) scratch_ = s_.Store().append_child("scratch");
  return scratch_.append_copy(copy_of);
}

pugi::xml_node StoryEditor::RunProps(pugi::xml_node run) {
  return Scratch(run.child(q_.rPr.c_str()));
}

pugi::xml_node StoryEditor::MarkProps(pugi::xml_node paragraph) {
  pugi::xml_node copy = Scratch(paragraph.child(q_.pPr.c_str()).child(q_.rPr.c_str()));
  RemoveChildren(n_, copy, {"ins", "del", "moveFrom", "moveTo", "rPrChange"});
  return copy && copy.first_child() ? copy : pugi::xml_node();
}

pugi::xml_node StoryEditor::ResultProps(const FieldRec& f) {
  auto shows_text = [&](pugi::xml_node run) {
    for (pugi::xml_node c = run.first_child(); c; c = c.next_sibling()) {
      if (ShowsText(n_.Classify(c))) return true;
    }
    return false;
  };
  pugi::xml_node source;
  if (f.is_simple()) {
    for (pugi::xml_node x = f.simple.first_child(); x && !source; x = NextWithin(x, f.simple)) {
      if (n_.Classify(x) == Kind::kR && shows_text(x)) source = x;
    }
  } else if (f.sep) {
    for (pugi::xml_node x = NextInOrder(f.sep); x && x != f.end && !source; x = NextInOrder(x)) {
      if (n_.Classify(x) == Kind::kR && shows_text(x)) source = x;
    }
  }
  if (!source && !f.is_simple()) source = f.begin.parent();
  pugi::xml_node copy = source ? RunProps(source) : pugi::xml_node();
  RemoveChildren(n_, copy, {"noProof"});
  return copy && copy.first_child() ? copy : pugi::xml_node();
}

pugi::xml_node StoryEditor::PropsAt(pugi::xml_node placeholder, bool prefer_before) {
  auto run_near = [&](pugi::xml_node x, bool forward) {
    while (x) {
      Kind k = n_.Classify(x);
      if (k == Kind::kR) return x;
      if (k != Kind::kMarker && k != Kind::kProofErr &&
          x.name() != std::string_view(kPlaceholder)) {
        break;
      }
      x = forward ? x.next_sibling() : x.previous_sibling();
    }
    return pugi::xml_node();
  };
  pugi::xml_node after = run_near(placeholder.next_sibling(), true);
  pugi::xml_node before = run_near(placeholder.previous_sibling(), false);
  if (prefer_before && before) return RunProps(before);
  if (after) return RunProps(after);
  if (before) return RunProps(before);
  pugi::xml_node p = ParagraphOf(placeholder);
  return p ? MarkProps(p) : pugi::xml_node();
}

}  // namespace corvane::word
