// The members of the dual interface _MergeWordXML and of the event interface
// __MergeWordXML, in one table each: vtable order, name, kind, DISPID and
// parameter names. GetIDsOfNames and Invoke read them; resources/corvane.idl
// declares the same members (a test holds the two together).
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
};

// The event interface is dispatch-only: no vtable entries of its own.
struct EventMember {
  std::string_view name;
  DISPID dispid;
  std::string_view param;
};

inline constexpr EventMember kEvents[] = {
    {"ExecutionError", DISPID_MergeWordXML_ExecutionError, "m_sExecutionError"},
};

}  // namespace corvane::automation

#endif  // CORVANE_COMPONENT_AUTOMATION_MEMBERS_H_
