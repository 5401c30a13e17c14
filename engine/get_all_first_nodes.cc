// The first-node walk: which nodes of the data the template's fields can name,
// seeing each run of same-named sibling elements through its first element.
#include "component/merge_word_xml_impl.h"
#include "platform/automation/checked.h"
#include "platform/automation/ref.h"
#include "platform/word/word.h"
#include "platform/xml/xml_dom.h"

namespace corvane {

void MergeWordXML::Impl::GetAllFirstNodes(const Ref<xml::Node>& oNode,
                                          const Ref<word::Document>& oDoc,
                                          std::string sParentPath) {
  try {
    if (oNode.IsNothing()) return;
    const std::string sName = oNode->baseName();

    // The first field-table entry with this name and path, trailing blank included.
    const Int16 iLast = UBound16(m_aMergeFields);
    EntryList aEntries = MergeFieldsNamed(sName, sParentPath);
    if (aEntries.empty() && iLast == INT16_MAX) ThrowOverflow();  // the 16-bit loop ran out

    if (!aEntries.empty()) {
      const Int16 n = m_nFirstNodes;
      At(m_aFirstNodes, n).sName = sName;
      At(m_aFirstNodes, n).sParentPath = sParentPath;
      if (oNode->hasChildNodes()) {
        Ref<xml::Node> oFirst = oNode->childNodes()->item(0);
        std::string sText = oFirst->text();
        int32_t nType = oFirst->nodeType();
        if (sText.empty() && nType == xml::kTextNode) At(m_aFirstNodes, n).bEmptyText = true;
      }
      Int16 nNext = n;
      nNext += 1;
      m_nFirstNodes = nNext;
      m_aFirstNodes.resize(static_cast<size_t>(nNext.value()) + 1);
    }

    const std::string sPath = sParentPath.empty() ? sName : sParentPath + "/" + sName;

    Ref<xml::AttributeMap> oAttributes = oNode->attributes();
    if (!oAttributes.IsNothing()) {
      const int32_t nAttributes = oAttributes->length();
      for (int32_t i = 0; i < nAttributes; ++i) {
        GetAllFirstNodes(oAttributes->item(i), oDoc, sPath);
      }
    }

    if (oNode->hasChildNodes()) {
      Ref<xml::NodeList> oChildren = oNode->childNodes();
      const int32_t nChildren = oChildren->length();
      if (const xml::RunStarts* pRuns = xml::RunStartsOf(*oChildren)) {
        // Our own DOM knows where the runs start, so the walk jumps over the rest of
        // each run: the records under the root would otherwise be looked at one by
        // one for every record merged.
        for (int32_t i : pRuns->indexes()) GetAllFirstNodes(oChildren->item(i), oDoc, sPath);
      } else {
        for (int32_t i = 0; i < nChildren; ++i) {
          Ref<xml::Node> oChild = oChildren->item(i);
          if (oChild->nodeType() != xml::kElementNode) continue;
          // A run of same-named siblings is seen through its first element only.
          Ref<xml::Node> oPrevious = oChild->previousSibling();
          if (!oPrevious.IsNothing() && oPrevious->nodeType() == xml::kElementNode &&
              oPrevious->baseName() == oChild->baseName()) {
            continue;
          }
          GetAllFirstNodes(oChild, oDoc, sPath);
        }
      }
    }
  } catch (...) {
    TrapError("GetAllFirstNodes");
  }
}

}  // namespace corvane
