// _MergeWordXML2 and __MergeWordXML2 at the binary boundary: the same object
// behind both dual interfaces, the new members in vtable order and by name, the
// run's options obeyed, and both connection points with a sink of each kind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "component/automation_check.h"
#include "corvane/language.h"
#include "platform/automation/error.h"
#include "tests/component/surface_fixture.h"
#include "tests/support/docx_builder.h"
#include "tests/support/merge_fixture.h"
#include "tests/support/test_files.h"

namespace corvane::automation::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The vtable as the header lays it out, entry for entry after _MergeWordXML's.
static_assert(offsetof(_MergeWordXML2Vtbl, get_displayEmptyFields) == 14 * sizeof(void*));
static_assert(offsetof(_MergeWordXML2Vtbl, put_FirstRecord) == 15 * sizeof(void*));
static_assert(offsetof(_MergeWordXML2Vtbl, get_Language) == 22 * sizeof(void*));

// A sink for either connection point that logs every event as text:
// "ExecutionError <text>", "RecordDone 2/3", "DocumentSaved <path>".
struct LoggingSink {
  struct Face {
    IDispatch iface;
    LoggingSink* self;
  } face{{&kVtbl}, this};
  const IID* events = &DIID___MergeWordXML2;  // what it answers besides IDispatch
  bool answers_dispatch = true;
  int refs = 1;
  std::vector<std::string> log;

  IUnknown* unknown() { return reinterpret_cast<IUnknown*>(&face.iface); }
  static LoggingSink* Of(IDispatch* p) { return reinterpret_cast<Face*>(p)->self; }

  static HRESULT QueryInterface(IDispatch* p, REFIID riid, void** out) {
    LoggingSink* s = Of(p);
    bool yes = IsIid(riid, IID_IUnknown) || IsIid(riid, *s->events) ||
               (s->answers_dispatch && IsIid(riid, IID_IDispatch));
    *out = yes ? p : nullptr;
    if (yes) ++s->refs;
    return yes ? S_OK : E_NOINTERFACE;
  }
  static ULONG AddRef(IDispatch* p) { return ++Of(p)->refs; }
  static ULONG Release(IDispatch* p) { return --Of(p)->refs; }
  static HRESULT GetTypeInfoCount(IDispatch*, UINT*) { return E_NOTIMPL; }
  static HRESULT GetTypeInfo(IDispatch*, UINT, LCID, void**) { return E_NOTIMPL; }
  static HRESULT GetIDsOfNames(IDispatch*, REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
  }
  static HRESULT Invoke(IDispatch* p, DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO*, UINT*) {
    LoggingSink* s = Of(p);
    const VARIANT* a = params->rgvarg;
    std::string entry = "unexpected call shape";
    if (flags != DISPATCH_METHOD || result != nullptr || params->cNamedArgs != 0) {
    } else if (id == DISPID_MergeWordXML_ExecutionError && params->cArgs == 1 &&
               a[0].vt == (VT_VARIANT | VT_BYREF) && a[0].pvarVal->vt == VT_BSTR) {
      entry = "ExecutionError " + Text(a[0].pvarVal->bstrVal);
    } else if (id == DISPID_MergeWordXML2_RecordDone && params->cArgs == 2 && a[0].vt == VT_I4 &&
               a[1].vt == VT_I4) {
      entry = "RecordDone " + std::to_string(a[1].lVal) + "/" + std::to_string(a[0].lVal);
    } else if (id == DISPID_MergeWordXML2_DocumentSaved && params->cArgs == 1 &&
               a[0].vt == VT_BSTR) {
      entry = "DocumentSaved " + Text(a[0].bstrVal);
    }
    s->log.push_back(entry);
    return S_OK;
  }
  static const IDispatchVtbl kVtbl;
};
inline const IDispatchVtbl LoggingSink::kVtbl = {
    QueryInterface, AddRef, Release, GetTypeInfoCount, GetTypeInfo, GetIDsOfNames, Invoke};

class Interface2Test : public SurfaceTest {
 protected:
  void SetUp() override {
    SurfaceTest::SetUp();
    ASSERT_EQ(object_->lpVtbl->QueryInterface(object_, &IID__MergeWordXML2,
                                              reinterpret_cast<void**>(&o2_)),
              S_OK);
    dir_ = corvane::test::MakeTempDir("interface2");
  }
  void TearDown() override {
    for (IConnectionPoint* p : points_) {
      if (p != nullptr) p->lpVtbl->Release(p);
    }
    if (o2_ != nullptr) o2_->lpVtbl->Release(o2_);
    std::filesystem::remove_all(dir_);
    SurfaceTest::TearDown();
  }

  IConnectionPoint* Point(const IID& events) {
    IConnectionPointContainer* container = nullptr;
    EXPECT_EQ(object_->lpVtbl->QueryInterface(object_, &IID_IConnectionPointContainer,
                                              reinterpret_cast<void**>(&container)),
              S_OK);
    IConnectionPoint* point = nullptr;
    EXPECT_EQ(container->lpVtbl->FindConnectionPoint(container, &events, &point), S_OK);
    container->lpVtbl->Release(container);
    points_.push_back(point);
    return point;
  }

  // Three records, A empty in the second.
  void WriteInputs() {
    corvane::test::WriteFile(dir_ + "/data.xml",
                             "<R><E><A>one</A></E><E><A/></E><E><A>three</A></E></R>");
    corvane::test::WriteTemplate(dir_ + "/model.dotx",
                                 corvane::test::Para(corvane::test::MergeField("A", "R/E")));
  }
  void Run() {
    BSTR data = strings_(dir_ + "/data.xml");
    BSTR model = strings_(dir_ + "/model.dotx");
    ASSERT_EQ(o2_->lpVtbl->ExecuteMergeXML(o2_, &data, &model), S_OK);
  }
  HRESULT Invoke(DISPID id, WORD flags, VARIANT* arg, VARIANT* result) {
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params = {arg, flags == DISPATCH_PROPERTYPUT ? &named : nullptr, arg ? 1u : 0u,
                         flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    return o2_->lpVtbl->Invoke(o2_, id, &IID_NULL, 0, flags, &params, result, nullptr, nullptr);
  }

  _MergeWordXML2* o2_ = nullptr;
  std::vector<IConnectionPoint*> points_;
  std::string dir_;
};

TEST_F(Interface2Test, OneObjectBehindBothInterfaces) {
  // The same pointer for either dual interface and IDispatch, one identity.
  for (const IID* iid : {&IID__MergeWordXML, &IID_IDispatch, &IID_IUnknown}) {
    void* p = nullptr;
    ASSERT_EQ(o2_->lpVtbl->QueryInterface(o2_, iid, &p), S_OK);
    EXPECT_EQ(p, static_cast<void*>(o2_));
    static_cast<IUnknown*>(p)->lpVtbl->Release(static_cast<IUnknown*>(p));
  }
  void* p = nullptr;
  EXPECT_EQ(o2_->lpVtbl->QueryInterface(o2_, &DIID___MergeWordXML2, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  // The first interface's members through the second's vtable.
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(o2_->lpVtbl->put_saveAuto(o2_, &flag), S_OK);
  flag = VARIANT_FALSE;
  EXPECT_EQ(object_->lpVtbl->get_saveAuto(object_, &flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
}

TEST_F(Interface2Test, PropertiesByVtableAndByName) {
  LONG n = 0;
  LONGLONG size = 0;
  BSTR tag = nullptr;
  EXPECT_EQ(o2_->lpVtbl->get_FirstRecord(o2_, &n), S_OK);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(o2_->lpVtbl->get_LastRecord(o2_, &n), S_OK);
  EXPECT_EQ(n, 0x7FFFFFFF);
  EXPECT_EQ(o2_->lpVtbl->get_MaxDataSize(o2_, &size), S_OK);
  EXPECT_EQ(size, LONGLONG{2} << 30);
  EXPECT_EQ(o2_->lpVtbl->get_Language(o2_, &tag), S_OK);
  EXPECT_EQ(Text(tag), "");
  SysFreeString(tag);

  // Refused values change nothing.
  EXPECT_EQ(o2_->lpVtbl->put_FirstRecord(o2_, 0), E_INVALIDARG);
  EXPECT_EQ(o2_->lpVtbl->put_LastRecord(o2_, -5), E_INVALIDARG);
  EXPECT_EQ(o2_->lpVtbl->put_MaxDataSize(o2_, 0), E_INVALIDARG);
  EXPECT_EQ(o2_->lpVtbl->put_Language(o2_, strings_("xx-YY")), E_INVALIDARG);
  EXPECT_EQ(o2_->lpVtbl->get_FirstRecord(o2_, nullptr), E_POINTER);
  EXPECT_EQ(o2_->lpVtbl->put_FirstRecord(o2_, 4), S_OK);
  EXPECT_EQ(o2_->lpVtbl->put_MaxDataSize(o2_, LONGLONG{5} << 30), S_OK);
  EXPECT_EQ(o2_->lpVtbl->put_Language(o2_, strings_("fr-CH")), S_OK);

  // Names resolve to the header's DISPIDs, case ignored.
  const std::pair<std::u16string, DISPID> names[] = {
      {u"FirstRecord", DISPID_MergeWordXML2_FirstRecord},
      {u"lastrecord", DISPID_MergeWordXML2_LastRecord},
      {u"MaxDataSize", DISPID_MergeWordXML2_MaxDataSize},
      {u"LANGUAGE", DISPID_MergeWordXML2_Language},
      {u"saveAuto", DISPID_MergeWordXML_saveAuto},
  };
  for (auto [name, id] : names) {
    LPOLESTR p = name.data();
    DISPID got = 0;
    EXPECT_EQ(o2_->lpVtbl->GetIDsOfNames(o2_, &IID_NULL, &p, 1, 0, &got), S_OK);
    EXPECT_EQ(got, id);
  }

  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(Invoke(DISPID_MergeWordXML2_FirstRecord, DISPATCH_PROPERTYGET, nullptr, &result), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 4);
  ASSERT_EQ(Invoke(DISPID_MergeWordXML2_MaxDataSize, DISPATCH_PROPERTYGET, nullptr, &result), S_OK);
  EXPECT_EQ(result.vt, VT_I8);
  EXPECT_EQ(result.llVal, LONGLONG{5} << 30);
  ASSERT_EQ(Invoke(DISPID_MergeWordXML2_Language, DISPATCH_PROPERTYGET, nullptr, &result), S_OK);
  EXPECT_EQ(Text(result.bstrVal), "fr-CH");
  VariantClear(&result);

  // Puts by name take what reads as a whole number.
  struct Case {
    VARTYPE vt;
    double real;
    const char* text;
    HRESULT hr;
    LONG after;
  } cases[] = {
      {VT_I4, 7, nullptr, S_OK, 7},
      {VT_R8, 3.0, nullptr, S_OK, 3},
      {VT_BSTR, 0, " 12 ", S_OK, 12},
      {VT_R8, 2.5, nullptr, DISP_E_TYPEMISMATCH, 12},
      {VT_BSTR, 0, "twelve", DISP_E_TYPEMISMATCH, 12},
      {VT_R8, 1e20, nullptr, DISP_E_OVERFLOW, 12},
      {VT_I4, 0, nullptr, E_INVALIDARG, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : std::to_string(c.real));
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = c.vt;
    if (c.vt == VT_I4) arg.lVal = static_cast<LONG>(c.real);
    if (c.vt == VT_R8) arg.dblVal = c.real;
    if (c.vt == VT_BSTR) arg.bstrVal = strings_(c.text);
    EXPECT_EQ(Invoke(DISPID_MergeWordXML2_LastRecord, DISPATCH_PROPERTYPUT, &arg, nullptr), c.hr);
    EXPECT_EQ(o2_->lpVtbl->get_LastRecord(o2_, &n), S_OK);
    EXPECT_EQ(n, c.after);
  }
}

TEST_F(Interface2Test, TwoConnectionPoints) {
  IConnectionPoint* errors = Point(DIID___MergeWordXML);
  IConnectionPoint* progress = Point(DIID___MergeWordXML2);
  ASSERT_NE(errors, nullptr);
  ASSERT_NE(progress, nullptr);
  EXPECT_NE(errors, progress);
  IID iid{};
  EXPECT_EQ(progress->lpVtbl->GetConnectionInterface(progress, &iid), S_OK);
  EXPECT_TRUE(IsIid(&iid, DIID___MergeWordXML2));
  EXPECT_EQ(errors->lpVtbl->GetConnectionInterface(errors, &iid), S_OK);
  EXPECT_TRUE(IsIid(&iid, DIID___MergeWordXML));

  // The container lists both, in that order.
  IConnectionPointContainer* container = nullptr;
  ASSERT_EQ(progress->lpVtbl->GetConnectionPointContainer(progress, &container), S_OK);
  IEnumConnectionPoints* all = nullptr;
  ASSERT_EQ(container->lpVtbl->EnumConnectionPoints(container, &all), S_OK);
  IConnectionPoint* listed[3] = {};
  ULONG fetched = 0;
  EXPECT_EQ(all->lpVtbl->Next(all, 3, listed, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(listed[0], errors);
  EXPECT_EQ(listed[1], progress);
  for (ULONG i = 0; i < fetched; ++i) listed[i]->lpVtbl->Release(listed[i]);
  all->lpVtbl->Release(all);
  container->lpVtbl->Release(container);

  // A cookie belongs to its own point; a sink that answers neither the event
  // interface nor IDispatch is refused.
  LoggingSink sink;
  DWORD cookie = 0;
  ASSERT_EQ(progress->lpVtbl->Advise(progress, sink.unknown(), &cookie), S_OK);
  EXPECT_EQ(errors->lpVtbl->Unadvise(errors, cookie), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(progress->lpVtbl->Unadvise(progress, cookie), S_OK);
  EXPECT_EQ(progress->lpVtbl->Unadvise(progress, cookie), CONNECT_E_NOCONNECTION);
  LoggingSink other;
  other.events = &DIID___MergeWordXML;
  other.answers_dispatch = false;
  EXPECT_EQ(progress->lpVtbl->Advise(progress, other.unknown(), &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(sink.refs, 1);
  EXPECT_EQ(other.refs, 1);
}

TEST_F(Interface2Test, SinksOfEachKindHearTheirOwnEvents) {
  WriteInputs();
  IConnectionPoint* errors = Point(DIID___MergeWordXML);
  IConnectionPoint* progress = Point(DIID___MergeWordXML2);
  LoggingSink error_sink, progress_sink, dispatch_sink;
  error_sink.events = &DIID___MergeWordXML;
  dispatch_sink.events = &IID_IDispatch;
  DWORD error_cookie = 0, progress_cookie = 0, dispatch_cookie = 0;
  ASSERT_EQ(errors->lpVtbl->Advise(errors, error_sink.unknown(), &error_cookie), S_OK);
  ASSERT_EQ(progress->lpVtbl->Advise(progress, progress_sink.unknown(), &progress_cookie), S_OK);
  ASSERT_EQ(progress->lpVtbl->Advise(progress, dispatch_sink.unknown(), &dispatch_cookie), S_OK);

  // Records 2 and 3 of 3, saved in a folder of their own (named without its
  // separator).
  VARIANT_BOOL yes = VARIANT_TRUE;
  ASSERT_EQ(o2_->lpVtbl->put_saveAuto(o2_, &yes), S_OK);
  ASSERT_EQ(o2_->lpVtbl->put_FirstRecord(o2_, 2), S_OK);
  std::filesystem::create_directory(dir_ + "/out");
  ASSERT_EQ(o2_->lpVtbl->put_OutputFolder(o2_, strings_(dir_ + "/out")), S_OK);
  BSTR folder = nullptr;
  ASSERT_EQ(o2_->lpVtbl->get_OutputFolder(o2_, &folder), S_OK);
  EXPECT_EQ(Text(folder), dir_ + "/out");
  SysFreeString(folder);
  Run();
  const std::vector<std::string> expected = {
      "DocumentSaved " + dir_ + "/out/2.doc", "RecordDone 2/3",
      "DocumentSaved " + dir_ + "/out/3.doc", "RecordDone 3/3"};
  EXPECT_EQ(progress_sink.log, expected);
  EXPECT_EQ(dispatch_sink.log, expected);
  EXPECT_THAT(error_sink.log, IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/out/1.doc"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/3.doc"));
  EXPECT_EQ(corvane::test::DocumentText(dir_ + "/out/3.doc"), "three");

  // Unadvised, a sink hears nothing more. A data file over the size limit is an
  // error on the other point, and no record is done.
  ASSERT_EQ(progress->lpVtbl->Unadvise(progress, progress_cookie), S_OK);
  EXPECT_EQ(progress_sink.refs, 1);
  ASSERT_EQ(o2_->lpVtbl->put_MaxDataSize(o2_, 10), S_OK);
  Run();
  EXPECT_EQ(progress_sink.log.size(), 4u);
  EXPECT_EQ(dispatch_sink.log.size(), 4u);
  ASSERT_EQ(error_sink.log.size(), 1u);
  EXPECT_THAT(error_sink.log[0], ::testing::StartsWith("ExecutionError Error in ExecuteMergeXML;"));
  EXPECT_EQ(errors->lpVtbl->Unadvise(errors, error_cookie), S_OK);
  EXPECT_EQ(progress->lpVtbl->Unadvise(progress, dispatch_cookie), S_OK);
}

TEST_F(Interface2Test, LanguageHoldsForTheRunAlone) {
  WriteInputs();
  VARIANT_BOOL yes = VARIANT_TRUE;
  ASSERT_EQ(o2_->lpVtbl->put_saveAuto(o2_, &yes), S_OK);
  ASSERT_EQ(o2_->lpVtbl->put_displayEmptyFields(o2_, &yes), S_OK);
  ASSERT_EQ(o2_->lpVtbl->put_LastRecord(o2_, 2), S_OK);
  SetThreadLanguage(kLanguageEnglishUS);
  ASSERT_EQ(o2_->lpVtbl->put_Language(o2_, strings_("fr-CH")), S_OK);
  Run();
  EXPECT_EQ(corvane::test::DocumentText(dir_ + "/2.doc"), "Champ vide");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/3.doc"));
  EXPECT_EQ(ThreadLanguage(), kLanguageEnglishUS);
  // "" goes back to the thread's language.
  ASSERT_EQ(o2_->lpVtbl->put_Language(o2_, strings_("")), S_OK);
  Run();
  EXPECT_EQ(corvane::test::DocumentText(dir_ + "/2.doc"), "Field empty");
}

// Check hands the object's options to the dry run the library installed and
// gives back its report, or its reason for failing.
TEST_F(Interface2Test, CheckRunsTheInstalledDryRun) {
  BSTR report = reinterpret_cast<BSTR>(this);
  CheckFunction installed = InstalledCheck();
  InstallCheck(nullptr);
  EXPECT_EQ(o2_->lpVtbl->Check(o2_, strings_("d.xml"), strings_("t.dotx"), &report), E_NOTIMPL);
  EXPECT_EQ(report, nullptr);

  static CheckRequest seen;
  InstallCheck([](const CheckRequest& request) -> std::string {
    seen = request;
    if (request.template_path == "bad.dotx") throw Error(E_FAIL, "cannot open bad.dotx");
    return "{\"problems\": 0}";
  });
  BSTR name = strings_("Letter");
  VARIANT_BOOL yes = VARIANT_TRUE;
  ASSERT_EQ(o2_->lpVtbl->put_OutputFileName(o2_, &name), S_OK);
  ASSERT_EQ(o2_->lpVtbl->put_displayEmptyFields(o2_, &yes), S_OK);
  ASSERT_EQ(o2_->lpVtbl->put_MaxDataSize(o2_, 1000), S_OK);
  ASSERT_EQ(o2_->lpVtbl->Check(o2_, strings_("d.xml"), strings_("t.dotx"), &report), S_OK);
  EXPECT_EQ(Text(report), "{\"problems\": 0}");
  SysFreeString(report);
  EXPECT_EQ(seen.data_path, "d.xml");
  EXPECT_EQ(seen.template_path, "t.dotx");
  EXPECT_EQ(seen.output_name, "Letter");
  EXPECT_TRUE(seen.display_empty_fields);
  EXPECT_EQ(seen.max_data_size, 1000u);

  // By name, the result as text; a failure as an exception with the reason.
  VARIANT args[2];
  args[1].vt = args[0].vt = VT_BSTR;
  args[1].bstrVal = strings_("d.xml");
  args[0].bstrVal = strings_("bad.dotx");
  DISPPARAMS params = {args, nullptr, 2, 0};
  VARIANT result;
  VariantInit(&result);
  EXCEPINFO exception{};
  EXPECT_EQ(o2_->lpVtbl->Invoke(o2_, DISPID_MergeWordXML2_Check, &IID_NULL, 0, DISPATCH_METHOD,
                                &params, &result, &exception, nullptr),
            DISP_E_EXCEPTION);
  EXPECT_EQ(Text(exception.bstrDescription), "cannot open bad.dotx");
  EXPECT_EQ(exception.scode, E_FAIL);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  args[0].bstrVal = strings_("t.dotx");
  EXPECT_EQ(o2_->lpVtbl->Invoke(o2_, DISPID_MergeWordXML2_Check, &IID_NULL, 0,
                                DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, &result, nullptr,
                                nullptr),
            S_OK);
  EXPECT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(Text(result.bstrVal), "{\"problems\": 0}");
  VariantClear(&result);
  InstallCheck(installed);
}

}  // namespace
}  // namespace corvane::automation::test
