#include "platform/word/ooxml_names.h"

#include <cstring>
#include <string_view>

namespace corvane::word {

namespace {

constexpr std::string_view kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kWordStrictNs = "http://purl.oclc.org/ooxml/wordprocessingml/main";
constexpr std::string_view kMcNs = "http://schemas.openxmlformats.org/markup-compatibility/2006";
constexpr std::string_view kW14Ns = "http://schemas.microsoft.com/office/word/2010/wordml";

// Kind of a WordprocessingML local name. A switch on the first letter, then
// whole-name compares: this runs for every element the story walks over.
Kind WordKind(const char* local) {
  switch (local[0]) {
    case 'a':
      if (std::strcmp(local, "altChunk") == 0) return Kind::kAltChunk;
      return Kind::kOther;
    case 'b':
      if (std::strcmp(local, "br") == 0) return Kind::kBr;
      if (std::strcmp(local, "bdo") == 0) return Kind::kBdo;
      if (std::strcmp(local, "body") == 0) return Kind::kBody;
      if (std::strcmp(local, "bookmarkEnd") == 0) return Kind::kMarker;
      if (std::strcmp(local, "bookmarkStart") == 0) return Kind::kMarker;
      return Kind::kOther;
    case 'c':
      if (std::strcmp(local, "cr") == 0) return Kind::kCr;
      if (std::strcmp(local, "customXml") == 0) return Kind::kCustomXml;
      if (std::strcmp(local, "customXmlPr") == 0) return Kind::kCustomXmlPr;
      if (std::strcmp(local, "commentRangeEnd") == 0) return Kind::kMarker;
      if (std::strcmp(local, "commentRangeStart") == 0) return Kind::kMarker;
      if (std::strcmp(local, "customXmlInsRangeEnd") == 0) return Kind::kMarker;
      if (std::strcmp(local, "customXmlDelRangeEnd") == 0) return Kind::kMarker;
      if (std::strcmp(local, "customXmlInsRangeStart") == 0) return Kind::kMarker;
      if (std::strcmp(local, "customXmlDelRangeStart") == 0) return Kind::kMarker;
      if (std::strcmp(local, "customXmlMoveToRangeEnd") == 0) return Kind::kMarker;
      if (std::strcmp(local, "customXmlMoveFromRangeEnd") == 0) return Kind::kMarker;
      if (std::strcmp(local, "customXmlMoveToRangeStart") == 0) return Kind::kMarker;
      if (std::strcmp(local, "customXmlMoveFromRangeStart") == 0) return Kind::kMarker;
      return Kind::kOther;
    case 'd':
      if (std::strcmp(local, "dir") == 0) return Kind::kDir;
      if (std::strcmp(local, "del") == 0) return Kind::kDel;
      if (std::strcmp(local, "delText") == 0) return Kind::kDelText;
      if (std::strcmp(local, "drawing") == 0) return Kind::kDrawing;
      if (std::strcmp(local, "delInstrText") == 0) return Kind::kDelInstrText;
      return Kind::kOther;
    case 'e':
      if (std::strcmp(local, "endnoteReference") == 0) return Kind::kEndnoteRef;
      return Kind::kOther;
    case 'f':
      if (std::strcmp(local, "fldChar") == 0) return Kind::kFldChar;
      if (std::strcmp(local, "fldSimple") == 0) return Kind::kFldSimple;
      if (std::strcmp(local, "footnoteReference") == 0) return Kind::kFootnoteRef;
      return Kind::kOther;
    case 'g':
      if (std::strcmp(local, "gridCol") == 0) return Kind::kGridCol;
      return Kind::kOther;
    case 'h':
      if (std::strcmp(local, "hyperlink") == 0) return Kind::kHyperlink;
      return Kind::kOther;
    case 'i':
      if (std::strcmp(local, "id") == 0) return Kind::kId;
      if (std::strcmp(local, "ins") == 0) return Kind::kIns;
      if (std::strcmp(local, "instrText") == 0) return Kind::kInstrText;
      return Kind::kOther;
    case 'm':
      if (std::strcmp(local, "moveTo") == 0) return Kind::kMoveTo;
      if (std::strcmp(local, "moveFrom") == 0) return Kind::kMoveFrom;
      if (std::strcmp(local, "moveToRangeEnd") == 0) return Kind::kMarker;
      if (std::strcmp(local, "moveFromRangeEnd") == 0) return Kind::kMarker;
      if (std::strcmp(local, "moveToRangeStart") == 0) return Kind::kMarker;
      if (std::strcmp(local, "moveFromRangeStart") == 0) return Kind::kMarker;
      return Kind::kOther;
    case 'n':
      if (std::strcmp(local, "noProof") == 0) return Kind::kNoProof;
      if (std::strcmp(local, "noBreakHyphen") == 0) return Kind::kNoBreakHyphen;
      return Kind::kOther;
    case 'o':
      if (std::strcmp(local, "object") == 0) return Kind::kObject;
      return Kind::kOther;
    case 'p':
      if (std::strcmp(local, "p") == 0) return Kind::kP;
      if (std::strcmp(local, "pPr") == 0) return Kind::kPPr;
      if (std::strcmp(local, "ptab") == 0) return Kind::kPtab;
      if (std::strcmp(local, "pict") == 0) return Kind::kPict;
      if (std::strcmp(local, "permEnd") == 0) return Kind::kMarker;
      if (std::strcmp(local, "proofErr") == 0) return Kind::kProofErr;
      if (std::strcmp(local, "permStart") == 0) return Kind::kMarker;
      return Kind::kOther;
    case 'r':
      if (std::strcmp(local, "r") == 0) return Kind::kR;
      if (std::strcmp(local, "rPr") == 0) return Kind::kRPr;
      return Kind::kOther;
    case 's':
      if (std::strcmp(local, "sdt") == 0) return Kind::kSdt;
      if (std::strcmp(local, "sym") == 0) return Kind::kSym;
      if (std::strcmp(local, "sdtPr") == 0) return Kind::kSdtPr;
      if (std::strcmp(local, "sectPr") == 0) return Kind::kSectPr;
      if (std::strcmp(local, "smartTag") == 0) return Kind::kSmartTag;
      if (std::strcmp(local, "sdtEndPr") == 0) return Kind::kSdtEndPr;
      if (std::strcmp(local, "sdtContent") == 0) return Kind::kSdtContent;
      if (std::strcmp(local, "smartTagPr") == 0) return Kind::kSmartTagPr;
      if (std::strcmp(local, "softHyphen") == 0) return Kind::kSoftHyphen;
      return Kind::kOther;
    case 't':
      if (std::strcmp(local, "t") == 0) return Kind::kT;
      if (std::strcmp(local, "tr") == 0) return Kind::kTr;
      if (std::strcmp(local, "tc") == 0) return Kind::kTc;
      if (std::strcmp(local, "tbl") == 0) return Kind::kTbl;
      if (std::strcmp(local, "tab") == 0) return Kind::kTab;
      if (std::strcmp(local, "trPr") == 0) return Kind::kTrPr;
      if (std::strcmp(local, "tcPr") == 0) return Kind::kTcPr;
      if (std::strcmp(local, "tblPr") == 0) return Kind::kTblPr;
      if (std::strcmp(local, "tblGrid") == 0) return Kind::kTblGrid;
      if (std::strcmp(local, "tblPrEx") == 0) return Kind::kTblPrEx;
      if (std::strcmp(local, "txbxContent") == 0) return Kind::kTxbxContent;
      return Kind::kOther;
    case 'v':
      if (std::strcmp(local, "vMerge") == 0) return Kind::kVMerge;
      return Kind::kOther;
    default:
      return Kind::kOther;
  }
}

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

Kind Names::Classify(const char* qualified_name) const {
  // The usual "w:" first, without a call.
  if (w_is_w_ && qualified_name[0] == 'w' && qualified_name[1] == ':') {
    return WordKind(qualified_name + 2);
  }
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
