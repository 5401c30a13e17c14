// IDispatch of the object: names to DISPIDs, and calls by DISPID with the
// arguments an automation client sends, read through the member table.
#include <array>
#include <string>

#include "component/automation_members.h"
#include "component/automation_object.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"

namespace corvane::automation {

namespace {

constexpr char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c; }

// Compares a client's zero-terminated name with one of ours, ASCII case
// ignored. Reading stops at the first difference, so a name is never read
// past its terminating zero.
bool NameIs(const OLECHAR* name, std::string_view ours) {
  if (name == nullptr) return false;
  for (size_t i = 0; i < ours.size(); ++i) {
    if (Fold(name[i]) != Fold(static_cast<char16_t>(ours[i]))) return false;
  }
  return name[ours.size()] == 0;
}

// The parameter names a DISPID takes: the method's, or the property put's.
const Member* NamedParamsOf(DISPID id) {
  for (const Member& m : kMembers) {
    if (m.dispid == id && m.kind != MemberKind::kPropertyGet) return &m;
  }
  return nullptr;
}

const Member* Find(DISPID id, MemberKind kind) {
  for (const Member& m : kMembers) {
    if (m.dispid == id && m.kind == kind) return &m;
  }
  return nullptr;
}

// Which member the call means: a put asks for the property put; a method call
// for the method, which VB-style clients send as method | property get; a
// property get for the property get.
const Member* Resolve(DISPID id, WORD flags) {
  if ((flags & DISPATCH_PROPERTYPUT) != 0) {
    return (flags & ~DISPATCH_PROPERTYPUT) == 0 ? Find(id, MemberKind::kPropertyPut) : nullptr;
  }
  if ((flags & DISPATCH_METHOD) != 0) {
    if (const Member* m = Find(id, MemberKind::kMethod)) return m;
  }
  if ((flags & DISPATCH_PROPERTYGET) != 0) return Find(id, MemberKind::kPropertyGet);
  return nullptr;
}

void SetArgErr(UINT* arg_err, UINT index) {
  if (arg_err != nullptr) *arg_err = index;
}

}  // namespace

HRESULT AutomationObject::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, DISPID* ids) {
  if (!IsIid(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (names == nullptr || ids == nullptr) return E_POINTER;
  if (count == 0) return E_INVALIDARG;
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;

  const Member* member = nullptr;
  for (const Member& m : kMembers) {
    if (NameIs(names[0], m.name)) {
      member = NamedParamsOf(m.dispid);
      ids[0] = m.dispid;
      break;
    }
  }
  if (member == nullptr) return DISP_E_UNKNOWNNAME;
  bool all_known = true;
  for (UINT i = 1; i < count; ++i) {
    for (int p = 0; p < member->param_count; ++p) {
      if (NameIs(names[i], member->params[p])) ids[i] = p;
    }
    if (ids[i] == DISPID_UNKNOWN) all_known = false;
  }
  return all_known ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT AutomationObject::Invoke(DISPID id, REFIID riid, WORD flags, DISPPARAMS* params,
                                 VARIANT* result, UINT* arg_err) {
  if (!IsIid(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  const Member* member = Resolve(id, flags);
  if (member == nullptr) return DISP_E_MEMBERNOTFOUND;

  const UINT argc = params != nullptr ? params->cArgs : 0;
  const UINT named = params != nullptr ? params->cNamedArgs : 0;
  if (params == nullptr && member->param_count != 0) return E_POINTER;
  if (argc != 0 && params->rgvarg == nullptr) return E_POINTER;
  if (named != 0 && params->rgdispidNamedArgs == nullptr) return E_POINTER;
  if (named > argc) return E_INVALIDARG;

  // Where each parameter's value lies in rgvarg: the positional arguments are
  // the last ones, in reverse order; the named ones come first.
  std::array<UINT, 2> slot{};
  if (member->kind == MemberKind::kPropertyPut) {
    if (named != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
      return DISP_E_PARAMNOTFOUND;
    }
    if (argc != 1) return DISP_E_BADPARAMCOUNT;
    slot[0] = 0;
  } else {
    if (argc != static_cast<UINT>(member->param_count)) return DISP_E_BADPARAMCOUNT;
    const UINT positional = argc - named;
    std::array<bool, 2> given{};
    for (UINT p = 0; p < positional; ++p) {
      slot[p] = argc - 1 - p;
      given[p] = true;
    }
    for (UINT i = 0; i < named; ++i) {
      const DISPID p = params->rgdispidNamedArgs[i];
      if (p < 0 || p >= member->param_count || given[p]) {
        SetArgErr(arg_err, i);
        return DISP_E_PARAMNOTFOUND;
      }
      slot[p] = i;
      given[p] = true;
    }
  }

  auto read_string = [&](int p, std::string* out) {
    HRESULT hr = VariantToString(params->rgvarg[slot[p]], out);
    if (FAILED(hr)) SetArgErr(arg_err, slot[p]);
    return hr;
  };
  auto read_bool = [&](bool* out) {
    HRESULT hr = VariantToBool(params->rgvarg[slot[0]], out);
    if (FAILED(hr)) SetArgErr(arg_err, slot[0]);
    return hr;
  };
  if (member->kind == MemberKind::kPropertyGet && result == nullptr) return E_POINTER;

  const bool put = member->kind == MemberKind::kPropertyPut;
  HRESULT hr = S_OK;
  switch (member->dispid) {
    case DISPID_MergeWordXML_ExecuteMergeXML: {
      std::string data, model;
      if (FAILED(hr = read_string(0, &data)) || FAILED(hr = read_string(1, &model))) return hr;
      return Execute(data, model);
    }
    case DISPID_MergeWordXML_CancelMerge:
      merge_.CancelMerge();
      return S_OK;
    case DISPID_MergeWordXML_OutputFileName: {
      if (put) {
        std::string name;
        if (FAILED(hr = read_string(0, &name))) return hr;
        merge_.OutputFileName(name);
        return S_OK;
      }
      BSTR name = Utf8ToBstr(merge_.OutputFileName());
      if (name == nullptr) return E_OUTOFMEMORY;
      result->vt = VT_BSTR;
      result->bstrVal = name;
      return S_OK;
    }
    case DISPID_MergeWordXML_saveAuto:
    case DISPID_MergeWordXML_displayEmptyFields: {
      const bool save_auto = member->dispid == DISPID_MergeWordXML_saveAuto;
      if (put) {
        bool value = false;
        if (FAILED(hr = read_bool(&value))) return hr;
        if (save_auto) {
          merge_.saveAuto(value);
        } else {
          merge_.displayEmptyFields(value);
        }
        return S_OK;
      }
      const bool value = save_auto ? merge_.saveAuto() : merge_.displayEmptyFields();
      result->vt = VT_BOOL;
      result->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
  }
  return DISP_E_MEMBERNOTFOUND;
}

}  // namespace corvane::automation
