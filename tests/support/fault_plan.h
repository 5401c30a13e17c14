// What the fault-injecting wrappers (faulty_word.h, faulty_xml.h) do at each call:
// count it, trace it, run a test's hook, or fail it with a chosen error.
//
// Operations are named "Object.Method" after the interfaces they wrap
// ("MailMergeField.Select", "Range.SetText", "Node.text", "Env.FindFirstFile").
// Counts start at 1 with the first call after the plan was made or Reset().
#ifndef CORVANE_TESTS_SUPPORT_FAULT_PLAN_H_
#define CORVANE_TESTS_SUPPORT_FAULT_PLAN_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::test {

inline constexpr int32_t kInjectedError = 5999;

class FaultPlan {
 public:
  // The `nth` call of `operation` and the `times` - 1 calls after it (all later
  // calls when `times` is 0) throw corvane::Error(number, description).
  void FailAt(std::string operation, int nth, int32_t number = kInjectedError,
              std::string description = "Injected failure", int times = 1);

  // Calls of `operation` whose detail (see Trace) satisfies `when` fail: the
  // first `times` of them, or all when `times` is 0.
  void FailWhen(std::string operation, std::function<bool(std::string_view detail)> when,
                int32_t number = kInjectedError, std::string description = "Injected failure",
                int times = 0);

  // Runs `hook` at the `nth` call of `operation`, before the call goes through
  // (or fails). The hook may throw, e.g. corvane::Error.
  void OnCall(std::string operation, int nth, std::function<void()> hook);

  // Calls of `operation` so far.
  int Calls(std::string_view operation) const;

  // Every call so far, "Operation" or "Operation(detail)", in order. Details:
  // the path, name or text the call was given, or the node's base name for DOM
  // calls.
  const std::vector<std::string>& Trace() const { return trace_; }
  // The traced calls of one operation, as details.
  std::vector<std::string> Details(std::string_view operation) const;

  // Clears counts, trace, failures and hooks.
  void Reset();

  // Called by the wrappers before they forward a call.
  void Enter(std::string_view operation, std::string_view detail = {});

 private:
  struct Failure {
    std::string operation;
    int first = 0;
    int last = 0;  // 0: no end
    std::function<bool(std::string_view)> when;
    int32_t number = 0;
    std::string description;
    int times = 0;  // FailWhen: how many matches fail (0: all)
    int failed = 0;
  };
  struct Hook {
    std::string operation;
    int nth = 0;
    std::function<void()> run;
  };

  std::map<std::string, int, std::less<>> counts_;
  std::vector<std::string> trace_;
  std::vector<Failure> failures_;
  std::vector<Hook> hooks_;
};

}  // namespace corvane::test

#endif  // CORVANE_TESTS_SUPPORT_FAULT_PLAN_H_
