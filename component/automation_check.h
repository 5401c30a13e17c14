// The dry run behind _MergeWordXML2::Check. It is the command's `check`, which
// lives above this layer: the shared library installs it when it is loaded
// (authoring/automation_check.cc), and an object built without it answers
// E_NOTIMPL.
#ifndef CORVANE_COMPONENT_AUTOMATION_CHECK_H_
#define CORVANE_COMPONENT_AUTOMATION_CHECK_H_

#include <cstdint>
#include <string>

namespace corvane::automation {

struct CheckRequest {
  std::string data_path;
  std::string template_path;
  std::string output_name;
  bool display_empty_fields = false;
  uint64_t max_data_size = 0;
};

// Returns the report as `corvane check --json` prints it. Throws Error when the
// template cannot be opened or the data cannot be loaded.
using CheckFunction = std::string (*)(const CheckRequest& request);

// Set once, while the library loads; null until then.
void InstallCheck(CheckFunction check) noexcept;
CheckFunction InstalledCheck() noexcept;

}  // namespace corvane::automation

#endif  // CORVANE_COMPONENT_AUTOMATION_CHECK_H_
