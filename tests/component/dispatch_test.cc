// IDispatch of the object: names to DISPIDs, and Invoke's reading of what a
// client passes (flags, counts, named arguments, coercions) with the result
// codes and argument indexes it answers.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/component/surface_fixture.h"

namespace corvane::automation::test {
namespace {

// Short aliases for the DISPIDs and dispatch flags used throughout the case tables below.
constexpr DISPID kExecute = DISPID_MergeWordXML_ExecuteMergeXML;
constexpr DISPID kCancel = DISPID_MergeWordXML_CancelMerge;
constexpr DISPID kSaveAuto = DISPID_MergeWordXML_saveAuto;
constexpr DISPID kName = DISPID_MergeWordXML_OutputFileName;
constexpr DISPID kDisplay = DISPID_MergeWordXML_displayEmptyFields;
constexpr WORD kMethod = DISPATCH_METHOD;
constexpr WORD kGet = DISPATCH_PROPERTYGET;
constexpr WORD kPut = DISPATCH_PROPERTYPUT;
// Sentinel preloaded into the argument-error index before each Invoke, so a case expecting it back
// proves Invoke never wrote that out-parameter.
constexpr UINT kUntouched = 0xBADu;

// Fixture over SurfaceTest, whose object_, strings_ and Text helpers all cases use; adds state
// snapshots and VARIANT builders.
class DispatchTest : public SurfaceTest {
 protected:
  // The properties as the vtable reads them.
  struct State {
    bool save_auto;
    std::string name;
    bool display;
    // The defaulted comparison lets EXPECT_EQ compare whole snapshots, and PrintTo makes gtest
    // print a mismatch as {save, "name", display} instead of raw bytes.
    bool operator==(const State&) const = default;
    friend void PrintTo(const State& s, std::ostream* os) {
      *os << "{" << s.save_auto << ", \"" << s.name << "\", " << s.display << "}";
    }
  };
  // Reads through the vtable getters rather than Invoke, so a check of the state does not depend
  // on the dispatch path under test; a VARIANT_BOOL counts as true only when it equals
  // VARIANT_TRUE exactly.
  State Read() {
    VARIANT_BOOL save = 0, display = 0;
    BSTR name = nullptr;
    EXPECT_EQ(object_->lpVtbl->get_saveAuto(object_, &save), S_OK);
    EXPECT_EQ(object_->lpVtbl->get_OutputFileName(object_, &name), S_OK);
    EXPECT_EQ(object_->lpVtbl->get_displayEmptyFields(object_, &display), S_OK);
    // Text copies the name into the snapshot before the BSTR is freed on the next line.
    State state{save == VARIANT_TRUE, Text(name), display == VARIANT_TRUE};
    SysFreeString(name);
    return state;
  }
  // Every case starts from these values, so that a put shows in either direction.
  static constexpr bool kStartSave = false, kStartDisplay = true;
  // Resets all three properties through the direct setters; an ASSERT failure here returns from
  // Start early, and the case that called it still runs.
  void Start() {
    VARIANT_BOOL save = kStartSave ? VARIANT_TRUE : VARIANT_FALSE;
    VARIANT_BOOL display = kStartDisplay ? VARIANT_TRUE : VARIANT_FALSE;
    BSTR name = strings_("start");
    ASSERT_EQ(object_->lpVtbl->put_saveAuto(object_, &save), S_OK);
    ASSERT_EQ(object_->lpVtbl->put_OutputFileName(object_, &name), S_OK);
    ASSERT_EQ(object_->lpVtbl->put_displayEmptyFields(object_, &display), S_OK);
  }

  // Names arrive by value so each u16string can lend a mutable LPOLESTR that stays valid for the
  // whole call; every id slot is preset to 12345 so a slot GetIDsOfNames leaves unwritten shows up
  // in the comparison.
  HRESULT Names(std::vector<std::u16string> names, std::vector<DISPID>* ids,
                REFIID riid = &IID_NULL) {
    std::vector<LPOLESTR> pointers;
    for (auto& n : names) pointers.push_back(n.data());
    ids->assign(names.size(), 12345);
    // The name count is cast to UINT as the interface requires, and the locale argument is a fixed
    // value.
    return object_->lpVtbl->GetIDsOfNames(object_, riid, pointers.data(),
                                          static_cast<UINT>(names.size()), 0x0409, ids->data());
  }

  // VT_BOOL true is the all-ones 16-bit pattern 0xFFFF, false is 0.
  VARIANT Bool(bool b) { return Scalar(VT_BOOL, b ? 0xFFFF : 0); }
  // Writing all 64 bits through ullVal zeroes the whole value area, so narrower members such as
  // lVal or boolVal read only the bits given and no leftover garbage.
  VARIANT Scalar(VARTYPE vt, uint64_t bits) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    v.ullVal = bits;
    return v;
  }
  // The BSTR comes from the fixture's strings_ helper.
  VARIANT Str(const char* s) {
    VARIANT v = Scalar(VT_BSTR, 0);
    v.bstrVal = strings_(s);
    return v;
  }
  // Sets VT_BYREF on top of the given type; the pointee must outlive the Invoke that reads it.
  VARIANT Ref(VARTYPE vt, void* p) {
    VARIANT v = Scalar(vt | VT_BYREF, 0);
    v.byref = p;
    return v;
  }
};

// Each case lists the names passed, the expected result and the expected id per slot; names after
// the first resolve as parameter positions of the first, and matching ignores case, e.g. SXMLPATH
// gives 0 and smodelepath gives 1 for ExecuteMergeXML.
TEST_F(DispatchTest, NamesToDispids) {
  const DISPID U = DISPID_UNKNOWN;
  struct Case {
    std::vector<std::u16string> names;
    HRESULT hr;
    std::vector<DISPID> ids;
  } cases[] = {
      {{u"ExecuteMergeXML"}, S_OK, {kExecute}},
      {{u"EXECUTEMERGEXML", u"smodelepath", u"SXMLPATH"}, S_OK, {kExecute, 1, 0}},
      {{u"cancelmerge"}, S_OK, {kCancel}},
      {{u"SaveAuto", u"bSaveAuto"}, S_OK, {kSaveAuto, 0}},
      {{u"outputfilename", u"sOutputFileName"}, S_OK, {kName, 0}},
      {{u"displayEmptyFields", u"BDISPLAYEMPTYFIELDS"}, S_OK, {kDisplay, 0}},
      // Unknown names leave DISPID_UNKNOWN in their slot and only there.
      {{u"ExecuteMergeXML", u"sXMLPath", u"sOther"}, DISP_E_UNKNOWNNAME, {kExecute, 0, U}},
      {{u"CancelMerge", u"sXMLPath"}, DISP_E_UNKNOWNNAME, {kCancel, U}},
      {{u"saveAuto", u"sXMLPath"}, DISP_E_UNKNOWNNAME, {kSaveAuto, U}},
      {{u"Nothing", u"sXMLPath"}, DISP_E_UNKNOWNNAME, {U, U}},
      {{u"ExecuteMergeXM"}, DISP_E_UNKNOWNNAME, {U}},
      {{u"ExecuteMergeXMLs"}, DISP_E_UNKNOWNNAME, {U}},
      {{u""}, DISP_E_UNKNOWNNAME, {U}},
      {{u"ExecutionError"}, DISP_E_UNKNOWNNAME, {U}},
      {{u"s\u00c1veAuto"}, DISP_E_UNKNOWNNAME, {U}},
  };
  for (const auto& c : cases) {
    // The trace labels any failure with the first name of the case, converted to a BSTR and then
    // to text.
    SCOPED_TRACE(Text(strings_(c.names[0])));
    std::vector<DISPID> ids;
    EXPECT_EQ(Names(c.names, &ids), c.hr);
    EXPECT_EQ(ids, c.ids);
  }

  std::vector<DISPID> ids;
  // Any riid other than IID_NULL is refused, including IID_IDispatch itself and a null pointer.
  EXPECT_EQ(Names({u"saveAuto"}, &ids, &IID_IDispatch), DISP_E_UNKNOWNINTERFACE);
  EXPECT_EQ(Names({u"saveAuto"}, &ids, nullptr), DISP_E_UNKNOWNINTERFACE);
  DISPID id = 0;
  LPOLESTR null_name = nullptr;
  // A null name array is E_POINTER, while a null entry inside a valid array counts as an unknown
  // name and still gets DISPID_UNKNOWN written to its slot.
  EXPECT_EQ(object_->lpVtbl->GetIDsOfNames(object_, &IID_NULL, nullptr, 1, 0, &id), E_POINTER);
  EXPECT_EQ(object_->lpVtbl->GetIDsOfNames(object_, &IID_NULL, &null_name, 1, 0, &id),
            DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);
  // Zero names is E_INVALIDARG even though both pointers are valid.
  EXPECT_EQ(object_->lpVtbl->GetIDsOfNames(object_, &IID_NULL, &null_name, 0, 0, &id),
            E_INVALIDARG);
}

TEST_F(DispatchTest, InvokeReadsArgumentsAsClientsSendThem) {
  // The snapshot that Start leaves; every refused case must end with exactly this state.
  const State start{kStartSave, "start", kStartDisplay};
  // These locals are pointed at by VT_BYREF cases or own BSTRs used across the whole loop, so they
  // live outside the table.
  VARIANT_BOOL false_ref = VARIANT_FALSE;
  BSTR ref_name = strings_("Ref");
  VARIANT inner_zero = Str("0");
  // 'a' followed by an unpaired low surrogate; the variant is filled by hand because Str only
  // takes narrow text.
  BSTR lone = strings_(std::u16string{u'a', char16_t{0xDC00}});
  VARIANT lone_arg = Scalar(VT_BSTR, 0);
  lone_arg.bstrVal = lone;
  // The single named id a property put must carry; a put without it, or naming 0 instead, is
  // DISP_E_PARAMNOTFOUND.
  const std::vector<DISPID> put = {DISPID_PROPERTYPUT};

  // Coercions shown by the cases: from start, i4 2, text "True" and bool 1 all set saveAuto true;
  // text "false", VT_EMPTY and a byref variant holding "0" clear displayEmptyFields; name puts
  // turn i4 12 into "12", bool true into "True", and empty or null BSTR into "".
  struct Case {
    const char* what;
    DISPID id;
    WORD flags;
    std::vector<VARIANT> rgvarg;  // as Invoke receives them: last argument first
    std::vector<DISPID> named;
    HRESULT hr;
    // Expected argument-error index into rgvarg, or kUntouched when Invoke must leave it alone;
    // coercion failures of a single put value report 0.
    UINT arg_err;
    // Expected snapshot after the call, compared through Read.
    State after;
  } cases[] = {
      // Puts, each form a client may send.
      {"bool", kSaveAuto, kPut, {Bool(true)}, put, S_OK, kUntouched, {true, "start", true}},
      {"bool 1",
       kSaveAuto,
       kPut,
       {Scalar(VT_BOOL, 1)},
       put,
       S_OK,
       kUntouched,
       {true, "start", true}},
      {"i4", kSaveAuto, kPut, {Scalar(VT_I4, 2)}, put, S_OK, kUntouched, {true, "start", true}},
      {"text", kSaveAuto, kPut, {Str("True")}, put, S_OK, kUntouched, {true, "start", true}},
      {"text false",
       kDisplay,
       kPut,
       {Str("false")},
       put,
       S_OK,
       kUntouched,
       {false, "start", false}},
      {"byref bool",
       kDisplay,
       kPut,
       {Ref(VT_BOOL, &false_ref)},
       put,
       S_OK,
       kUntouched,
       {false, "start", false}},
      {"empty",
       kDisplay,
       kPut,
       {Scalar(VT_EMPTY, 0)},
       put,
       S_OK,
       kUntouched,
       {false, "start", false}},
      {"byref variant",
       kDisplay,
       kPut,
       {Ref(VT_VARIANT, &inner_zero)},
       put,
       S_OK,
       kUntouched,
       {false, "start", false}},
      {"name", kName, kPut, {Str("Report")}, put, S_OK, kUntouched, {false, "Report", true}},
      {"name i4", kName, kPut, {Scalar(VT_I4, 12)}, put, S_OK, kUntouched, {false, "12", true}},
      {"name bool", kName, kPut, {Bool(true)}, put, S_OK, kUntouched, {false, "True", true}},
      {"name empty", kName, kPut, {Scalar(VT_EMPTY, 0)}, put, S_OK, kUntouched, {false, "", true}},
      {"name null", kName, kPut, {Scalar(VT_BSTR, 0)}, put, S_OK, kUntouched, {false, "", true}},
      {"name byref",
       kName,
       kPut,
       {Ref(VT_BSTR, &ref_name)},
       put,
       S_OK,
       kUntouched,
       {false, "Ref", true}},
      // Refused puts change nothing.
      {"bad text", kSaveAuto, kPut, {Str("maybe")}, put, DISP_E_TYPEMISMATCH, 0, start},
      {"name null variant", kName, kPut, {Scalar(VT_NULL, 0)}, put, DISP_E_TYPEMISMATCH, 0, start},
      {"name object", kName, kPut, {Scalar(VT_DISPATCH, 0)}, put, DISP_E_TYPEMISMATCH, 0, start},
      {"name surrogate", kName, kPut, {lone_arg}, put, E_INVALIDARG, 0, start},
      {"not named", kSaveAuto, kPut, {Bool(true)}, {}, DISP_E_PARAMNOTFOUND, kUntouched, start},
      {"named 0", kSaveAuto, kPut, {Bool(true)}, {0}, DISP_E_PARAMNOTFOUND, kUntouched, start},
      {"no value", kSaveAuto, kPut, {}, {}, DISP_E_PARAMNOTFOUND, kUntouched, start},
      {"two values",
       kSaveAuto,
       kPut,
       {Bool(true), Bool(true)},
       put,
       DISP_E_BADPARAMCOUNT,
       kUntouched,
       start},
      {"putref",
       kSaveAuto,
       DISPATCH_PROPERTYPUTREF,
       {Bool(true)},
       put,
       DISP_E_MEMBERNOTFOUND,
       kUntouched,
       start},
      {"put get",
       kSaveAuto,
       kPut | kGet,
       {Bool(true)},
       put,
       DISP_E_MEMBERNOTFOUND,
       kUntouched,
       start},
      {"put method", kCancel, kPut, {Bool(true)}, put, DISP_E_MEMBERNOTFOUND, kUntouched, start},
      // Gets and methods take no arguments they do not declare.
      {"get arg", kSaveAuto, kGet, {Bool(true)}, {}, DISP_E_BADPARAMCOUNT, kUntouched, start},
      {"get as method", kSaveAuto, kMethod, {}, {}, DISP_E_MEMBERNOTFOUND, kUntouched, start},
      {"method as get", kCancel, kGet, {}, {}, DISP_E_MEMBERNOTFOUND, kUntouched, start},
      {"cancel arg", kCancel, kMethod, {Bool(true)}, {}, DISP_E_BADPARAMCOUNT, kUntouched, start},
      {"cancel", kCancel, kMethod | kGet, {}, {}, S_OK, kUntouched, start},
      {"execute one", kExecute, kMethod, {Str("a")}, {}, DISP_E_BADPARAMCOUNT, kUntouched, start},
      {"execute three",
       kExecute,
       kMethod,
       {Str("a"), Str("b"), Str("c")},
       {},
       DISP_E_BADPARAMCOUNT,
       kUntouched,
       start},
      // Argument indexes count in rgvarg, whichever parameter the argument is.
      {"execute bad data",
       kExecute,
       kMethod,
       {Str("model"), Scalar(VT_NULL, 0)},
       {},
       DISP_E_TYPEMISMATCH,
       1,
       start},
      {"execute bad model",
       kExecute,
       kMethod,
       {Scalar(VT_UNKNOWN, 0), Str("data")},
       {},
       DISP_E_TYPEMISMATCH,
       0,
       start},
      {"execute named bad",
       kExecute,
       kMethod,
       {Str("model"), Scalar(VT_NULL, 0)},
       {1, 0},
       DISP_E_TYPEMISMATCH,
       1,
       start},
      {"execute named unknown",
       kExecute,
       kMethod,
       {Str("a"), Str("b")},
       {2},
       DISP_E_PARAMNOTFOUND,
       0,
       start},
      {"execute named twice",
       kExecute,
       kMethod,
       {Str("a"), Str("b")},
       {0, 0},
       DISP_E_PARAMNOTFOUND,
       1,
       start},
      {"execute named positional",
       kExecute,
       kMethod,
       {Str("a"), Str("b")},
       {0},
       DISP_E_PARAMNOTFOUND,
       0,
       start},
      {"unknown member", 0x12345, kMethod, {}, {}, DISP_E_MEMBERNOTFOUND, kUntouched, start},
      {"no flags", kSaveAuto, 0, {}, {}, DISP_E_MEMBERNOTFOUND, kUntouched, start},
  };
  // Start runs before every case, so a put that succeeded earlier cannot leak into a later case's
  // expected state.
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    // Empty vectors give zero counts, and with a zero count their data pointers may be null.
    DISPPARAMS params = {c.rgvarg.data(), c.named.data(), static_cast<UINT>(c.rgvarg.size()),
                         static_cast<UINT>(c.named.size())};
    // Left uninitialized on purpose: the check below expects VT_EMPTY from every case, including
    // puts, refusals and cancel's S_OK, so Invoke must write the result whenever it is given one.
    VARIANT result;
    UINT arg_err = kUntouched;
    EXPECT_EQ(object_->lpVtbl->Invoke(object_, c.id, &IID_NULL, 0, c.flags, &params, &result,
                                      nullptr, &arg_err),
              c.hr);
    EXPECT_EQ(arg_err, c.arg_err);
    EXPECT_EQ(result.vt, VT_EMPTY);
    EXPECT_EQ(Read(), c.after);
  }
}

// Successful gets return a typed result, and malformed pointers, counts and interface ids are
// rejected up front.
TEST_F(DispatchTest, InvokeGetsAndMalformedCalls) {
  VARIANT_BOOL yes = VARIANT_TRUE;
  // Non-ASCII text including a character outside the basic plane, compared below as its UTF-8
  // bytes.
  BSTR name = strings_(u"R\u00e9sum\u00e9 \U0001F600");
  ASSERT_EQ(object_->lpVtbl->put_displayEmptyFields(object_, &yes), S_OK);
  ASSERT_EQ(object_->lpVtbl->put_OutputFileName(object_, &name), S_OK);

  // One get per property; displayEmptyFields is asked with get and method flags together, which
  // Invoke accepts as a get.
  struct Get {
    DISPID id;
    WORD flags;
    VARTYPE vt;
    VARIANT_BOOL boolean;
    std::string text;
  } gets[] = {
      {kSaveAuto, kGet, VT_BOOL, VARIANT_FALSE, ""},
      {kDisplay, kGet | kMethod, VT_BOOL, VARIANT_TRUE, ""},
      {kName, kGet, VT_BSTR, 0, "R\xc3\xa9sum\xc3\xa9 \xf0\x9f\x98\x80"},
  };
  for (const auto& g : gets) {
    VARIANT result;
    result.vt = 0x7777;  // what an uninitialized variant may hold
    // Null arrays are acceptable here because both counts are zero; the null puArgErr below is
    // likewise allowed.
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    ASSERT_EQ(object_->lpVtbl->Invoke(object_, g.id, &IID_NULL, 0, g.flags, &none, &result, nullptr,
                                      nullptr),
              S_OK);
    ASSERT_EQ(result.vt, g.vt);
    if (g.vt == VT_BOOL) {
      EXPECT_EQ(result.boolVal, g.boolean);
    } else {
      EXPECT_EQ(Text(result.bstrVal), g.text);
    }
    // Clearing frees the BSTR the name get returns and must succeed on the bool results too.
    EXPECT_EQ(VariantClear(&result), S_OK);
  }

  // Pointers a client may get wrong: refused, never followed.
  VARIANT result;
  // Initialized once so each VariantClear after a case is valid whether or not Invoke wrote
  // anything.
  VariantInit(&result);
  VARIANT arg = Bool(true);
  DISPID put = DISPID_PROPERTYPUT;
  // DISPPARAMS is held by value, so separate flags ask the loop to pass null for params or result;
  // riid is a pointer here and may itself be null.
  struct Malformed {
    const char* what;
    DISPID id;
    WORD flags;
    DISPPARAMS params;
    bool null_params;
    bool null_result;
    REFIID riid;
    HRESULT hr;
  } cases[] = {
      {"get without result",
       kSaveAuto,
       kGet,
       {nullptr, nullptr, 0, 0},
       false,
       true,
       &IID_NULL,
       E_POINTER},
      {"put without params", kSaveAuto, kPut, {}, true, false, &IID_NULL, E_POINTER},
      {"execute without params", kExecute, kMethod, {}, true, false, &IID_NULL, E_POINTER},
      {"cancel without params", kCancel, kMethod, {}, true, false, &IID_NULL, S_OK},
      {"get without params", kName, kGet, {}, true, false, &IID_NULL, S_OK},
      {"huge count, no array",
       kExecute,
       kMethod,
       {nullptr, nullptr, 0xFFFFFFFFu, 0},
       false,
       false,
       &IID_NULL,
       E_POINTER},
      {"named, no ids", kSaveAuto, kPut, {&arg, nullptr, 1, 1}, false, false, &IID_NULL, E_POINTER},
      {"more named than args",
       kSaveAuto,
       kPut,
       {&arg, &put, 1, 2},
       false,
       false,
       &IID_NULL,
       E_INVALIDARG},
      {"interface id",
       kSaveAuto,
       kPut,
       {&arg, &put, 1, 1},
       false,
       false,
       &IID_IDispatch,
       DISP_E_UNKNOWNINTERFACE},
      {"null interface id", kCancel, kMethod, {}, false, false, nullptr, DISP_E_UNKNOWNINTERFACE},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(object_->lpVtbl->Invoke(object_, c.id, c.riid, 0, c.flags,
                                      c.null_params ? nullptr : &c.params,
                                      c.null_result ? nullptr : &result, nullptr, nullptr),
              c.hr);
    // Cleared after each case so a result written by a successful case does not carry into the
    // next.
    EXPECT_EQ(VariantClear(&result), S_OK);
  }
  // Preset to true so reading false proves the getter wrote it and that no malformed put, such as
  // the one refused for its interface id, changed saveAuto.
  VARIANT_BOOL save = VARIANT_TRUE;
  ASSERT_EQ(object_->lpVtbl->get_saveAuto(object_, &save), S_OK);
  EXPECT_EQ(save, VARIANT_FALSE);

  // Both outputs are preset to non-null values so the checks prove the type-info calls overwrite
  // them: a count of 0, and null info alongside DISP_E_BADINDEX for index 0.
  UINT count = 7;
  void* info = &count;
  EXPECT_EQ(object_->lpVtbl->GetTypeInfoCount(object_, &count), S_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(object_->lpVtbl->GetTypeInfo(object_, 0, 0, &info), DISP_E_BADINDEX);
  EXPECT_EQ(info, nullptr);
  // Null output pointers are E_POINTER for both type-info calls.
  EXPECT_EQ(object_->lpVtbl->GetTypeInfoCount(object_, nullptr), E_POINTER);
  EXPECT_EQ(object_->lpVtbl->GetTypeInfo(object_, 0, 0, nullptr), E_POINTER);
}

}  // namespace
}  // namespace corvane::automation::test
