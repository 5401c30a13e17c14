#include "platform/word/ooxml_names.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

namespace corvane::word {

namespace {

constexpr std::string_view kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kWordStrictNs = "http://purl.oclc.org/ooxml/wordprocessingml/main";
constexpr std::string_view kMcNs = "http://schemas.openxmlformats.org/markup-compatibility/2006";
constexpr std::string_view kW14Ns = "http://schemas.microsoft.com/office/word/2010/wordml";

const std::unordered_map<std::string_view, Kind>& WordKinds() {
  static const auto* table = new std::unordered_map<std::string_view, Kind>{
      {"body", Kind::kBody},
      {"p", Kind::kP},
      {"pPr", Kind::kPPr},
      {"tbl", Kind::kTbl},
      {"tblPr", Kind::kTblPr},
      {"tblGrid", Kind::kTblGrid},
      {"gridCol", Kind::kGridCol},
      {"tr", Kind::kTr},
      {"trPr", Kind::kTrPr},
      {"tblPrEx", Kind::kTblPrEx},
      {"tc", Kind::kTc},
      {"tcPr", Kind::kTcPr},
      {"vMerge", Kind::kVMerge},
      {"sectPr", Kind::kSectPr},
      {"altChunk", Kind::kAltChunk},
      {"hyperlink", Kind::kHyperlink},
      {"smartTag", Kind::kSmartTag},
      {"customXml", Kind::kCustomXml},
      {"sdt", Kind::kSdt},
      {"sdtPr", Kind::kSdtPr},
      {"sdtEndPr", Kind::kSdtEndPr},
      {"sdtContent", Kind::kSdtContent},
      {"ins", Kind::kIns},
      {"moveTo", Kind::kMoveTo},
      {"dir", Kind::kDir},
      {"bdo", Kind::kBdo},
      {"smartTagPr", Kind::kSmartTagPr},
      {"customXmlPr", Kind::kCustomXmlPr},
      {"del", Kind::kDel},
      {"moveFrom", Kind::kMoveFrom},
      {"txbxContent", Kind::kTxbxContent},
      {"r", Kind::kR},
      {"rPr", Kind::kRPr},
      {"t", Kind::kT},
      {"instrText", Kind::kInstrText},
      {"delText", Kind::kDelText},
      {"delInstrText", Kind::kDelInstrText},
      {"tab", Kind::kTab},
      {"ptab", Kind::kPtab},
      {"br", Kind::kBr},
      {"cr", Kind::kCr},
      {"noBreakHyphen", Kind::kNoBreakHyphen},
      {"softHyphen", Kind::kSoftHyphen},
      {"sym", Kind::kSym},
      {"fldChar", Kind::kFldChar},
      {"fldSimple", Kind::kFldSimple},
      {"drawing", Kind::kDrawing},
      {"pict", Kind::kPict},
      {"object", Kind::kObject},
      {"footnoteReference", Kind::kFootnoteRef},
      {"endnoteReference", Kind::kEndnoteRef},
      {"noProof", Kind::kNoProof},
      {"id", Kind::kId},
      {"proofErr", Kind::kProofErr},
      {"bookmarkStart", Kind::kMarker},
      {"bookmarkEnd", Kind::kMarker},
      {"commentRangeStart", Kind::kMarker},
      {"commentRangeEnd", Kind::kMarker},
      {"permStart", Kind::kMarker},
      {"permEnd", Kind::kMarker},
      {"moveFromRangeStart", Kind::kMarker},
      {"moveFromRangeEnd", Kind::kMarker},
      {"moveToRangeStart", Kind::kMarker},
      {"moveToRangeEnd", Kind::kMarker},
      {"customXmlInsRangeStart", Kind::kMarker},
      {"customXmlInsRangeEnd", Kind::kMarker},
      {"customXmlDelRangeStart", Kind::kMarker},
      {"customXmlDelRangeEnd", Kind::kMarker},
      {"customXmlMoveFromRangeStart", Kind::kMarker},
      {"customXmlMoveFromRangeEnd", Kind::kMarker},
      {"customXmlMoveToRangeStart", Kind::kMarker},
      {"customXmlMoveToRangeEnd", Kind::kMarker},
  };
  return *table;
}

// Matches `prefix:local` (or bare `local` for an empty prefix) and gives `local`.
bool StripPrefix(const char* name, const std::string& prefix, std::string_view* local) {
  if (prefix.empty()) {
    if (std::strchr(name, ':') != nullptr) return false;
    *local = name;
    return true;
  }
  size_t n = prefix.size();
  if (std::strncmp(name, prefix.data(), n) != 0 || name[n] != ':') return false;
  *local = std::string_view(name + n + 1);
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
}

std::string Names::Qualify(const std::string& prefix, const char* local) {
  return prefix.empty() ? std::string(local) : prefix + ":" + local;
}

Kind Names::Classify(const char* qualified_name) const {
  std::string_view local;
  if (StripPrefix(qualified_name, w_prefix_, &local)) {
    const auto& table = WordKinds();
    auto it = table.find(local);
    return it == table.end() ? Kind::kOther : it->second;
  }
  if (StripPrefix(qualified_name, mc_prefix_, &local)) {
    if (local == "AlternateContent") return Kind::kAlternateContent;
    if (local == "Choice") return Kind::kChoice;
    if (local == "Fallback") return Kind::kFallback;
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
