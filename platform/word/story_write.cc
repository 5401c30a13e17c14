// Writing into the story: text and fields before a placeholder, paragraph
// splits, and the formatting written text takes.
#include <algorithm>
#include <string>

#include "platform/automation/utf8.h"
#include "platform/word/positions.h"
#include "platform/word/story_edit.h"
#include "platform/word/story_walk.h"
#include "platform/word/word_errors.h"

namespace corvane::word {

namespace {

// Throws a word error with the bad-range code and the given message; being noreturn, callers need
// no code after the call.
[[noreturn]] void BadRange(const char* why) { ThrowWordError(kErrBadRange, why); }

// The character at s[*i], advancing past it; -1 for a broken sequence, of which
// one byte is passed over.
int32_t NextChar(std::string_view s, size_t* i) {
  // DecodeUtf8 returns how many bytes it used, or 0 when the bytes at *i do not form a character.
  // For the two bytes of U+00E9 it returns 2 and sets c to 0xE9, so *i moves forward by 2.
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  uint32_t c = 0;
  size_t n = DecodeUtf8(p + *i, p + s.size(), &c);
  // On a broken sequence, moving forward by one byte lets the caller's loop make progress and try
  // to decode again at the next byte.
  if (n == 0) {
    ++*i;
    return -1;
  }
  *i += n;
  return static_cast<int32_t>(c);
}

// What XML 1.0 can hold, of what is left once the controls we translate are gone.
bool XmlCanHold(int32_t c) {
  // Below 0x20 covers tab, LF and CR too: WriteText handles those before it calls this, and
  // IsPlainText rejects them.
  if (c < 0x20) return false;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  return c != 0xFFFE && c != 0xFFFF;
}

}  // namespace

// An empty string is not plain text. A tab, line break or broken byte sequence makes the whole
// string non-plain, so "a\tb" gives false.
bool IsPlainText(std::string_view text) {
  if (text.empty()) return false;
  for (size_t i = 0; i < text.size();) {
    // Printable ASCII is one byte each and can always be held, so it skips decoding.
    if (static_cast<unsigned char>(text[i]) >= 0x20 && static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    int32_t c = NextChar(text, &i);
    if (c < 0 || !XmlCanHold(c)) return false;
  }
  return true;
}

// Moves `at`, and everything after it at each wrapper level, into a new paragraph placed just
// after the one holding it. Each inline wrapper between `at` and the paragraph is rebuilt in the
// new paragraph as an empty clone that keeps the wrapper's attributes and property children.
// Example: p > hyperlink > r(at): the new hyperlink in p2 receives `at` and the runs after it, and
// what followed the hyperlink in p moves to p2.
void StoryEditor::SplitParagraphAt(pugi::xml_node at) {
  s_.FrameChanged();
  pugi::xml_node p = ParagraphOf(at);
  std::vector<pugi::xml_node> chain;  // wrappers around `at`, innermost first
  for (pugi::xml_node x = at.parent(); x != p; x = x.parent()) chain.push_back(x);
  // The new paragraph starts empty, and only the copied pPr and the cloned wrappers go in before
  // content is moved.
  pugi::xml_node p2 = p.parent().insert_child_after(q_.p.c_str(), p);
  if (pugi::xml_node ppr = p.child(q_.pPr.c_str())) {
    p2.append_copy(ppr);
    // A section ends with its last paragraph: the later half.
    if (pugi::xml_node sect = ppr.child(q_.sectPr.c_str())) ppr.remove_child(sect);
  }
  // The clones are built outermost first (i counts down), each nested in the one before it.
  // clones[i] mirrors chain[i], so clones[0] is the innermost.
  std::vector<pugi::xml_node> clones(chain.size());
  pugi::xml_node dest = p2;
  for (size_t i = chain.size(); i-- > 0;) {
    pugi::xml_node src = chain[i];
    pugi::xml_node clone = dest.append_child(src.name());
    for (pugi::xml_attribute a : src.attributes()) clone.append_attribute(a.name()) = a.value();
    // Each half of a tracked insertion or move is a revision of its own.
    Kind kind = n_.Classify(src);
    if (kind == Kind::kIns || kind == Kind::kMoveTo) {
      if (pugi::xml_attribute id = clone.attribute(q_.id.c_str())) {
        id.set_value(s_.NewAnnotationId().c_str());
      }
    }
    // Only property children are copied. Content stays where it is unless the loops below move it.
    for (pugi::xml_node c = src.first_child(); c; c = c.next_sibling()) {
      Kind k = n_.Classify(c);
      if (k != Kind::kSdtPr && k != Kind::kSmartTagPr && k != Kind::kCustomXmlPr) continue;
      pugi::xml_node copy = clone.append_copy(c);
      // The copied content-control properties lose their id, so the two halves do not share one.
      if (k == Kind::kSdtPr) RemoveChildren(n_, copy, {"id"});
    }
    clones[i] = clone;
    dest = clone;
  }
  pugi::xml_node into = chain.empty() ? p2 : clones[0];
  // `next` is read before the move because append_move reparents x, and its next_sibling would
  // then be in the new parent.
  for (pugi::xml_node x = at; x;) {
    pugi::xml_node next = x.next_sibling();
    into.append_move(x);
    x = next;
  }
  // At level i, whatever followed the original wrapper chain[i] goes into the clone one level out,
  // or into p2 once past the outermost wrapper.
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

// The first loop finds the first lone CR, meaning a CR not followed by LF, which will split the
// paragraph. It rejects the write before anything is changed if `at` lies inside a simple field.
// One check is enough because every break splits at the same place.
StoryEditor::Written StoryEditor::WriteText(pugi::xml_node at, std::string_view text,
                                            pugi::xml_node rpr, bool code) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' || (i + 1 < text.size() && text[i + 1] == '\n')) continue;
    for (pugi::xml_node x = at.parent(); x; x = x.parent()) {
      Kind k = n_.Classify(x);
      if (k == Kind::kP) break;
      if (k == Kind::kFldSimple)
        BadRange("A paragraph break cannot be written inside a simple field");
    }
    break;
  }
  Written w;
  pugi::xml_node run;
  std::string buf;
  // Each run is inserted just before `at`, so runs come out in the order they are written. Only
  // text runs and special runs take the copied rPr. The empty marker runs do not.
  auto new_run = [&](bool formatted) {
    run = s_.NewElement(Story::kProtoR, at.parent(), at);
    if (formatted && rpr) run.append_copy(rpr);
    if (!w.first) w.first = run;
    w.last = run;
  };
  // Positions count UTF-16 units: writing "a" followed by an emoji adds 3 (1 + a surrogate pair).
  auto flush = [&] {
    if (buf.empty()) return;
    if (!run) new_run(true);
    SetTextNode(
        s_.NewElement(code ? Story::kProtoInstrText : Story::kProtoT, run, pugi::xml_node()), buf,
        code);
    w.positions += Utf16Length(buf);
    buf.clear();
  };
  // A tab or break counts as one position and goes in the current run, after any text flushed into
  // it.
  auto special = [&](const std::string& name) {
    flush();
    if (!run) new_run(true);
    run.append_child(name.c_str());
    ++w.positions;
  };
  // This is reset for every character, so it is true only when the text's last character was a
  // lone CR.
  bool ended_with_paragraph = false;
  for (size_t i = 0; i < text.size();) {
    size_t at_byte = i;
    int32_t c = NextChar(text, &i);
    ended_with_paragraph = false;
    // CRLF is treated as a line break, not a paragraph break, and counts as one position.
    if (c == '\r' && i < text.size() && text[i] == '\n') {
      ++i;
      special(q_.br);
    } else if (c == '\r') {
      flush();
      // An empty run marks where the written text starts, before the break.
      if (!w.first) new_run(false);
      // Clearing the run makes text after the break start a new run before `at`, which by then
      // sits in the new paragraph.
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
  // Text that writes nothing, such as an empty string, returns an empty Written and marks nothing
  // changed.
  if (w.first) s_.Touch();
  return w;
}

// Writes a complex MERGEFIELD before `at`: begin mark, code, separator, a result showing the name,
// and end mark. Each part goes in its own run. Because each run is inserted before `at`, the order
// of the calls below is the document order.
void StoryEditor::WriteFieldRuns(pugi::xml_node at, const std::string& name, pugi::xml_node rpr,
                                 FieldRec& field) {
  FieldRec* f = &field;
  auto run = [&](Story::Proto child) {
    pugi::xml_node r = s_.NewElement(Story::kProtoR, at.parent(), at);
    if (rpr) r.append_copy(rpr);
    return s_.NewElement(child, r, pugi::xml_node());
  };
  // A mark or code run kept from a replaced field when there is one.
  auto piece = [&](SpareRun kind, Story::Proto child) {
    // A reused run gets rpr at the front, ahead of its content. last_child is the mark or text the
    // run already holds.
    if (pugi::xml_node r = s_.TakeFieldRun(kind, at.parent(), at)) {
      if (rpr) r.prepend_copy(rpr);
      return r.last_child();
    }
    return run(child);
  };
  f->begin = piece(kSpareBegin, Story::kProtoFldBegin);
  f->code = " MERGEFIELD " + name + " ";
  SetTextNode(piece(kSpareCode, Story::kProtoInstrText), f->code, true);
  f->sep = piece(kSpareSeparate, Story::kProtoFldSeparate);
  pugi::xml_node result = run(Story::kProtoT);
  SetTextNode(result, "\xC2\xAB" + name + "\xC2\xBB", false);
  // The placeholder is not checked for spelling, as Word writes it.
  pugi::xml_node result_rpr = result.parent().child(q_.rPr.c_str());
  // The properties are taken from the result run itself, then from a kept spare, and otherwise a
  // new rPr is made as the run's first child.
  if (!result_rpr) result_rpr = s_.TakeResultProps(result.parent());
  if (!result_rpr) {
    result_rpr = s_.NewElement(Story::kProtoRPr, result.parent(), result.parent().first_child());
  }
  if (!result_rpr.child(q_.noProof.c_str())) {
    // noProof goes before the first of these local names found in the properties. With none found,
    // `before` stays empty.
    static const char* const kAfterNoProof[] = {"snapToGrid", "vanish",
                                                "webHidden",  "color",
                                                "spacing",    "w",
                                                "kern",       "position",
                                                "sz",         "szCs",
                                                "highlight",  "u",
                                                "effect",     "bdr",
                                                "shd",        "fitText",
                                                "vertAlign",  "rtl",
                                                "cs",         "em",
                                                "lang",       "eastAsianLayout",
                                                "specVanish", "oMath",
                                                "rPrChange"};
    // Compared by local name: qualifying each candidate would build a string per
    // candidate and property.
    const std::string prefix = n_.WName("");
    pugi::xml_node before;
    for (pugi::xml_node c = result_rpr.first_child(); c && !before; c = c.next_sibling()) {
      std::string_view name = c.name();
      // Elements of other prefixes are skipped, so they never decide where noProof goes.
      if (name.substr(0, prefix.size()) != prefix) continue;
      name.remove_prefix(prefix.size());
      for (const char* local : kAfterNoProof) {
        if (name == local) {
          before = c;
          break;
        }
      }
    }
    s_.NewElement(Story::kProtoNoProof, result_rpr, before);
  }
  f->end = piece(kSpareEnd, Story::kProtoFldEnd);
}

// Returns a detached copy kept under a scratch element of the store, which is created on first
// use. Later edits to the story do not change the copy. An empty input gives an empty result.
pugi::xml_node StoryEditor::Scratch(pugi::xml_node copy_of) {
  if (!copy_of) return pugi::xml_node();
  if (!scratch_) scratch_ = s_.Store().append_child("scratch");
  return scratch_.append_copy(copy_of);
}

pugi::xml_node StoryEditor::RunProps(pugi::xml_node run) {
  return Scratch(run.child(q_.rPr.c_str()));
}

// Copies the paragraph mark's run properties without revision marks. If nothing is left, it
// returns empty instead of an empty rPr.
pugi::xml_node StoryEditor::MarkProps(pugi::xml_node paragraph) {
  pugi::xml_node copy = Scratch(paragraph.child(q_.pPr.c_str()).child(q_.rPr.c_str()));
  RemoveChildren(n_, copy, {"ins", "del", "moveFrom", "moveTo", "rPrChange"});
  return copy && copy.first_child() ? copy : pugi::xml_node();
}

// For a simple field, returns the first run in its subtree that shows text. For a complex field,
// returns the first such run between the separator and the end mark. Failing that, including when
// there is no separator, it falls back to the begin mark's run.
pugi::xml_node StoryEditor::ResultRun(const FieldRec& f) const {
  auto shows_text = [&](pugi::xml_node run) {
    for (pugi::xml_node c = run.first_child(); c; c = c.next_sibling()) {
      if (ShowsText(n_.Classify(c))) return true;
    }
    return false;
  };
  if (f.is_simple()) {
    for (pugi::xml_node x = f.simple.first_child(); x; x = NextWithin(x, f.simple)) {
      if (n_.Classify(x) == Kind::kR && shows_text(x)) return x;
    }
    return pugi::xml_node();
  }
  if (f.sep) {
    // NextInOrder can leave the paragraph, so the search is bounded by the end mark.
    for (pugi::xml_node x = NextInOrder(f.sep); x && x != f.end; x = NextInOrder(x)) {
      if (n_.Classify(x) == Kind::kR && shows_text(x)) return x;
    }
  }
  return f.begin.parent();
}

pugi::xml_node StoryEditor::ResultProps(const FieldRec& f) {
  pugi::xml_node source = ResultRun(f);
  pugi::xml_node copy = source ? RunProps(source) : pugi::xml_node();
  // noProof is dropped from the copy, and a copy left empty becomes an empty node.
  RemoveChildren(n_, copy, {"noProof"});
  return copy && copy.first_child() ? copy : pugi::xml_node();
}

// Looks past markers, proofing marks and placeholders for the run on each side. With prefer_before
// false and runs on both sides, the later run's properties win. With no run on either side, the
// paragraph mark's properties are used.
pugi::xml_node StoryEditor::PropsAt(pugi::xml_node placeholder, bool prefer_before) {
  auto run_near = [&](pugi::xml_node x, bool forward) {
    while (x) {
      Kind k = n_.Classify(x);
      if (k == Kind::kR) return x;
      // Any other sibling, such as a wrapper, ends the search on that side.
      if (k != Kind::kMarker && k != Kind::kProofErr &&
          x.name() != std::string_view(kPlaceholderName)) {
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
