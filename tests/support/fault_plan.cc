#include "tests/support/fault_plan.h"

#include "platform/automation/error.h"

namespace corvane::test {

void FaultPlan::FailAt(std::string operation, int nth, int32_t number, std::string description,
                       int times) {
  failures_.push_back({std::move(operation), nth, times == 0 ? 0 : nth + times - 1, nullptr, number,
                       std::move(description), 0, 0});
}

void FaultPlan::FailWhen(std::string operation, std::function<bool(std::string_view)> when,
                         int32_t number, std::string description, int times) {
  failures_.push_back(
      {std::move(operation), 1, 0, std::move(when), number, std::move(description), times, 0});
}

void FaultPlan::OnCall(std::string operation, int nth, std::function<void()> hook) {
  hooks_.push_back({std::move(operation), nth, std::move(hook)});
}

int FaultPlan::Calls(std::string_view operation) const {
  auto it = counts_.find(operation);
  return it == counts_.end() ? 0 : it->second;
}

std::vector<std::string> FaultPlan::Details(std::string_view operation) const {
  std::vector<std::string> out;
  for (const std::string& line : trace_) {
    if (line.compare(0, operation.size(), operation) != 0) continue;
    std::string_view rest = std::string_view(line).substr(operation.size());
    if (rest.empty()) {
      out.emplace_back();
    } else if (rest.front() == '(' && rest.back() == ')') {
      out.emplace_back(rest.substr(1, rest.size() - 2));
    }
  }
  return out;
}

void FaultPlan::Reset() {
  counts_.clear();
  trace_.clear();
  failures_.clear();
  hooks_.clear();
}

void FaultPlan::Enter(std::string_view operation, std::string_view detail) {
  int n = ++counts_[std::string(operation)];
  std::string line(operation);
  if (!detail.empty()) {
    line += '(';
    line += detail;
    line += ')';
  }
  trace_.push_back(std::move(line));
  // Hooks may add failures or hooks: index, do not iterate.
  for (size_t i = 0; i < hooks_.size(); ++i) {
    if (hooks_[i].operation == operation && hooks_[i].nth == n) {
      std::function<void()> run = hooks_[i].run;
      run();
    }
  }
  for (Failure& f : failures_) {
    if (f.operation != operation || n < f.first || (f.last != 0 && n > f.last)) continue;
    if (f.when && (!f.when(detail) || (f.times != 0 && f.failed >= f.times))) continue;
    ++f.failed;
    throw Error(f.number, f.description);
  }
}

}  // namespace corvane::test
