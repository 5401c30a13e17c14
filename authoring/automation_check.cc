// `corvane check --json` for the automation object's Check method: compiled
// into the shared library itself, which installs it as it loads.
#include "component/automation_check.h"

#include <sstream>

#include "authoring/reports.h"
#include "corvane/template_tools.h"

namespace corvane::authoring {
namespace {

std::string CheckJson(const automation::CheckRequest& request) {
  CheckOptions options;
  options.data_path = request.data_path;
  options.template_path = request.template_path;
  options.output_name = request.output_name;
  options.display_empty_fields = request.display_empty_fields;
  options.max_data_size = request.max_data_size;
  std::ostringstream out;
  PrintCheckJson(out, CheckMerge(options));
  return out.str();
}

[[maybe_unused]] const bool kInstalled = (automation::InstallCheck(&CheckJson), true);

}  // namespace
}  // namespace corvane::authoring
