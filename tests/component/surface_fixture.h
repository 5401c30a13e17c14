// A MergeWordXML object made through the library's own class factory, for the
// tests of the automation surface, and the few helpers they share.
#ifndef CORVANE_TESTS_COMPONENT_SURFACE_FIXTURE_H_
#define CORVANE_TESTS_COMPONENT_SURFACE_FIXTURE_H_

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "corvane/automation.h"
#include "platform/automation/bstr.h"
#include "platform/automation/com_support.h"

namespace corvane::automation::test {

// BSTRs made for a test, freed when it ends.
class Strings {
 public:
  Strings() = default;
  Strings(const Strings&) = delete;
  Strings& operator=(const Strings&) = delete;
  ~Strings() {
    for (BSTR s : owned_) SysFreeString(s);
  }
  BSTR operator()(const std::u16string& units) {
    owned_.push_back(SysAllocStringLen(units.data(), static_cast<UINT>(units.size())));
    return owned_.back();
  }
  BSTR operator()(const std::string& utf8) { return (*this)(Utf8ToUtf16(utf8)); }
  BSTR operator()(const char* utf8) { return (*this)(std::string(utf8)); }

 private:
  std::vector<BSTR> owned_;
};

inline std::string Text(BSTR s) {
  std::string out;
  EXPECT_EQ(BstrToUtf8(s, &out), S_OK);
  return out;
}

// An event sink whose answers and handler a test sets; it counts its references
// and notes any call not shaped as the event promises.
struct Sink {
  enum Answers { kEvents, kDispatchOnly, kNeither };

  Sink() = default;
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  IDispatch* ptr() { return &face.iface; }
  IUnknown* unknown() { return reinterpret_cast<IUnknown*>(&face.iface); }

  struct Face {
    IDispatch iface;
    Sink* self;
  } face{{&kVtbl}, this};
  Answers answers = kEvents;
  int refs = 1;
  std::function<HRESULT(VARIANT* text, EXCEPINFO* exception)> on_event;
  std::vector<std::string> problems;

  static Sink* Of(IDispatch* p) { return reinterpret_cast<Face*>(p)->self; }
  static HRESULT QueryInterface(IDispatch* p, REFIID riid, void** out) {
    Sink* s = Of(p);
    bool yes = IsIid(riid, IID_IUnknown) ||
               (s->answers != kNeither && IsIid(riid, IID_IDispatch)) ||
               (s->answers == kEvents && IsIid(riid, DIID___MergeWordXML));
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
  static HRESULT Invoke(IDispatch* p, DISPID id, REFIID riid, LCID lcid, WORD flags,
                        DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT*) {
    Sink* s = Of(p);
    if (id != 1 || !IsIid(riid, IID_NULL) || lcid != 0 || flags != DISPATCH_METHOD ||
        result != nullptr || params == nullptr || params->cArgs != 1 || params->cNamedArgs != 0 ||
        params->rgvarg[0].vt != (VT_VARIANT | VT_BYREF) ||
        params->rgvarg[0].pvarVal->vt != VT_BSTR) {
      s->problems.push_back("unexpected call shape");
      return E_INVALIDARG;
    }
    return s->on_event(params->rgvarg[0].pvarVal, exception);
  }
  static const IDispatchVtbl kVtbl;
};
inline const IDispatchVtbl Sink::kVtbl = {
    Sink::QueryInterface, Sink::AddRef,        Sink::Release, Sink::GetTypeInfoCount,
    Sink::GetTypeInfo,    Sink::GetIDsOfNames, Sink::Invoke};

class SurfaceTest : public testing::Test {
 protected:
  void SetUp() override { object_ = NewObject(); }
  void TearDown() override {
    if (object_ != nullptr) {
      EXPECT_EQ(object_->lpVtbl->Release(object_), 0u);
    }
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
  }

  static _MergeWordXML* NewObject() {
    IClassFactory* factory = nullptr;
    EXPECT_EQ(DllGetClassObject(&CLSID_MergeWordXML, &IID_IClassFactory,
                                reinterpret_cast<void**>(&factory)),
              S_OK);
    _MergeWordXML* object = nullptr;
    EXPECT_EQ(factory->lpVtbl->CreateInstance(factory, nullptr, &IID__MergeWordXML,
                                              reinterpret_cast<void**>(&object)),
              S_OK);
    factory->lpVtbl->Release(factory);
    return object;
  }

  _MergeWordXML* object_ = nullptr;
  Strings strings_;
};

}  // namespace corvane::automation::test

#endif  // CORVANE_TESTS_COMPONENT_SURFACE_FIXTURE_H_
