// A BSTR may hold a zero unit, which the path a merge opens cannot: a path with
// one names no file, even when the part before the zero does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/component/surface_fixture.h"
#include "tests/support/docx_builder.h"

namespace corvane::automation::test {
namespace {

using namespace std::string_literals;

std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class NulPathTest : public SurfaceTest {};

TEST_F(NulPathTest, PathWithAZeroUnitIsAMissingFile) {
  std::vector<std::string> events;
  Sink sink;
  sink.on_event = [&](VARIANT* text, EXCEPINFO*) {
    events.push_back(Text(text->bstrVal));
    return S_OK;
  };
  IConnectionPointContainer* container = nullptr;
  ASSERT_EQ(object_->lpVtbl->QueryInterface(object_, &IID_IConnectionPointContainer,
                                            reinterpret_cast<void**>(&container)),
            S_OK);
  IConnectionPoint* point = nullptr;
  ASSERT_EQ(container->lpVtbl->FindConnectionPoint(container, &DIID___MergeWordXML, &point), S_OK);
  container->lpVtbl->Release(container);
  DWORD cookie = 0;
  ASSERT_EQ(point->lpVtbl->Advise(point, sink.unknown(), &cookie), S_OK);
  VARIANT_BOOL save = VARIANT_TRUE;
  ASSERT_EQ(object_->lpVtbl->put_saveAuto(object_, &save), S_OK);

  struct Case {
    const char* what;
    std::string data, model, name;
    std::string event;  // a part of the one event expected, or "" for none
    std::vector<std::string> files_after;
  } cases[] = {
      {"clean paths", "data.xml", "model.dotx", "Out", "", {"Out1.doc", "data.xml", "model.dotx"}},
      {"data",
       "data.xml\0.bak"s,
       "model.dotx",
       "Out",
       ": file not found",
       {"data.xml", "model.dotx"}},
      {"template",
       "data.xml",
       "model.dotx\0.bak"s,
       "Out",
       ";53;File not found: the template",
       {"data.xml", "model.dotx"}},
      {"output name",
       "data.xml",
       "model.dotx",
       "Out\0put"s,
       "a file name cannot hold a zero",
       {"data.xml", "model.dotx"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = corvane::test::MakeTempDir("nul-path");
    corvane::test::WriteTemplate(dir + "/model.dotx",
                                 corvane::test::Para(corvane::test::ComplexField(
                                     " MERGEFIELD Name &lt;Root/Record&gt;", "Name")));
    std::ofstream(dir + "/data.xml") << "<Root><Record><Name>Ada</Name></Record></Root>";

    BSTR data = strings_(dir + "/" + c.data);
    BSTR model = strings_(dir + "/" + c.model);
    BSTR name = strings_(c.name);
    ASSERT_EQ(SysStringLen(model), Utf8ToUtf16(dir + "/" + c.model).size());
    ASSERT_EQ(object_->lpVtbl->put_OutputFileName(object_, &name), S_OK);
    events.clear();
    EXPECT_EQ(object_->lpVtbl->ExecuteMergeXML(object_, &data, &model), S_OK);

    EXPECT_EQ(events.size(), c.event.empty() ? 0u : 1u);
    for (const std::string& e : events) {
      EXPECT_EQ(e.rfind("Error in ", 0), 0u) << e;
      EXPECT_NE(e.find(c.event), std::string::npos) << e;
    }
    EXPECT_EQ(Listing(dir), c.files_after);
    EXPECT_TRUE(sink.problems.empty());
    std::filesystem::remove_all(dir);
  }
  EXPECT_EQ(point->lpVtbl->Unadvise(point, cookie), S_OK);
  point->lpVtbl->Release(point);
}

}  // namespace
}  // namespace corvane::automation::test
