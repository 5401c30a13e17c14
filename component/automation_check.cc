#include "component/automation_check.h"

#include <atomic>

namespace corvane::automation {

namespace {
// Constant-initialized, so that the library's own initializer may set it first.
std::atomic<CheckFunction> installed{nullptr};
}  // namespace

void InstallCheck(CheckFunction check) noexcept { installed.store(check); }

CheckFunction InstalledCheck() noexcept { return installed.load(); }

}  // namespace corvane::automation
