// The first-node walk: which nodes of the data the template's fields can name,
// seeing each run of same-named sibling elements through its first element.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/data_rules.h"
#include "engine/merge_word_xml_impl.h"
#include "platform/automation/checked.h"
#include "platform/automation/ref.h"
#include "platform/word/word.h"
#include "platform/xml/xml_dom.h"

namespace corvane {

// A walk through our own DOM, kept for the next records. The data do not change
// during a run and every record's document comes from the same template, so the next
// walk would find the same table again, unless the field table's names differ: a
// walk asks the field table only whether it has entries of a name and path, and
// how long it is. Walking again for every record would cost as much as the data
// hold whenever the records are not one run (other names, comments between them).
// Walks that raised an error are not kept: the next record walks, and raises, again.
struct MergeWordXML::Impl::FirstNodeWalk {
  Weak<xml::Node> oRoot;  // the node walked from; expires when the run lets go
  std::vector<std::pair<std::string, std::string>> aFieldKeys;  // names and paths, in order
  std::vector<FirstNodeInfo> aTable;  // the table, while m_aFirstNodes does not hold it
  int16_t nFirstNodes = 0;
  // m_aFirstNodes holds the table: ClearFirstNodes takes it back for the next record.
  bool bLent = false;
  // The names and paths that keep a field in CleanDoc: those of the entries with text.
  std::vector<std::pair<std::string, std::string>> aKept;
  int64_t nTraps = 0;  // errors trapped by walks so far

  static bool IsBlank(const std::vector<FirstNodeInfo>& aTable) {
    return aTable.size() == 1 && aTable[0].sName.empty() && aTable[0].sParentPath.empty() &&
           !aTable[0].bEmptyText;
  }

  bool SameFieldKeys(const std::vector<MergeFieldInfo>& aFields) const {
    if (aFields.size() != aFieldKeys.size()) return false;
    for (size_t i = 0; i < aFields.size(); ++i) {
      if (aFields[i].sFieldName != aFieldKeys[i].first ||
          aFields[i].sParentPath != aFieldKeys[i].second) {
        return false;
      }
    }
    return true;
  }
};

namespace {

bool SameNode(const Weak<xml::Node>& a, const Shared<xml::Node>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

void MergeWordXML::Impl::GetAllFirstNodes(const Ref<xml::Node>& oNode,
                                          const Ref<word::Document>& oDoc,
                                          std::string sParentPath) {
  // A walk is kept only through our own DOM (a wrapper must see every call) and only
  // when it starts from an empty table.
  FirstNodeWalk* pWalk = nullptr;
  try {
    if (!oNode.IsNothing() && xml::IsOwnNode(*oNode) && m_nFirstNodes == 0 &&
        FirstNodeWalk::IsBlank(m_aFirstNodes)) {
      if (!m_oFirstNodeWalk) m_oFirstNodeWalk = MakeShared<FirstNodeWalk>();
      pWalk = m_oFirstNodeWalk.get();
    }
  } catch (...) {
    // No memory to keep a walk: walk as if it could not be kept.
  }
  if (pWalk == nullptr) {
    // Nothing kept speaks for this walk's table: CleanDoc reads the table itself.
    if (m_oFirstNodeWalk) {
      m_oFirstNodeWalk->oRoot.reset();
      m_oFirstNodeWalk->bLent = false;
    }
    WalkFirstNodes(oNode, oDoc, std::move(sParentPath));
    return;
  }

  // A table still lent out was emptied by a reset other than ClearFirstNodes: the
  // kept walk is gone with it.
  if (!pWalk->bLent && SameNode(pWalk->oRoot, oNode.shared()) &&
      pWalk->SameFieldKeys(m_aMergeFields)) {
    std::swap(m_aFirstNodes, pWalk->aTable);
    m_nFirstNodes = pWalk->nFirstNodes;
    pWalk->bLent = true;
    return;
  }

  pWalk->oRoot.reset();
  pWalk->bLent = false;
  const int64_t nTraps = pWalk->nTraps;
  WalkFirstNodes(oNode, oDoc, std::move(sParentPath));
  if (pWalk->nTraps != nTraps) return;
  try {
    std::vector<std::pair<std::string, std::string>> aFieldKeys;
    aFieldKeys.reserve(m_aMergeFields.size());
    for (const MergeFieldInfo& oField : m_aMergeFields) {
      aFieldKeys.emplace_back(oField.sFieldName, oField.sParentPath);
    }
    // Every entry's name and path are those of a field-table entry, or blank, so
    // the list stays as short as the field table.
    std::vector<std::pair<std::string, std::string>> aKept;
    for (const FirstNodeInfo& oEntry : m_aFirstNodes) {
      if (oEntry.bEmptyText) continue;
      bool bListed = false;
      for (const auto& [sName, sPath] : aKept) {
        if (sName == oEntry.sName && sPath == oEntry.sParentPath) {
          bListed = true;
          break;
        }
      }
      if (!bListed) aKept.emplace_back(oEntry.sName, oEntry.sParentPath);
    }
    pWalk->aFieldKeys = std::move(aFieldKeys);
    pWalk->aKept = std::move(aKept);
    pWalk->aTable.clear();
    pWalk->nFirstNodes = m_nFirstNodes;
    pWalk->oRoot = oNode.shared();
    pWalk->bLent = true;
  } catch (...) {
    // Not kept: the next record walks again.
  }
}

void MergeWordXML::Impl::ClearFirstNodes() {
  if (m_oFirstNodeWalk && m_oFirstNodeWalk->bLent) {
    std::swap(m_aFirstNodes, m_oFirstNodeWalk->aTable);
    m_oFirstNodeWalk->bLent = false;
  }
  m_nFirstNodes = 0;
  m_aFirstNodes.assign(1, FirstNodeInfo{});
}

bool MergeWordXML::Impl::IsFirstNodeWithText(const std::string& sName,
                                             const std::string& sPath) const {
  if (m_oFirstNodeWalk && m_oFirstNodeWalk->bLent) {
    for (const auto& [sKeptName, sKeptPath] : m_oFirstNodeWalk->aKept) {
      if (sKeptName == sName && sKeptPath == sPath) return true;
    }
    return false;
  }
  for (Int16 i = 0; i <= UBound16(m_aFirstNodes); ++i) {
    const FirstNodeInfo& oNode = At(m_aFirstNodes, i);
    if (oNode.sName == sName && oNode.sParentPath == sPath && !oNode.bEmptyText) return true;
  }
  return false;
}

void MergeWordXML::Impl::WalkFirstNodes(const Ref<xml::Node>& oNode,
                                        const Ref<word::Document>& oDoc, std::string sParentPath) {
  try {
    if (oNode.IsNothing()) return;
    const std::string sName = oNode->baseName();

    // The first field-table entry with this name and path, trailing blank included.
    const Int16 iLast = UBound16(m_aMergeFields);
    EntryList aEntries = MergeFieldsNamed(sName, sParentPath);
    if (aEntries.empty()) EndLoop16(iLast, kTooManyFields);

    if (!aEntries.empty()) {
      const Int16 n = m_nFirstNodes;
      At(m_aFirstNodes, n).sName = sName;
      At(m_aFirstNodes, n).sParentPath = sParentPath;
      if (engine::FirstChildIsEmptyText(oNode)) At(m_aFirstNodes, n).bEmptyText = true;
      Int16 nNext = n;
      CountOne(nNext, kTooManyFirstNodes);
      m_nFirstNodes = nNext;
      m_aFirstNodes.resize(static_cast<size_t>(nNext.value()) + 1);
    }

    const std::string sPath = sParentPath.empty() ? sName : sParentPath + "/" + sName;

    Ref<xml::AttributeMap> oAttributes = oNode->attributes();
    if (!oAttributes.IsNothing()) {
      const int32_t nAttributes = oAttributes->length();
      for (int32_t i = 0; i < nAttributes; ++i) {
        WalkFirstNodes(oAttributes->item(i), oDoc, sPath);
      }
    }

    if (oNode->hasChildNodes()) {
      Ref<xml::NodeList> oChildren = oNode->childNodes();
      const int32_t nChildren = oChildren->length();
      if (const xml::RunStarts* pRuns = xml::RunStartsOf(*oChildren)) {
        // Our own DOM knows where the runs start, so the walk jumps over the rest of
        // each run: the records under the root would otherwise be looked at one by
        // one for every record merged.
        for (int32_t i : pRuns->indexes()) WalkFirstNodes(oChildren->item(i), oDoc, sPath);
      } else {
        for (int32_t i = 0; i < nChildren; ++i) {
          Ref<xml::Node> oChild = oChildren->item(i);
          if (oChild->nodeType() != xml::kElementNode) continue;
          // A run of same-named siblings is seen through its first element only.
          if (engine::ContinuesRun(oChild)) continue;
          WalkFirstNodes(oChild, oDoc, sPath);
        }
      }
    }
  } catch (...) {
    if (m_oFirstNodeWalk) ++m_oFirstNodeWalk->nTraps;
    TrapError("GetAllFirstNodes");
  }
}

}  // namespace corvane
