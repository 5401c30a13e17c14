// Element kinds of WordprocessingML as the story layer needs them. pugixml is not
// namespace-aware, so the prefixes bound to the namespaces we read are taken from
// the part's root element and every element name is classified against them.
#ifndef CORVANE_PLATFORM_WORD_OOXML_NAMES_H_
#define CORVANE_PLATFORM_WORD_OOXML_NAMES_H_

#include <cstdint>
#include <pugixml.hpp>
#include <string>

namespace corvane::word {

enum class Kind : uint8_t {
  kOther,  // anything we do not interpret (kept as it stands)
  // block level
  kBody,
  kP,
  kPPr,
  kTbl,
  kTblPr,
  kTblGrid,
  kGridCol,
  kTr,
  kTrPr,
  kTblPrEx,
  kTc,
  kTcPr,
  kVMerge,
  kSectPr,
  kAltChunk,
  // containers that are transparent to the story
  kHyperlink,
  kSmartTag,
  kCustomXml,
  kSdt,
  kSdtPr,
  kSdtEndPr,
  kSdtContent,
  kIns,
  kMoveTo,
  kDir,
  kBdo,
  kSmartTagPr,
  kCustomXmlPr,
  // content that is not in the story
  kDel,
  kMoveFrom,
  kTxbxContent,
  // runs and their content
  kR,
  kRPr,
  kT,
  kInstrText,
  kDelText,
  kDelInstrText,
  kTab,
  kPtab,
  kBr,
  kCr,
  kNoBreakHyphen,
  kSoftHyphen,
  kSym,
  kFldChar,
  kFldSimple,
  kDrawing,
  kPict,
  kObject,
  kFootnoteRef,
  kEndnoteRef,
  kCommentReference,  // a comment's anchor in the text, paired by w:id with its range
  kNoProof,
  kId,
  // zero-width range markers that must stay paired
  kMarker,
  kProofErr,
  // markup compatibility
  kAlternateContent,
  kChoice,
  kFallback,
};

// Prefixes of one part, taken from the namespace declarations on its root.
class Names {
 public:
  Names() = default;
  explicit Names(pugi::xml_node root);

  Kind Classify(const char* qualified_name) const {
    // The usual "w:" first, without the general lookup.
    if (w_is_w_ && qualified_name[0] == 'w' && qualified_name[1] == ':') {
      return WordKind(qualified_name + 2);
    }
    return ClassifyOther(qualified_name);
  }
  Kind Classify(pugi::xml_node n) const {
    return n.type() == pugi::node_element ? Classify(n.name()) : Kind::kOther;
  }
  // Kind of a WordprocessingML local name.
  static Kind WordKind(const char* local);

  // Qualified name of a WordprocessingML element or attribute, e.g. "w:r".
  std::string WName(const char* local) const { return Qualify(w_prefix_, local); }
  // "w14:paraId"-style names of the attributes that must stay unique; empty when the
  // part does not declare that namespace.
  const std::string& para_id() const { return para_id_; }
  const std::string& text_id() const { return text_id_; }

 private:
  static std::string Qualify(const std::string& prefix, const char* local);
  Kind ClassifyOther(const char* qualified_name) const;

  std::string w_prefix_ = "w";  // "" when it is the default namespace
  bool w_is_w_ = true;
  std::string mc_prefix_ = "mc";
  std::string para_id_;
  std::string text_id_;
};

// Common qualified names, prepared once per part.
struct QNames {
  explicit QNames(const Names& n);
  std::string p, pPr, r, rPr, t, instrText, tab, br, fldChar, fldCharType, instr, noProof,
      space_attr, tc, tcPr, tr, vMerge, id, sectPr;
};

}  // namespace corvane::word

#endif  // CORVANE_PLATFORM_WORD_OOXML_NAMES_H_
