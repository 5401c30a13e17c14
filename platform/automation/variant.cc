#include "platform/automation/variant.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "platform/automation/bstr.h"
#include "platform/automation/com_support.h"

namespace corvane::automation {

namespace {

// A scalar argument after the references are followed: its type and where its
// value lies (inside the variant for a value, the client's memory for a
// reference; the same union member either way).
struct Scalar {
  VARTYPE type;
  const void* value;
};

bool IsScalarType(VARTYPE t) {
  switch (t) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_INT:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_BOOL:
    case VT_BSTR:
      return true;
    default:
      return false;
  }
}

// Only the types listed above are ever read through a reference, so a wrong
// vt with a pointer that goes nowhere is refused before it is followed.
bool Resolve(const VARIANT& arg, Scalar* out) {
  const VARIANT* v = &arg;
  if (v->vt == (VT_BYREF | VT_VARIANT)) {
    v = v->pvarVal;
    if (v == nullptr || v->vt == (VT_BYREF | VT_VARIANT)) return false;
  }
  if (v->vt == VT_EMPTY) {
    *out = {VT_EMPTY, nullptr};
    return true;
  }
  if ((v->vt & VT_BYREF) != 0) {
    const VARTYPE base = v->vt & ~VT_BYREF;
    if (!IsScalarType(base) || v->byref == nullptr) return false;
    *out = {base, v->byref};
    return true;
  }
  if (!IsScalarType(v->vt)) return false;
  *out = {v->vt, &v->llVal};
  return true;
}

template <class T>
T Load(const void* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

bool IsSigned(VARTYPE t) {
  return t == VT_I1 || t == VT_I2 || t == VT_I4 || t == VT_I8 || t == VT_INT;
}

int64_t SignedValue(const Scalar& s) {
  switch (s.type) {
    case VT_I1:
      return Load<int8_t>(s.value);
    case VT_I2:
      return Load<int16_t>(s.value);
    case VT_I4:
    case VT_INT:
      return Load<int32_t>(s.value);
    default:
      return Load<int64_t>(s.value);
  }
}

uint64_t UnsignedValue(const Scalar& s) {
  switch (s.type) {
    case VT_UI1:
      return Load<uint8_t>(s.value);
    case VT_UI2:
      return Load<uint16_t>(s.value);
    case VT_UI4:
    case VT_UINT:
      return Load<uint32_t>(s.value);
    default:
      return Load<uint64_t>(s.value);
  }
}

// Significant digits as the client's own conversion of a Single or Double
// to text gives them; std::to_chars keeps the decimal point whatever the
// process locale says.
std::string RealText(double value, int digits) {
  char buffer[64];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
  if (ec != std::errc()) return std::string();
  std::string text(buffer, end);
  for (char& c : text) {
    if (c == 'e') c = 'E';
  }
  return text;
}

// A currency is a count of ten-thousandths.
std::string CurrencyText(int64_t value) {
  const bool negative = value < 0;
  const uint64_t magnitude =
      negative ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string text = (negative ? "-" : "") + std::to_string(magnitude / 10000);
  uint64_t fraction = magnitude % 10000;
  if (fraction != 0) {
    std::string digits = std::to_string(fraction + 10000).substr(1);
    while (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

HRESULT TextToBool(std::string_view text, bool* out) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (EqualsIgnoringCase(text, "true")) {
    *out = true;
    return S_OK;
  }
  if (EqualsIgnoringCase(text, "false")) {
    *out = false;
    return S_OK;
  }
  // A number: from_chars takes no '+' and would take "inf" and "nan", which
  // are no numbers a client writes.
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() ||
      !((digits.front() >= '0' && digits.front() <= '9') || digits.front() == '.')) {
    return DISP_E_TYPEMISMATCH;
  }
  double value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc::result_out_of_range) {
    value = 1;  // too large or too small to hold: not zero either way
  } else if (ec != std::errc() || end != digits.data() + digits.size()) {
    return DISP_E_TYPEMISMATCH;
  }
  *out = value != 0;
  return S_OK;
}

}  // namespace

HRESULT VariantToString(const VARIANT& arg, std::string* out) {
  Scalar s;
  if (!Resolve(arg, &s)) return DISP_E_TYPEMISMATCH;
  switch (s.type) {
    case VT_EMPTY:
      out->clear();
      return S_OK;
    case VT_BSTR:
      return BstrToUtf8(Load<BSTR>(s.value), out);
    case VT_BOOL:
      *out = Load<VARIANT_BOOL>(s.value) != 0 ? "True" : "False";
      return S_OK;
    case VT_R4:
      *out = RealText(Load<float>(s.value), 7);
      return S_OK;
    case VT_R8:
      *out = RealText(Load<double>(s.value), 15);
      return S_OK;
    case VT_CY:
      *out = CurrencyText(Load<int64_t>(s.value));
      return S_OK;
    default:
      *out = IsSigned(s.type) ? std::to_string(SignedValue(s)) : std::to_string(UnsignedValue(s));
      return S_OK;
  }
}

HRESULT VariantToBool(const VARIANT& arg, bool* out) {
  Scalar s;
  if (!Resolve(arg, &s)) return DISP_E_TYPEMISMATCH;
  switch (s.type) {
    case VT_EMPTY:
      *out = false;
      return S_OK;
    case VT_BSTR: {
      std::string text;
      HRESULT hr = BstrToUtf8(Load<BSTR>(s.value), &text);
      if (FAILED(hr)) return hr;
      return TextToBool(text, out);
    }
    case VT_BOOL:
      *out = Load<VARIANT_BOOL>(s.value) != 0;
      return S_OK;
    case VT_R4:
      *out = Load<float>(s.value) != 0;
      return S_OK;
    case VT_R8:
      *out = Load<double>(s.value) != 0;
      return S_OK;
    case VT_CY:
      *out = Load<int64_t>(s.value) != 0;
      return S_OK;
    default:
      *out = IsSigned(s.type) ? SignedValue(s) != 0 : UnsignedValue(s) != 0;
      return S_OK;
  }
}

}  // namespace corvane::automation

CORVANE_BINARY_INTERFACE_BEGIN

extern "C" {

void VariantInit(VARIANTARG* pvarg) {
  if (pvarg == nullptr) return;
  pvarg->vt = VT_EMPTY;
  pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
}

HRESULT VariantClear(VARIANTARG* pvarg) {
  if (pvarg == nullptr) return E_INVALIDARG;
  const VARTYPE vt = pvarg->vt;
  // A reference owns nothing: only the type goes.
  if ((vt & VT_BYREF) == 0) {
    switch (vt) {
      case VT_BSTR:
        SysFreeString(pvarg->bstrVal);
        break;
      case VT_UNKNOWN:
      case VT_DISPATCH:
        if (pvarg->punkVal != nullptr) pvarg->punkVal->lpVtbl->Release(pvarg->punkVal);
        break;
      case VT_EMPTY:
      case VT_NULL:
      case VT_I1:
      case VT_I2:
      case VT_I4:
      case VT_I8:
      case VT_INT:
      case VT_UI1:
      case VT_UI2:
      case VT_UI4:
      case VT_UI8:
      case VT_UINT:
      case VT_R4:
      case VT_R8:
      case VT_CY:
      case VT_DATE:
      case VT_BOOL:
      case VT_ERROR:
      case VT_DECIMAL:
        break;
      default:
        // Arrays, records and types we do not know own something we cannot
        // free: leave the variant as it is rather than leak it silently.
        return DISP_E_BADVARTYPE;
    }
  }
  pvarg->vt = VT_EMPTY;
  return S_OK;
}

}  // extern "C"

CORVANE_BINARY_INTERFACE_END
