// The field filling: a node's text into every field that names it, then its
// attributes and element children, with table rows prepared for repeated
// elements.
#include "engine/data_rules.h"
#include "engine/field_lookup.h"
#include "engine/merge_word_xml_impl.h"
#include "platform/automation/checked.h"
#include "platform/automation/ref.h"
#include "platform/word/word.h"
#include "platform/xml/xml_dom.h"
#include "resources/messages.h"

namespace corvane {

void MergeWordXML::Impl::MergeXML(const Ref<xml::Node>& oNode, const Ref<word::Document>& oDoc,
                                  std::string sParentPath, int16_t iRowIn, int16_t& iMaxRow) {
  try {
    if (oNode.IsNothing() || oDoc.IsNothing()) return;
    Int16 iRow = iRowIn;

    const int32_t nType = oNode->nodeType();
    const std::string sName = oNode->baseName();
    if (nType == xml::kElementNode || nType == xml::kAttributeNode) {
      FillFields(oDoc, oNode, sName, sParentPath);
    }

    if (!sParentPath.empty()) sParentPath += "/";
    sParentPath += sName;

    Ref<xml::AttributeMap> oAttributes = oNode->attributes();
    if (!oAttributes.IsNothing()) {
      const int32_t nAttributes = oAttributes->length();
      for (int32_t i = 0; i < nAttributes; ++i) {
        Ref<xml::Node> oAttribute = oAttributes->item(i);
        if (!HasField(oDoc, oAttribute->baseName(), sParentPath)) {
          InsertInTable(oAttribute, oDoc, sParentPath, iRow);
        }
        MergeXML(oAttribute, oDoc, sParentPath, iRow, iMaxRow);
      }
    }

    const Int16 iFirstRow = iRow;
    Ref<xml::NodeList> oChildren = oNode->childNodes();
    const int32_t nChildren = oChildren->length();
    for (int32_t i = 0; i < nChildren; ++i) {
      Ref<xml::Node> oChild = oChildren->item(i);
      if (oChild->nodeType() != xml::kElementNode) continue;
      const std::string sChild = oChild->baseName();

      // A run of another name under the same parent starts again from the
      // parent's row: typically the next column of the same table.
      Ref<xml::Node> oPrevious = oChild->previousSibling();
      if (!oPrevious.IsNothing() && oPrevious->nodeType() == xml::kElementNode &&
          oPrevious->baseName() != sChild) {
        iRow = iFirstRow;
      }

      if (!HasField(oDoc, sChild, sParentPath)) InsertInTable(oChild, oDoc, sParentPath, iRow);

      // The first element met in a table leads it: its repetitions take the row
      // after the highest row handed out so far.
      {
        const Int16 iLast = UBound16(m_aMergeFields);
        for (int16_t e : MergeFieldsNamed(sChild, sParentPath)) {
          const int16_t iTable = At(m_aMergeFields, e).iTable;
          if (iTable == 0 || !engine::HasTable(oDoc, iTable)) continue;
          bool bKnown = false;
          for (Int16 l = 0; l <= UBound16(m_aTableLeads); ++l) {
            if (At(m_aTableLeads, l).iTable == iTable) {
              bKnown = true;
              break;
            }
          }
          if (!bKnown) RecordTableLead(iTable, sChild);
        }
        EndLoop16(iLast, kTooManyFields);
      }

      MergeXML(oChild, oDoc, sParentPath, iRow, iMaxRow);

      // The next sibling of the same name gets its row and field now, so that its
      // own field check finds them.
      Ref<xml::Node> oNext = oChild->nextSibling();
      if (!oNext.IsNothing() && oNext->nodeType() == xml::kElementNode &&
          oNext->baseName() == sChild) {
        const Int16 iLast = UBound16(m_aMergeFields);
        for (int16_t e : MergeFieldsNamed(sChild, sParentPath)) {
          const int16_t iTable = At(m_aMergeFields, e).iTable;
          if (iTable == 0) continue;
          if (engine::HasTable(oDoc, iTable)) {
            for (Int16 l = 0; l <= UBound16(m_aTableLeads); ++l) {
              if (At(m_aTableLeads, l).iTable == iTable && At(m_aTableLeads, l).sName == sChild) {
                iRow = iMaxRow;
              }
            }
          }
          CountOne(iRow, kTooManyRows);
          if (iMaxRow < iRow) iMaxRow = iRow;
          InsertInTable(oNext, oDoc, sParentPath, iRow);
        }
        EndLoop16(iLast, kTooManyFields);
      }
    }
  } catch (...) {
    TrapError("MergeXML");
  }
}

void MergeWordXML::Impl::FillFields(const Ref<word::Document>& oDoc, const Ref<xml::Node>& oNode,
                                    const std::string& sName, const std::string& sParentPath) {
  // Filling a field removes it from the collection, so asking again for the first
  // match visits the matches in the order one pass over the collection meets
  // them, and never more of them than it held at the start.
  Ref<word::MailMergeFields> oFields = oDoc->MailMerge()->Fields();
  for (int32_t nLeft = oFields->Count(); nLeft > 0; --nLeft) {
    Ref<word::MailMergeField> oField = engine::FirstFieldNamed(oFields, sName, sParentPath, true);
    if (oField.IsNothing()) return;
    FillField(oField, oNode);
  }
}

void MergeWordXML::Impl::FillField(const Ref<word::MailMergeField>& oField,
                                   const Ref<xml::Node>& oNode) {
  Ref<word::Range> oRange = oField->Range();
  // After CancelMerge a fill fails with 91, which ends the procedure under way
  // without an event.
  RequireWordApplication();
  // Only a leading text node counts as the node's value.
  std::string sValue;
  if (!engine::LeadingText(oNode, &sValue) && m_bDisplayEmptyFields) {
    sValue = resources::LoadMessage(resources::kMsgEmptyField);
  }
  oRange->SetText(sValue);
}

bool MergeWordXML::Impl::HasField(const Ref<word::Document>& oDoc, const std::string& sName,
                                  const std::string& sParentPath) {
  return !engine::FirstFieldNamed(oDoc->MailMerge()->Fields(), sName, sParentPath, true)
              .IsNothing();
}

void MergeWordXML::Impl::RecordTableLead(int16_t iTable, const std::string& sName) {
  // The list starts each record as one blank entry, which the first lead fills.
  if (m_aTableLeads.empty() || m_aTableLeads.back().iTable != 0) {
    m_aTableLeads.emplace_back();
  }
  m_aTableLeads.back().iTable = iTable;
  m_aTableLeads.back().sName = sName;
}

}  // namespace corvane
