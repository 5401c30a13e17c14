// The members of the dual interfaces _MergeWordXML and _MergeWordXML2 (which
// continues it), and of the event interfaces __MergeWordXML and
// __MergeWordXML2: vtable order, name, kind, DISPID and parameter names.
// GetIDsOfNames and Invoke read them; resources/corvane.idl declares the same
// members (a test holds the two together).
#ifndef CORVANE_COMPONENT_AUTOMATION_MEMBERS_H_
#define CORVANE_COMPONENT_AUTOMATION_MEMBERS_H_

#include <array>
#include <string_view>

#include "corvane/automation.h"

namespace corvane::automation {

enum class MemberKind { kMethod, kPropertyPut, kPropertyGet };

struct Member {
  // Index of the entry in the vtable, counting IUnknown's and IDispatch's.
  int vtable_index;
  std::string_view name;
  MemberKind kind;
  DISPID dispid;
  // Names a client may use for named arguments, in position order; the
  // retval of a property get has none.
  std::array<std::string_view, 2> params;
  int param_count;
};

inline constexpr int kFirstMemberIndex = 7;  // after IDispatch's entries
// The members of _MergeWordXML are the first ones of the table; the rest are
// _MergeWordXML2's own.
inline constexpr size_t kMergeWordXMLMembers = 8;

inline constexpr Member kMembers[] = {
    {7,
     "ExecuteMergeXML",
     MemberKind::kMethod,
     DISPID_MergeWordXML_ExecuteMergeXML,
     {"sXMLPath", "sModelePath"},
     2},
    {8, "CancelMerge", MemberKind::kMethod, DISPID_MergeWordXML_CancelMerge, {}, 0},
    {9, "saveAuto", MemberKind::kPropertyPut, DISPID_MergeWordXML_saveAuto, {"bSaveAuto"}, 1},
    {10, "saveAuto", MemberKind::kPropertyGet, DISPID_MergeWordXML_saveAuto, {}, 0},
    {11,
     "OutputFileName",
     MemberKind::kPropertyPut,
     DISPID_MergeWordXML_OutputFileName,
     {"sOutputFileName"},
     1},
    {12, "OutputFileName", MemberKind::kPropertyGet, DISPID_MergeWordXML_OutputFileName, {}, 0},
    {13,
     "displayEmptyFields",
     MemberKind::kPropertyPut,
     DISPID_MergeWordXML_displayEmptyFields,
     {"bdisplayEmptyFields"},
     1},
    {14,
     "displayEmptyFields",
     MemberKind::kPropertyGet,
     DISPID_MergeWordXML_displayEmptyFields,
     {},
     0},
    // _MergeWordXML2.
    {15,
     "FirstRecord",
     MemberKind::kPropertyPut,
     DISPID_MergeWordXML2_FirstRecord,
     {"nFirstRecord"},
     1},
    {16, "FirstRecord", MemberKind::kPropertyGet, DISPID_MergeWordXML2_FirstRecord, {}, 0},
    {17,
     "LastRecord",
     MemberKind::kPropertyPut,
     DISPID_MergeWordXML2_LastRecord,
     {"nLastRecord"},
     1},
    {18, "LastRecord", MemberKind::kPropertyGet, DISPID_MergeWordXML2_LastRecord, {}, 0},
    {19,
     "MaxDataSize",
     MemberKind::kPropertyPut,
     DISPID_MergeWordXML2_MaxDataSize,
     {"nMaxDataSize"},
     1},
    {20, "MaxDataSize", MemberKind::kPropertyGet, DISPID_MergeWordXML2_MaxDataSize, {}, 0},
    {21, "Language", MemberKind::kPropertyPut, DISPID_MergeWordXML2_Language, {"sLanguage"}, 1},
    {22, "Language", MemberKind::kPropertyGet, DISPID_MergeWordXML2_Language, {}, 0},
    {23, "Check", MemberKind::kMethod, DISPID_MergeWordXML2_Check, {"sXMLPath", "sModelePath"}, 2},
    {24,
     "OutputFolder",
     MemberKind::kPropertyPut,
     DISPID_MergeWordXML2_OutputFolder,
     {"sOutputFolder"},
     1},
    {25, "OutputFolder", MemberKind::kPropertyGet, DISPID_MergeWordXML2_OutputFolder, {}, 0},
};

// The event interfaces are dispatch-only: no vtable entries of their own.
struct EventMember {
  std::string_view name;
  DISPID dispid;
  std::array<std::string_view, 2> params;
  int param_count;
};

// __MergeWordXML.
inline constexpr EventMember kEvents[] = {
    {"ExecutionError", DISPID_MergeWordXML_ExecutionError, {"m_sExecutionError"}, 1},
};

// __MergeWordXML2.
inline constexpr EventMember kEvents2[] = {
    {"RecordDone", DISPID_MergeWordXML2_RecordDone, {"nRecord", "nRecords"}, 2},
    {"DocumentSaved", DISPID_MergeWordXML2_DocumentSaved, {"sPath"}, 1},
};

}  // namespace corvane::automation

#endif  // CORVANE_COMPONENT_AUTOMATION_MEMBERS_H_
