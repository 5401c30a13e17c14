#include "platform/automation/variant.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::automation {
namespace {

// A variant of `vt` whose 8 value bytes are `bits`.
VARIANT Make(VARTYPE vt, uint64_t bits = 0) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  v.ullVal = bits;
  return v;
}
VARIANT MakeReal(VARTYPE vt, double d) {
  VARIANT v = Make(vt);
  if (vt == VT_R4) {
    v.fltVal = static_cast<float>(d);
  } else {
    v.dblVal = d;
  }
  return v;
}
VARIANT MakeRef(VARTYPE vt, void* p) {
  VARIANT v = Make(vt | VT_BYREF);
  v.byref = p;
  return v;
}

// Holds the BSTRs and referenced values a case needs until the test ends.
struct Arena {
  BSTR String(const char16_t* s) {
    strings.push_back(SysAllocString(s));
    return strings.back();
  }
  ~Arena() {
    for (BSTR s : strings) SysFreeString(s);
  }
  std::vector<BSTR> strings;
};

TEST(VariantTest, ToStringAndBool) {
  Arena arena;
  BSTR text = arena.String(u"Wahr");
  BSTR yes = arena.String(u" tRuE\t");
  BSTR no = arena.String(u"FALSE");
  BSTR zero = arena.String(u"-0.0");
  BSTR number = arena.String(u"+2.5e3");
  BSTR lone = SysAllocStringLen(nullptr, 1);
  lone[0] = 0xD800;
  arena.strings.push_back(lone);
  VARIANT_BOOL true_ref = VARIANT_TRUE;
  int32_t i4_ref = -7;
  double r8_ref = 0.1;
  VARIANT inner_bool = Make(VT_BOOL);
  inner_bool.boolVal = VARIANT_TRUE;
  VARIANT inner_ref = MakeRef(VT_BSTR, &yes);
  VARIANT inner_variant_ref = MakeRef(VT_VARIANT, &inner_bool);
  VARIANT inner_null = Make(VT_NULL);

  const HRESULT kMismatch = DISP_E_TYPEMISMATCH;
  struct Case {
    const char* what;
    VARIANT arg;
    HRESULT string_hr;
    std::string text;
    HRESULT bool_hr;
    bool value;
  } cases[] = {
      {"empty", Make(VT_EMPTY), S_OK, "", S_OK, false},
      {"null bstr", Make(VT_BSTR), S_OK, "", kMismatch, false},
      {"bstr",
       [&] {
         VARIANT v = Make(VT_BSTR);
         v.bstrVal = text;
         return v;
       }(),
       S_OK, "Wahr", kMismatch, false},
      {"bstr true",
       [&] {
         VARIANT v = Make(VT_BSTR);
         v.bstrVal = yes;
         return v;
       }(),
       S_OK, " tRuE\t", S_OK, true},
      {"bstr false",
       [&] {
         VARIANT v = Make(VT_BSTR);
         v.bstrVal = no;
         return v;
       }(),
       S_OK, "FALSE", S_OK, false},
      {"bstr zero",
       [&] {
         VARIANT v = Make(VT_BSTR);
         v.bstrVal = zero;
         return v;
       }(),
       S_OK, "-0.0", S_OK, false},
      {"bstr number",
       [&] {
         VARIANT v = Make(VT_BSTR);
         v.bstrVal = number;
         return v;
       }(),
       S_OK, "+2.5e3", S_OK, true},
      {"bstr unpaired",
       [&] {
         VARIANT v = Make(VT_BSTR);
         v.bstrVal = lone;
         return v;
       }(),
       E_INVALIDARG, "", E_INVALIDARG, false},
      // Booleans: any non-zero is true.
      {"bool true", Make(VT_BOOL, 0xFFFF), S_OK, "True", S_OK, true},
      {"bool one", Make(VT_BOOL, 1), S_OK, "True", S_OK, true},
      {"bool false", Make(VT_BOOL, 0), S_OK, "False", S_OK, false},
      // Integers read only their own width.
      {"i1", Make(VT_I1, 0xFFFFFFFFFFFFFF80ull), S_OK, "-128", S_OK, true},
      {"i2", Make(VT_I2, 0x12340000FFFEull), S_OK, "-2", S_OK, true},
      {"i2 zero", Make(VT_I2, 0xFFFF0000ull), S_OK, "0", S_OK, false},
      {"i4", Make(VT_I4, 0x80000000u), S_OK, "-2147483648", S_OK, true},
      {"int", Make(VT_INT, 42), S_OK, "42", S_OK, true},
      {"i8", Make(VT_I8, 0x8000000000000000ull), S_OK, "-9223372036854775808", S_OK, true},
      {"ui1", Make(VT_UI1, 0x1FF), S_OK, "255", S_OK, true},
      {"ui2", Make(VT_UI2, 0xFFFF), S_OK, "65535", S_OK, true},
      {"ui4", Make(VT_UI4, 0xFFFFFFFFu), S_OK, "4294967295", S_OK, true},
      {"uint", Make(VT_UINT, 0), S_OK, "0", S_OK, false},
      {"ui8", Make(VT_UI8, ~0ull), S_OK, "18446744073709551615", S_OK, true},
      // Reals as a client writes them, in any locale.
      {"r8", MakeReal(VT_R8, 1.5), S_OK, "1.5", S_OK, true},
      {"r8 tenth", MakeReal(VT_R8, 0.1), S_OK, "0.1", S_OK, true},
      {"r8 large", MakeReal(VT_R8, 1e20), S_OK, "1E+20", S_OK, true},
      {"r8 small", MakeReal(VT_R8, -1e-5), S_OK, "-1E-05", S_OK, true},
      {"r8 zero", MakeReal(VT_R8, 0.0), S_OK, "0", S_OK, false},
      {"r4", MakeReal(VT_R4, 0.1), S_OK, "0.1", S_OK, true},
      {"cy", Make(VT_CY, 15000), S_OK, "1.5", S_OK, true},
      {"cy negative", Make(VT_CY, static_cast<uint64_t>(-5)), S_OK, "-0.0005", S_OK, true},
      {"cy whole", Make(VT_CY, 20000), S_OK, "2", S_OK, true},
      // By reference, and through one VT_VARIANT reference.
      {"ref bool", MakeRef(VT_BOOL, &true_ref), S_OK, "True", S_OK, true},
      {"ref i4", MakeRef(VT_I4, &i4_ref), S_OK, "-7", S_OK, true},
      {"ref r8", MakeRef(VT_R8, &r8_ref), S_OK, "0.1", S_OK, true},
      {"ref bstr", MakeRef(VT_BSTR, &yes), S_OK, " tRuE\t", S_OK, true},
      {"variant bool", MakeRef(VT_VARIANT, &inner_bool), S_OK, "True", S_OK, true},
      {"variant ref bstr", MakeRef(VT_VARIANT, &inner_ref), S_OK, " tRuE\t", S_OK, true},
      // Refused: no value of the type, or a reference that goes nowhere.
      {"null", Make(VT_NULL), kMismatch, "", kMismatch, false},
      {"variant null", MakeRef(VT_VARIANT, &inner_null), kMismatch, "", kMismatch, false},
      {"variant variant", MakeRef(VT_VARIANT, &inner_variant_ref), kMismatch, "", kMismatch, false},
      {"date", MakeReal(VT_DATE, 45000), kMismatch, "", kMismatch, false},
      {"error", Make(VT_ERROR, 0x80020004u), kMismatch, "", kMismatch, false},
      {"dispatch", Make(VT_DISPATCH), kMismatch, "", kMismatch, false},
      {"unknown", Make(VT_UNKNOWN), kMismatch, "", kMismatch, false},
      {"plain variant", Make(VT_VARIANT), kMismatch, "", kMismatch, false},
      {"array", Make(VT_ARRAY | VT_BSTR), kMismatch, "", kMismatch, false},
      {"ref empty", MakeRef(VT_EMPTY, &true_ref), kMismatch, "", kMismatch, false},
      {"ref null pointer", MakeRef(VT_BSTR, nullptr), kMismatch, "", kMismatch, false},
      {"variant null pointer", MakeRef(VT_VARIANT, nullptr), kMismatch, "", kMismatch, false},
      // Garbage types with a pointer that must not be followed.
      {"bad type", Make(0x0FFF, 1), kMismatch, "", kMismatch, false},
      {"bad ref", Make(VT_BYREF | 0x0123, 8), kMismatch, "", kMismatch, false},
      {"high bits", Make(0xFFFF, 8), kMismatch, "", kMismatch, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = "unchanged";
    EXPECT_EQ(VariantToString(c.arg, &text), c.string_hr);
    EXPECT_EQ(text, c.string_hr == S_OK ? c.text : "unchanged");
    bool value = !c.value;
    EXPECT_EQ(VariantToBool(c.arg, &value), c.bool_hr);
    EXPECT_EQ(value, c.bool_hr == S_OK ? c.value : !c.value);
  }
}

TEST(VariantTest, BoolFromText) {
  struct Case {
    const char16_t* text;
    HRESULT hr;
    bool value;
  } cases[] = {
      {u"true", S_OK, true},
      {u"False", S_OK, false},
      {u"  1 ", S_OK, true},
      {u"0", S_OK, false},
      {u".5", S_OK, true},
      {u"-1", S_OK, true},
      {u"1e999", S_OK, true},
      {u"", DISP_E_TYPEMISMATCH, false},
      {u"yes", DISP_E_TYPEMISMATCH, false},
      {u"1x", DISP_E_TYPEMISMATCH, false},
      {u"nan", DISP_E_TYPEMISMATCH, false},
      {u"inf", DISP_E_TYPEMISMATCH, false},
      {u"+", DISP_E_TYPEMISMATCH, false},
      {u"true false", DISP_E_TYPEMISMATCH, false},
      {u"tru\u00e9", DISP_E_TYPEMISMATCH, false},
  };
  for (const auto& c : cases) {
    VARIANT v = Make(VT_BSTR);
    v.bstrVal = SysAllocString(c.text);
    bool value = !c.value;
    EXPECT_EQ(VariantToBool(v, &value), c.hr) << testing::PrintToString(std::u16string(c.text));
    if (c.hr == S_OK) {
      EXPECT_EQ(value, c.value);
    }
    EXPECT_EQ(VariantClear(&v), S_OK);
  }
}

// An IUnknown that counts its references.
struct Counted {
  IUnknown iface;
  int refs;
};
ULONG CountedAddRef(IUnknown* p) { return ++reinterpret_cast<Counted*>(p)->refs; }
ULONG CountedRelease(IUnknown* p) { return --reinterpret_cast<Counted*>(p)->refs; }
HRESULT CountedQueryInterface(IUnknown*, REFIID, void** out) {
  *out = nullptr;
  return E_NOINTERFACE;
}
const IUnknownVtbl kCountedVtbl = {CountedQueryInterface, CountedAddRef, CountedRelease};

TEST(VariantTest, Clear) {
  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);

  // An owned string is freed (the sanitizer build sees a leak otherwise).
  VARIANT v = Make(VT_BSTR);
  v.bstrVal = SysAllocString(u"owned");
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);

  // Objects are released once, whichever interface type the variant names.
  Counted object{{&kCountedVtbl}, 2};
  for (VARTYPE vt : {VT_UNKNOWN, VT_DISPATCH}) {
    v = Make(vt);
    v.punkVal = &object.iface;
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
  }
  EXPECT_EQ(object.refs, 0);
  v = Make(VT_UNKNOWN);
  EXPECT_EQ(VariantClear(&v), S_OK);

  // References own nothing: neither the string nor the object is touched.
  BSTR kept = SysAllocString(u"kept");
  object.refs = 1;
  IUnknown* unknown = &object.iface;
  for (VARIANT ref : {MakeRef(VT_BSTR, &kept), MakeRef(VT_UNKNOWN, &unknown),
                      MakeRef(VT_VARIANT, &v), MakeRef(VT_ARRAY | VT_BSTR, nullptr)}) {
    EXPECT_EQ(VariantClear(&ref), S_OK);
    EXPECT_EQ(ref.vt, VT_EMPTY);
  }
  EXPECT_EQ(object.refs, 1);
  EXPECT_EQ(SysStringLen(kept), 4u);
  SysFreeString(kept);

  // Scalars just become empty.
  for (VARTYPE vt : {VT_EMPTY, VT_NULL, VT_I4, VT_R8, VT_BOOL, VT_ERROR, VT_CY, VT_DATE}) {
    v = Make(vt, 0xDEADBEEF);
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
  }

  // What we cannot free is left as it is.
  for (VARTYPE vt : {VARTYPE(VT_ARRAY | VT_I4), VARTYPE(VT_VARIANT), VARTYPE(0x0FFF)}) {
    v = Make(vt, 0xDEADBEEF);
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
    EXPECT_EQ(v.vt, vt);
  }
}

}  // namespace
}  // namespace corvane::automation
