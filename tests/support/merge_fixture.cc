#include "tests/support/merge_fixture.h"

#include <filesystem>
#include <fstream>

#include "platform/automation/error.h"
#include "tests/support/docx_reader.h"

namespace corvane::test {

namespace fs = std::filesystem;

std::string Shown(const std::string& name, const std::string& path) {
  return "{MERGEFIELD " + name + " <" + path + ">}";
}

namespace {

std::string RunReader(const std::string& option, const std::string& path) {
  std::string out = ReadDocument(option.empty() ? std::vector<std::string>{path}
                                                : std::vector<std::string>{option, path});
  if (!out.empty() && out.back() == '\n') out.pop_back();  // the reader ends with one
  return out;
}

}  // namespace

std::string DocumentText(const std::string& path) { return RunReader("", path); }

std::string DocumentProblems(const std::string& path) { return RunReader("--check", path); }

MergeFixture::MergeFixture() : dir_(MakeTempDir("merge")) {
  merge_.saveAuto(true);
  merge_.OutputFileName("Out");
  merge_.SubscribeExecutionError([this](const std::string& text) { events_.push_back(text); });
}

MergeFixture::~MergeFixture() {
  // Documents left open belong to the private application: quitting it frees them.
  const Ref<word::Application>& app = env_.last_application();
  if (!app.IsNothing()) {
    try {
      app->Quit();
    } catch (const Error&) {
      // Already quit by the merge.
    }
  }
}

std::string MergeFixture::WriteData(const std::string& xml, const std::string& name) {
  std::string path = dir_ + "/" + name;
  std::ofstream(path, std::ios::binary) << xml;
  return path;
}

std::string MergeFixture::WriteModel(const std::string& body, const std::string& name) {
  std::string path = dir_ + "/" + name;
  WriteTemplate(path, body);
  return path;
}

std::vector<std::string> MergeFixture::Run(const std::string& data, const std::string& model) {
  events_.clear();
  merge_.ExecuteMergeXML(data, model);
  return events_;
}

std::vector<std::string> MergeFixture::RunWith(const std::string& xml, const std::string& body) {
  return Run(WriteData(xml), WriteModel(body));
}

std::vector<std::string> MergeFixture::SavedTexts(const std::string& base) const {
  std::vector<std::string> texts;
  for (int i = 1;; ++i) {
    std::string path = dir_ + "/" + base + std::to_string(i) + ".doc";
    if (!fs::exists(path)) return texts;
    EXPECT_EQ(DocumentProblems(path), "") << path;
    texts.push_back(DocumentText(path));
  }
}

std::vector<std::string> MergeFixture::MadeTexts() {
  std::vector<std::string> texts;
  int n = 0;
  for (const Ref<word::Document>& doc : env_.documents()) {
    std::string path = dir_ + "/made" + std::to_string(++n) + ".docx";
    try {
      doc->SaveAs(path);
      texts.push_back(DocumentText(path));
    } catch (const Error&) {
      texts.push_back("<closed>");
    }
  }
  return texts;
}

}  // namespace corvane::test
