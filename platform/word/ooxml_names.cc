#include "platform/word/ooxml_names.h"

#include <cstring>
#include <string_view>

namespace corvane::word {

namespace {

constexpr std::string_view kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kWordStrictNs = "http://purl.oclc.org/ooxml/wordprocessingml/main";
constexpr std::string_view kMcNs = "http://schemas.openxmlformats.org/markup-compatibility/2006";
constexpr std::string_view kW14Ns = "http://schemas.microsoft.com/office/word/2010/wordml";

}  // namespace

// A switch on the first letter, then whole-name compares: this runs for every
// element the story walks over.
Kind Names::WordKind(const char* local) {
  // Lengths first: each compare is then a length test and a fixed-size compare.
  const std::string_view s(local);
  switch (local[0]) {
    case 'a':
      if (s == "altChunk") return Kind::kAltChunk;
      return Kind::kOther;
    case 'b':
      if (s == "br") return Kind::kBr;
      if (s == "bdo") return Kind::kBdo;
      if (s == "body") return Kind::kBody;
      if (s == "bookmarkEnd") return Kind::kMarker;
      if (s == "bookmarkStart") return Kind::kMarker;
      return Kind::kOther;
    case 'c':
      if (s == "cr") return Kind::kCr;
      if (s == "customXml") return Kind::kCustomXml;
      if (s == "customXmlPr") return Kind::kCustomXmlPr;
      if (s == "commentReference") return Kind::kCommentReference;
      if (s == "commentRangeEnd") return Kind::kMarker;
      if (s == "commentRangeStart") return Kind::kMarker;
      if (s == "customXmlInsRangeEnd") return Kind::kMarker;
      if (s == "customXmlDelRangeEnd") return Kind::kMarker;
      if (s == "customXmlInsRangeStart") return Kind::kMarker;
      if (s == "customXmlDelRangeStart") return Kind::kMarker;
      if (s == "customXmlMoveToRangeEnd") return Kind::kMarker;
      if (s == "customXmlMoveFromRangeEnd") return Kind::kMarker;
      if (s == "customXmlMoveToRangeStart") return Kind::kMarker;
      if (s == "customXmlMoveFromRangeStart") return Kind::kMarker;
      return Kind::kOther;
    case 'd':
      if (s == "dir") return Kind::kDir;
      if (s == "del") return Kind::kDel;
      if (s == "delText") return Kind::kDelText;
      if (s == "drawing") return Kind::kDrawing;
      if (s == "delInstrText") return Kind::kDelInstrText;
      return Kind::kOther;
    case 'e':
      if (s == "endnoteReference") return Kind::kEndnoteRef;
      return Kind::kOther;
    case 'f':
      if (s == "fldChar") return Kind::kFldChar;
      if (s == "fldSimple") return Kind::kFldSimple;
      if (s == "footnoteReference") return Kind::kFootnoteRef;
      return Kind::kOther;
    case 'g':
      if (s == "gridCol") return Kind::kGridCol;
      return Kind::kOther;
    case 'h':
      if (s == "hyperlink") return Kind::kHyperlink;
      return Kind::kOther;
    case 'i':
      if (s == "id") return Kind::kId;
      if (s == "ins") return Kind::kIns;
      if (s == "instrText") return Kind::kInstrText;
      return Kind::kOther;
    case 'm':
      if (s == "moveTo") return Kind::kMoveTo;
      if (s == "moveFrom") return Kind::kMoveFrom;
      if (s == "moveToRangeEnd") return Kind::kMarker;
      if (s == "moveFromRangeEnd") return Kind::kMarker;
      if (s == "moveToRangeStart") return Kind::kMarker;
      if (s == "moveFromRangeStart") return Kind::kMarker;
      return Kind::kOther;
    case 'n':
      if (s == "noProof") return Kind::kNoProof;
      if (s == "noBreakHyphen") return Kind::kNoBreakHyphen;
      return Kind::kOther;
    case 'o':
      if (s == "object") return Kind::kObject;
      return Kind::kOther;
    case 'p':
      if (s == "p") return Kind::kP;
      if (s == "pPr") return Kind::kPPr;
      if (s == "ptab") return Kind::kPtab;
      if (s == "pict") return Kind::kPict;
      if (s == "permEnd") return Kind::kMarker;
      if (s == "proofErr") return Kind::kProofErr;
      if (s == "permStart") return Kind::kMarker;
      return Kind::kOther;
    case 'r':
      if (s == "r") return Kind::kR;
      if (s == "rPr") return Kind::kRPr;
      return Kind::kOther;
    case 's':
      if (s == "sdt") return Kind::kSdt;
      if (s == "sym") return Kind::kSym;
      if (s == "sdtPr") return Kind::kSdtPr;
      if (s == "sectPr") return Kind::kSectPr;
      if (s == "smartTag") return Kind::kSmartTag;
      if (s == "sdtEndPr") return Kind::kSdtEndPr;
      if (s == "sdtContent") return Kind::kSdtContent;
      if (s == "smartTagPr") return Kind::kSmartTagPr;
      if (s == "softHyphen") return Kind::kSoftHyphen;
      return Kind::kOther;
    case 't':
      if (s == "t") return Kind::kT;
      if (s == "tr") return Kind::kTr;
      if (s == "tc") return Kind::kTc;
      if (s == "tbl") return Kind::kTbl;
      if (s == "tab") return Kind::kTab;
      if (s == "trPr") return Kind::kTrPr;
      if (s == "tcPr") return Kind::kTcPr;
      if (s == "tblPr") return Kind::kTblPr;
      if (s == "tblGrid") return Kind::kTblGrid;
      if (s == "tblPrEx") return Kind::kTblPrEx;
      if (s == "txbxContent") return Kind::kTxbxContent;
      return Kind::kOther;
    case 'v':
      if (s == "vMerge") return Kind::kVMerge;
      return Kind::kOther;
    default:
      return Kind::kOther;
  }
}

namespace {

// Matches `prefix:local` (or bare `local` for an empty prefix) and gives `local`.
bool StripPrefix(const char* name, const std::string& prefix, const char** local) {
  if (prefix.empty()) {
    if (std::strchr(name, ':') != nullptr) return false;
    *local = name;
    return true;
  }
  size_t n = prefix.size();
  if (std::strncmp(name, prefix.data(), n) != 0 || name[n] != ':') return false;
  *local = name + n + 1;
  return true;
}

}  // namespace

Names::Names(pugi::xml_node root) {
  bool w_found = false;
  for (pugi::xml_attribute a : root.attributes()) {
    std::string_view name = a.name();
    std::string_view value = a.value();
    std::string prefix;
    if (name == "xmlns") {
      prefix = "";
    } else if (name.substr(0, 6) == "xmlns:") {
      prefix = std::string(name.substr(6));
    } else {
      continue;
    }
    if (value == kWordNs || (value == kWordStrictNs && !w_found)) {
      w_prefix_ = prefix;
      w_found = true;
    } else if (value == kMcNs) {
      mc_prefix_ = prefix;
    } else if (value == kW14Ns && !prefix.empty()) {
      para_id_ = prefix + ":paraId";
      text_id_ = prefix + ":textId";
    }
  }
  w_is_w_ = w_prefix_ == "w";
}

std::string Names::Qualify(const std::string& prefix, const char* local) {
  return prefix.empty() ? std::string(local) : prefix + ":" + local;
}

Kind Names::ClassifyOther(const char* qualified_name) const {
  const char* local = nullptr;
  if (StripPrefix(qualified_name, w_prefix_, &local)) return WordKind(local);
  if (StripPrefix(qualified_name, mc_prefix_, &local)) {
    if (std::strcmp(local, "AlternateContent") == 0) return Kind::kAlternateContent;
    if (std::strcmp(local, "Choice") == 0) return Kind::kChoice;
    if (std::strcmp(local, "Fallback") == 0) return Kind::kFallback;
  }
  return Kind::kOther;
}

QNames::QNames(const Names& n)
    : p(n.WName("p")),
      pPr(n.WName("pPr")),
      r(n.WName("r")),
      rPr(n.WName("rPr")),
      t(n.WName("t")),
      instrText(n.WName("instrText")),
      tab(n.WName("tab")),
      br(n.WName("br")),
      fldChar(n.WName("fldChar")),
      fldCharType(n.WName("fldCharType")),
      instr(n.WName("instr")),
      noProof(n.WName("noProof")),
      space_attr("xml:space"),
      tc(n.WName("tc")),
      tcPr(n.WName("tcPr")),
      tr(n.WName("tr")),
      vMerge(n.WName("vMerge")),
      id(n.WName("id")),
      sectPr(n.WName("sectPr")) {}

}  // namespace corvane::word
