// Clients that come back into the library from an event: a run asked for from
// the handler of the same object's run, another object's run inside it, and
// what a released object leaves in the word processor the thread's objects
// share.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/automation/active_objects.h"
#include "platform/word/word.h"
#include "tests/component/surface_fixture.h"
#include "tests/support/docx_builder.h"

namespace corvane::automation::test {
namespace {

constexpr char kRecords[] =
    "<Orders><Order><Name>Ann</Name></Order><Order><Name>Bob</Name></Order>"
    "<Order><Name>Cy</Name></Order></Orders>";

class ReentryTest : public SurfaceTest {
 protected:
  void SetUp() override {
    SurfaceTest::SetUp();
    dir_ = corvane::test::MakeTempDir("reentry");
    data_ = dir_ + "/orders.xml";
    WriteWhole(data_, kRecords);
    // A field whose path is too long to be read raises events (three) at each
    // record, and the run goes on: a handler is called in the middle of a run.
    noisy_ = dir_ + "/noisy.dotx";
    corvane::test::WriteTemplate(
        noisy_, corvane::test::Para(corvane::test::MergeField("Name", "Orders/Order")) +
                    corvane::test::Para(
                        corvane::test::MergeField("Name", "Orders/" + std::string(40000, 'x'))));
    quiet_ = dir_ + "/quiet.dotx";
    corvane::test::WriteTemplate(
        quiet_, corvane::test::Para(corvane::test::MergeField("Name", "Orders/Order")));
  }

  static void WriteWhole(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }

  bool Exists(const std::string& name) const {
    return access((dir_ + "/" + name).c_str(), F_OK) == 0;
  }

  HRESULT Run(_MergeWordXML* object, const std::string& model) {
    BSTR data = strings_(data_);
    BSTR path = strings_(model);
    return object->lpVtbl->ExecuteMergeXML(object, &data, &path);
  }

  void Set(_MergeWordXML* object, bool save_auto, const std::string& name) {
    VARIANT_BOOL flag = save_auto ? VARIANT_TRUE : VARIANT_FALSE;
    ASSERT_EQ(object->lpVtbl->put_saveAuto(object, &flag), S_OK);
    BSTR text = strings_(name);
    ASSERT_EQ(object->lpVtbl->put_OutputFileName(object, &text), S_OK);
  }

  // Advises `sink` on `object`; the connection point is released at once (the
  // object keeps the sink until it goes).
  static void Advise(_MergeWordXML* object, Sink* sink) {
    IConnectionPointContainer* container = nullptr;
    ASSERT_EQ(object->lpVtbl->QueryInterface(object, &IID_IConnectionPointContainer,
                                             reinterpret_cast<void**>(&container)),
              S_OK);
    IConnectionPoint* point = nullptr;
    ASSERT_EQ(container->lpVtbl->FindConnectionPoint(container, &DIID___MergeWordXML, &point),
              S_OK);
    container->lpVtbl->Release(container);
    DWORD cookie = 0;
    EXPECT_EQ(point->lpVtbl->Advise(point, sink->unknown(), &cookie), S_OK);
    point->lpVtbl->Release(point);
  }

  std::string dir_, data_, noisy_, quiet_;
};

TEST_F(ReentryTest, ARunAskedForFromTheSameObjectsHandlerIsRefusedToTheCallerOnce) {
  Set(object_, true, "Out");
  Sink sink;
  std::vector<std::string> events;
  std::vector<HRESULT> nested;
  sink.on_event = [&](VARIANT* text, EXCEPINFO*) {
    events.push_back(Text(text->bstrVal));
    // By vtable and by name: both refused, neither raising anything.
    nested.push_back(Run(object_, quiet_));
    IDispatch* dispatch = nullptr;
    object_->lpVtbl->QueryInterface(object_, &IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    VARIANT args[2];
    args[0].vt = VT_BSTR;
    args[0].bstrVal = strings_(quiet_);
    args[1].vt = VT_BSTR;
    args[1].bstrVal = strings_(data_);
    DISPPARAMS params = {args, nullptr, 2, 0};
    nested.push_back(dispatch->lpVtbl->Invoke(dispatch, DISPID_MergeWordXML_ExecuteMergeXML,
                                              &IID_NULL, 0, DISPATCH_METHOD, &params, nullptr,
                                              nullptr, nullptr));
    dispatch->lpVtbl->Release(dispatch);
    return S_OK;
  };
  Advise(object_, &sink);
  ASSERT_EQ(Run(object_, noisy_), S_OK);
  // Three events per record, from the outer run alone; its three documents made.
  ASSERT_EQ(events.size(), 9u);
  EXPECT_EQ(events[0].rfind("Error in GetAllMergeFields;6;", 0), 0u) << events[0];
  for (const std::string& e : events) EXPECT_NE(e.find(";6;Overflow"), std::string::npos) << e;
  EXPECT_EQ(nested, std::vector<HRESULT>(18, E_ILLEGAL_METHOD_CALL));
  for (const char* name : {"Out1.doc", "Out2.doc", "Out3.doc"}) EXPECT_TRUE(Exists(name)) << name;
  // The object runs again once its run is over.
  ASSERT_EQ(Run(object_, quiet_), S_OK);
  EXPECT_EQ(events.size(), 9u);
  EXPECT_TRUE(sink.problems.empty());
}

TEST_F(ReentryTest, AnotherObjectsRunInsideAHandlerLeavesTheApplicationToTheOuterRun) {
  _MergeWordXML* inner = NewObject();
  Set(object_, true, "Outer");
  Set(inner, true, "Inner");
  Sink sink;
  int events = 0;
  std::vector<HRESULT> inner_runs;
  sink.on_event = [&](VARIANT*, EXCEPINFO*) {
    if (events++ == 0) inner_runs.push_back(Run(inner, quiet_));
    return S_OK;
  };
  Advise(object_, &sink);
  ASSERT_EQ(Run(object_, noisy_), S_OK);
  EXPECT_EQ(inner_runs, std::vector<HRESULT>{S_OK});
  // The inner run ended inside the outer one without quitting the application
  // they share: the outer run made every document, with no error of a quit
  // application (5021).
  EXPECT_EQ(events, 9);
  for (const char* name :
       {"Outer1.doc", "Outer2.doc", "Outer3.doc", "Inner1.doc", "Inner2.doc", "Inner3.doc"}) {
    EXPECT_TRUE(Exists(name)) << name;
  }
  // The last user quit it.
  EXPECT_EQ(GetActiveObject(word::kApplicationProgId), nullptr);
  EXPECT_EQ(inner->lpVtbl->Release(inner), 0u);
}

TEST_F(ReentryTest, UnsavedDocumentsGoWithTheirObjectAndKeepTheApplicationInUse) {
  // An object whose run leaves its documents open holds the application: a
  // saving run of another object does not quit it, and the library stays in use.
  Set(object_, false, "");
  ASSERT_EQ(Run(object_, quiet_), S_OK);
  _MergeWordXML* saving = NewObject();
  Set(saving, true, "Saved");
  ASSERT_EQ(Run(saving, quiet_), S_OK);
  EXPECT_TRUE(Exists("Saved3.doc"));
  EXPECT_EQ(saving->lpVtbl->Release(saving), 0u);
  EXPECT_NE(GetActiveObject(word::kApplicationProgId), nullptr);
  EXPECT_EQ(word::LiveApplications(), 1);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);

  // Released, the object closes its documents; as the application's last
  // user it quits it, and nothing of the library is left.
  EXPECT_EQ(object_->lpVtbl->Release(object_), 0u);
  object_ = nullptr;
  EXPECT_EQ(GetActiveObject(word::kApplicationProgId), nullptr);
  EXPECT_EQ(word::LiveApplications(), 0);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

}  // namespace
}  // namespace corvane::automation::test
