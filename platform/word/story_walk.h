// The one walk over the main story that the field scan and the position index
// share, so that both agree on what is in the story. Internal to platform/word.
//
// The visitor V receives, in document order:
//   ParaBegin(p) ParaEnd(p), TableBegin/End(tbl), RowBegin/End(tr), CellBegin/End(tc),
//   RunBegin/End(r), ContainerBegin/End(n) for inline wrappers,
//   SimpleBegin/End(fldSimple), Leaf(n, kind) for each run child that is story
//   content (text, instruction text, special characters, field marks, objects).
#ifndef CORVANE_PLATFORM_WORD_STORY_WALK_H_
#define CORVANE_PLATFORM_WORD_STORY_WALK_H_

#include <pugixml.hpp>

#include "platform/word/ooxml_names.h"

namespace corvane::word {

// The w:sdtContent of a w:sdt, or the first mc:Choice of an mc:AlternateContent.
inline pugi::xml_node ContentOf(const Names& names, pugi::xml_node n, Kind wanted) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
    if (names.Classify(c) == wanted) return c;
  }
  return pugi::xml_node();
}

// Inline elements that only wrap runs: hyperlinks, smart tags, custom XML, tracked
// insertions and moves, text-direction overrides. The walk and the story's edits
// both go through them to the runs inside; they hold no story content of their
// own.
inline bool IsInlineWrapper(Kind k) {
  switch (k) {
    case Kind::kHyperlink:
    case Kind::kSmartTag:
    case Kind::kCustomXml:
    case Kind::kIns:
    case Kind::kMoveTo:
    case Kind::kDir:
    case Kind::kBdo:
      return true;
    default:
      return false;
  }
}

// Every inline element the walk goes into: the wrappers above, a content control
// and its content, a simple field.
inline bool IsInlineContainer(Kind k) {
  return IsInlineWrapper(k) || k == Kind::kSdt || k == Kind::kSdtContent || k == Kind::kFldSimple;
}

// The next node after n in document order, n's own children included.
inline pugi::xml_node NextInOrder(pugi::xml_node n) {
  if (pugi::xml_node c = n.first_child()) return c;
  for (; n; n = n.parent()) {
    if (pugi::xml_node s = n.next_sibling()) return s;
  }
  return pugi::xml_node();
}

// The next node after n in document order within `root`'s subtree, or empty.
inline pugi::xml_node NextWithin(pugi::xml_node n, pugi::xml_node root) {
  if (pugi::xml_node c = n.first_child()) return c;
  for (; n && n != root; n = n.parent()) {
    if (pugi::xml_node s = n.next_sibling()) return s;
  }
  return pugi::xml_node();
}

template <class V>
class StoryWalker {
 public:
  StoryWalker(const Names& names, V& visitor) : n_(names), v_(visitor) {}

  void Blocks(pugi::xml_node parent) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
      switch (n_.Classify(c)) {
        case Kind::kP:
          Paragraph(c);
          break;
        case Kind::kTbl:
          Table(c);
          break;
        case Kind::kSdt:
          Blocks(ContentOf(n_, c, Kind::kSdtContent));
          break;
        case Kind::kCustomXml:
        case Kind::kIns:
        case Kind::kMoveTo:
          Blocks(c);
          break;
        case Kind::kAlternateContent:
          Blocks(ContentOf(n_, c, Kind::kChoice));
          break;
        default:
          break;
      }
    }
  }

  void Table(pugi::xml_node tbl) {
    v_.TableBegin(tbl);
    Rows(tbl);
    v_.TableEnd(tbl);
  }

  void Paragraph(pugi::xml_node p) {
    v_.ParaBegin(p);
    Inline(p);
    v_.ParaEnd(p);
  }

 private:
  void Rows(pugi::xml_node parent) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
      switch (n_.Classify(c)) {
        case Kind::kTr:
          v_.RowBegin(c);
          Cells(c);
          v_.RowEnd(c);
          break;
        case Kind::kSdt:
          Rows(ContentOf(n_, c, Kind::kSdtContent));
          break;
        case Kind::kCustomXml:
          Rows(c);
          break;
        default:
          break;
      }
    }
  }

  void Cells(pugi::xml_node parent) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
      switch (n_.Classify(c)) {
        case Kind::kTc:
          v_.CellBegin(c);
          Blocks(c);
          v_.CellEnd(c);
          break;
        case Kind::kSdt:
          Cells(ContentOf(n_, c, Kind::kSdtContent));
          break;
        case Kind::kCustomXml:
          Cells(c);
          break;
        default:
          break;
      }
    }
  }

  void Inline(pugi::xml_node parent) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
      Kind k = n_.Classify(c);
      if (IsInlineWrapper(k)) {
        v_.ContainerBegin(c);
        Inline(c);
        v_.ContainerEnd(c);
        continue;
      }
      switch (k) {
        case Kind::kR:
          Run(c);
          break;
        case Kind::kSdt: {
          v_.ContainerBegin(c);
          pugi::xml_node content = ContentOf(n_, c, Kind::kSdtContent);
          v_.ContainerBegin(content);
          Inline(content);
          v_.ContainerEnd(content);
          v_.ContainerEnd(c);
          break;
        }
        case Kind::kFldSimple:
          v_.SimpleBegin(c);
          Inline(c);
          v_.SimpleEnd(c);
          break;
        case Kind::kAlternateContent:
          Inline(ContentOf(n_, c, Kind::kChoice));
          break;
        default:
          break;
      }
    }
  }

  void Run(pugi::xml_node r) {
    v_.RunBegin(r);
    RunContent(r);
    v_.RunEnd(r);
  }

  void RunContent(pugi::xml_node parent) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
      Kind k = n_.Classify(c);
      switch (k) {
        case Kind::kT:
        case Kind::kInstrText:
        case Kind::kTab:
        case Kind::kPtab:
        case Kind::kBr:
        case Kind::kCr:
        case Kind::kNoBreakHyphen:
        case Kind::kSoftHyphen:
        case Kind::kSym:
        case Kind::kFldChar:
        case Kind::kDrawing:
        case Kind::kPict:
        case Kind::kObject:
        case Kind::kFootnoteRef:
        case Kind::kEndnoteRef:
          v_.Leaf(c, k);
          break;
        case Kind::kAlternateContent:
          RunContent(ContentOf(n_, c, Kind::kChoice));
          break;
        default:
          break;
      }
    }
  }

  const Names& n_;
  V& v_;
};

// A visitor with every hook empty, to derive from.
struct NullVisitor {
  void ParaBegin(pugi::xml_node) {}
  void ParaEnd(pugi::xml_node) {}
  void TableBegin(pugi::xml_node) {}
  void TableEnd(pugi::xml_node) {}
  void RowBegin(pugi::xml_node) {}
  void RowEnd(pugi::xml_node) {}
  void CellBegin(pugi::xml_node) {}
  void CellEnd(pugi::xml_node) {}
  void RunBegin(pugi::xml_node) {}
  void RunEnd(pugi::xml_node) {}
  void ContainerBegin(pugi::xml_node) {}
  void ContainerEnd(pugi::xml_node) {}
  void SimpleBegin(pugi::xml_node) {}
  void SimpleEnd(pugi::xml_node) {}
  void Leaf(pugi::xml_node, Kind) {}
};

}  // namespace corvane::word

#endif  // CORVANE_PLATFORM_WORD_STORY_WALK_H_
