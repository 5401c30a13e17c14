// ExecutionError through the connection point: what a sink receives, and a run
// that sinks disturb (unadvising each other, replacing the argument, failing).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/component/surface_fixture.h"

namespace corvane::automation::test {
namespace {

class EventsTest : public SurfaceTest {
 protected:
  void SetUp() override {
    SurfaceTest::SetUp();
    IConnectionPointContainer* container = nullptr;
    ASSERT_EQ(object_->lpVtbl->QueryInterface(object_, &IID_IConnectionPointContainer,
                                              reinterpret_cast<void**>(&container)),
              S_OK);
    IConnectionPoint* other = reinterpret_cast<IConnectionPoint*>(this);
    EXPECT_EQ(container->lpVtbl->FindConnectionPoint(container, &IID_IDispatch, &other),
              CONNECT_E_NOCONNECTION);
    EXPECT_EQ(other, nullptr);
    ASSERT_EQ(container->lpVtbl->FindConnectionPoint(container, &DIID___MergeWordXML, &point_),
              S_OK);
    container->lpVtbl->Release(container);
  }
  void TearDown() override {
    if (point_ != nullptr) point_->lpVtbl->Release(point_);
    SurfaceTest::TearDown();
  }

  DWORD Advise(Sink* sink) {
    DWORD cookie = 0;
    EXPECT_EQ(point_->lpVtbl->Advise(point_, sink->unknown(), &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    return cookie;
  }

  // A run that reports one error: the template is missing.
  void RunWithMissingTemplate(const std::string& model) {
    BSTR data = strings_("/nonexistent/data.xml");
    BSTR path = strings_(model);
    ASSERT_EQ(object_->lpVtbl->ExecuteMergeXML(object_, &data, &path), S_OK);
  }

  IConnectionPoint* point_ = nullptr;
};

TEST_F(EventsTest, SinksDisturbingTheRunDoNotStopIt) {
  std::vector<std::string> log;
  Sink a, b, c, refused;
  b.answers = Sink::kDispatchOnly;
  refused.answers = Sink::kNeither;
  DWORD cookie_b = 0;
  // a unadvises b and leaves another string in the argument; c fails and says
  // why through the exception record. The library frees both.
  a.on_event = [&](VARIANT* text, EXCEPINFO*) {
    log.push_back("a " + Text(text->bstrVal));
    point_->lpVtbl->Unadvise(point_, cookie_b);
    SysFreeString(text->bstrVal);
    text->bstrVal = SysAllocString(u"replaced by a");
    return S_OK;
  };
  b.on_event = [&](VARIANT* text, EXCEPINFO*) {
    log.push_back("b " + Text(text->bstrVal));
    return S_OK;
  };
  c.on_event = [&](VARIANT* text, EXCEPINFO* exception) {
    log.push_back("c " + Text(text->bstrVal));
    if (exception != nullptr) exception->bstrDescription = SysAllocString(u"c failed");
    return DISP_E_EXCEPTION;
  };

  const DWORD cookie_a = Advise(&a);
  cookie_b = Advise(&b);
  const DWORD cookie_c = Advise(&c);
  EXPECT_NE(cookie_a, cookie_b);
  EXPECT_NE(cookie_b, cookie_c);
  DWORD cookie = 99;
  EXPECT_EQ(point_->lpVtbl->Advise(point_, refused.unknown(), &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(refused.refs, 1);
  EXPECT_EQ(a.refs, 2);

  RunWithMissingTemplate("/nonexistent/first.dotx");
  RunWithMissingTemplate("/nonexistent/second.dotx");
  const std::string error = "Error in ExecuteMergeXML;53;File not found: the template ";
  EXPECT_EQ(log, (std::vector<std::string>{
                     "a " + error + "\"/nonexistent/first.dotx\"",
                     "c " + error + "\"/nonexistent/first.dotx\"",
                     "a " + error + "\"/nonexistent/second.dotx\"",
                     "c " + error + "\"/nonexistent/second.dotx\"",
                 }));
  EXPECT_EQ(b.refs, 1);
  EXPECT_EQ(point_->lpVtbl->Unadvise(point_, cookie_b), CONNECT_E_NOCONNECTION);

  // The connections left, in Advise order, each handed out with a reference.
  IEnumConnections* connections = nullptr;
  ASSERT_EQ(point_->lpVtbl->EnumConnections(point_, &connections), S_OK);
  CONNECTDATA data[3] = {};
  ULONG fetched = 0;
  EXPECT_EQ(connections->lpVtbl->Next(connections, 3, data, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(data[0].dwCookie, cookie_a);
  EXPECT_EQ(data[0].pUnk, a.unknown());
  EXPECT_EQ(data[1].dwCookie, cookie_c);
  EXPECT_EQ(c.refs, 4);  // the client's, the connection's, the enumerator's, data[1]'s
  // The sinks are IDispatch objects; call them as such.
  for (ULONG i = 0; i < fetched; ++i) {
    IDispatch* sink = reinterpret_cast<IDispatch*>(data[i].pUnk);
    sink->lpVtbl->Release(sink);
  }
  connections->lpVtbl->Release(connections);

  // Releasing the object with sinks still advised releases them.
  point_->lpVtbl->Release(point_);
  point_ = nullptr;
  EXPECT_EQ(object_->lpVtbl->Release(object_), 0u);
  object_ = nullptr;
  EXPECT_EQ(a.refs, 1);
  EXPECT_EQ(c.refs, 1);
  for (const Sink* s : {&a, &b, &c, &refused}) EXPECT_TRUE(s->problems.empty());
}

TEST_F(EventsTest, InvokeTakesThePathsByPositionOrByName) {
  std::vector<std::string> log;
  Sink sink;
  sink.on_event = [&](VARIANT* text, EXCEPINFO*) {
    log.push_back(Text(text->bstrVal));
    return S_OK;
  };
  const DWORD cookie = Advise(&sink);
  auto str = [&](const char* s) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = strings_(s);
    return v;
  };
  BSTR by_ref = strings_("/nonexistent/by-ref.dotx");
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BSTR | VT_BYREF;
  ref.pbstrVal = &by_ref;
  struct Case {
    std::vector<VARIANT> rgvarg;
    std::vector<DISPID> named;
    std::string model;
  } cases[] = {
      {{str("/nonexistent/positional.dotx"), str("/nonexistent/data.xml")}, {}, "positional"},
      {{str("/nonexistent/data.xml"), str("/nonexistent/named.dotx")}, {0, 1}, "named"},
      {{str("/nonexistent/mixed.dotx"), str("/nonexistent/data.xml")}, {1}, "mixed"},
      {{ref, str("/nonexistent/data.xml")}, {}, "by-ref"},
  };
  for (auto& c : cases) {
    DISPPARAMS params = {c.rgvarg.data(), c.named.data(), static_cast<UINT>(c.rgvarg.size()),
                         static_cast<UINT>(c.named.size())};
    log.clear();
    ASSERT_EQ(object_->lpVtbl->Invoke(object_, DISPID_MergeWordXML_ExecuteMergeXML, &IID_NULL, 0,
                                      DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
              S_OK);
    ASSERT_EQ(log.size(), 1u) << c.model;
    EXPECT_NE(log[0].find("\"/nonexistent/" + c.model + ".dotx\""), std::string::npos) << log[0];
  }
  EXPECT_TRUE(sink.problems.empty());
  EXPECT_EQ(point_->lpVtbl->Unadvise(point_, cookie), S_OK);
  EXPECT_EQ(sink.refs, 1);
}

}  // namespace
}  // namespace corvane::automation::test
