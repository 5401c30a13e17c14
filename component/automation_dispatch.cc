// IDispatch of the object: names to DISPIDs, and calls by DISPID with the
// arguments an automation client sends, read through the member table.
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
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

// A whole number in [low, high] from any argument that reads as one: the
// integer types, a real without a fraction, a string of digits. Another value
// is DISP_E_TYPEMISMATCH, one out of range DISP_E_OVERFLOW.
HRESULT VariantToInteger(const VARIANT& arg, int64_t low, int64_t high, int64_t* out) {
  std::string text;
  HRESULT hr = VariantToString(arg, &text);
  if (FAILED(hr)) return hr;
  const char* begin = text.c_str();
  while (*begin == ' ') ++begin;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(begin, &end);
  while (end != nullptr && *end == ' ') ++end;
  if (end == begin || end == nullptr || *end != '\0' || std::isnan(value) ||
      value != std::floor(value)) {
    return DISP_E_TYPEMISMATCH;
  }
  if (errno == ERANGE || value < static_cast<double>(low) || value > static_cast<double>(high)) {
    return DISP_E_OVERFLOW;
  }
  // Integers past 2^53 lose digits as doubles: read those exactly.
  long long exact = std::strtoll(begin, &end, 10);
  *out = (errno == 0 && *end == '\0') ? exact : static_cast<int64_t>(value);
  return S_OK;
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
                                 VARIANT* result, EXCEPINFO* exception, UINT* arg_err) {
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
  auto read_integer = [&](int64_t low, int64_t high, int64_t* out) {
    HRESULT hr = VariantToInteger(params->rgvarg[slot[0]], low, high, out);
    if (FAILED(hr)) SetArgErr(arg_err, slot[0]);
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
    case DISPID_MergeWordXML2_Check: {
      std::string data, model, report, reason;
      if (FAILED(hr = read_string(0, &data)) || FAILED(hr = read_string(1, &model))) return hr;
      hr = Check(data, model, &report, &reason);
      if (FAILED(hr)) {
        if (reason.empty() || exception == nullptr) return hr;
        // The reason reaches a client through the exception record.
        *exception = EXCEPINFO{};
        exception->bstrSource = Utf8ToBstr("Corvane.MergeWordXML");
        exception->bstrDescription = Utf8ToBstr(reason);
        exception->scode = hr;
        return DISP_E_EXCEPTION;
      }
      if (result == nullptr) return S_OK;
      BSTR text = Utf8ToBstr(report);
      if (text == nullptr) return E_OUTOFMEMORY;
      result->vt = VT_BSTR;
      result->bstrVal = text;
      return S_OK;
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
    case DISPID_MergeWordXML2_FirstRecord:
    case DISPID_MergeWordXML2_LastRecord: {
      int32_t& bound = member->dispid == DISPID_MergeWordXML2_FirstRecord ? options_.first_record
                                                                          : options_.last_record;
      if (put) {
        int64_t value = 0;
        if (FAILED(hr = read_integer(INT32_MIN, INT32_MAX, &value))) return hr;
        if (value < 1) return E_INVALIDARG;
        bound = static_cast<int32_t>(value);
        return S_OK;
      }
      result->vt = VT_I4;
      result->lVal = bound;
      return S_OK;
    }
    case DISPID_MergeWordXML2_MaxDataSize: {
      if (put) {
        int64_t value = 0;
        if (FAILED(hr = read_integer(INT64_MIN, INT64_MAX, &value))) return hr;
        if (value < 1) return E_INVALIDARG;
        options_.max_data_size = static_cast<uint64_t>(value);
        return S_OK;
      }
      result->vt = VT_I8;
      result->llVal = static_cast<int64_t>(options_.max_data_size);
      return S_OK;
    }
    case DISPID_MergeWordXML2_OutputFolder: {
      if (put) {
        std::string folder;
        if (FAILED(hr = read_string(0, &folder))) return hr;
        options_.set_output_folder(folder);
        return S_OK;
      }
      BSTR folder = Utf8ToBstr(options_.output_folder());
      if (folder == nullptr) return E_OUTOFMEMORY;
      result->vt = VT_BSTR;
      result->bstrVal = folder;
      return S_OK;
    }
    case DISPID_MergeWordXML2_Language: {
      if (put) {
        std::string tag;
        if (FAILED(hr = read_string(0, &tag))) return hr;
        return SetLanguage(tag);
      }
      BSTR tag = Utf8ToBstr(options_.language_tag);
      if (tag == nullptr) return E_OUTOFMEMORY;
      result->vt = VT_BSTR;
      result->bstrVal = tag;
      return S_OK;
    }
  }
  return DISP_E_MEMBERNOTFOUND;
}

}  // namespace corvane::automation
