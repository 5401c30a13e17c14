#include "engine/data_rules.h"

namespace corvane::engine {

bool FirstChildText(const Ref<xml::Node>& oFirst, std::string* sText) {
  if (oFirst->nodeType() != xml::kTextNode) return false;
  *sText = oFirst->text();
  return true;
}

bool LeadingText(const Ref<xml::Node>& oNode, std::string* sText) {
  if (!oNode->hasChildNodes()) return false;
  return FirstChildText(oNode->childNodes()->item(0), sText);
}

bool ContinuesRun(const Ref<xml::Node>& oChild) {
  Ref<xml::Node> oPrevious = oChild->previousSibling();
  return !oPrevious.IsNothing() && oPrevious->nodeType() == xml::kElementNode &&
         oPrevious->baseName() == oChild->baseName();
}

bool FirstChildIsEmptyText(const Ref<xml::Node>& oNode) {
  if (!oNode->hasChildNodes()) return false;
  Ref<xml::Node> oFirst = oNode->childNodes()->item(0);
  std::string sText = oFirst->text();
  int32_t nType = oFirst->nodeType();
  return sText.empty() && nType == xml::kTextNode;
}

}  // namespace corvane::engine
