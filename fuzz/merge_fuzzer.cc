// The whole merge on a data file and a template's main part cut from one input at
// its first zero byte (data before it, main part after it; no zero byte: data
// alone, with an empty main part). Every document the merge saves must be
// complete and read back, the inputs must stay as they were, every event must be
// a trapped error or the shared-cell message, and nothing else may appear in the
// folder. The first eight records are merged; the rest are left, so that inputs
// with thousands of records stay quick.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "component/merge_word_xml_env.h"
#include "corvane/merge_word_xml.h"
#include "engine/merge_run_control.h"
#include "fuzz/fuzz_support.h"
#include "platform/automation/error.h"
#include "platform/env.h"
#include "platform/word/word.h"
#include "resources/messages.h"

namespace {

using corvane::Ref;
using corvane::fuzz::Check;

// A fresh application for every run, never one left running by the last: the
// runs of one process must not depend on each other.
class FreshApplicationEnv : public corvane::EnvWrapper {
 public:
  FreshApplicationEnv() : EnvWrapper(corvane::Env::Default()) {}
  Ref<corvane::word::Application> GetActiveApplication(const std::string&) override {
    throw corvane::Error(corvane::kErrCannotCreateObject, "no running application");
  }
  Ref<corvane::word::Application> CreateApplication(const std::string&) override {
    return corvane::word::NewApplication();
  }
};

bool IsEvent(const std::string& text) {
  if (text.rfind("Error in ", 0) == 0) {
    size_t first = text.find(';');
    size_t second = first == std::string::npos ? first : text.find(';', first + 1);
    return second != std::string::npos && second > first + 1;
  }
  return text == corvane::resources::LoadMessage(corvane::resources::kMsgSharedCell);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane::fuzz;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t cut = input.find('\0');
  std::string_view xml = input.substr(0, cut);
  std::string_view main =
      cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

  const std::string dir = ScratchDir();
  const std::string template_bytes = TemplateAround(main);
  WriteFile(dir + "/data.xml", xml);
  WriteFile(dir + "/template.dotx", template_bytes);

  static FreshApplicationEnv env;
  corvane::RecordRange records(1, 8);
  std::vector<std::string> events;
  {
    corvane::MergeWordXML merge = corvane::MergeWordXMLOn(&env, &records);
    merge.saveAuto(true);
    merge.OutputFileName("Out");
    merge.SubscribeExecutionError([&](const std::string& text) { events.push_back(text); });
    merge.ExecuteMergeXML(dir + "/data.xml", dir + "/template.dotx");
  }
  for (const std::string& e : events) Check(IsEvent(e));

  Check(ReadFile(dir + "/data.xml") == xml);
  Check(ReadFile(dir + "/template.dotx") == template_bytes);
  for (const std::string& name : ScratchEntries()) {
    if (name == "data.xml" || name == "template.dotx") continue;
    // Out1.doc to Out8.doc, each a package a new document can be made from.
    Check(name.size() == 8 && name.rfind("Out", 0) == 0 && name[3] >= '1' && name[3] <= '8' &&
          name.substr(4) == ".doc");
    Ref<corvane::word::Application> app = corvane::word::NewApplication();
    try {
      app->Documents()->Add(dir + "/" + name, false);
    } catch (const corvane::Error&) {
      Check(false);
    }
    app->Quit();
  }
  ClearScratch();
  return 0;
}
