// Fault-injecting wrappers over the word-processor object model and the Env: each
// forwards every call to the real object after FaultPlan::Enter, which counts and
// traces the call and can fail it or call back into the test. Objects reached
// through a wrapped object are wrapped too.
#ifndef CORVANE_TESTS_SUPPORT_FAULTY_WORD_H_
#define CORVANE_TESTS_SUPPORT_FAULTY_WORD_H_

#include <string>
#include <vector>

#include "platform/automation/ref.h"
#include "platform/env.h"
#include "platform/word/word.h"
#include "tests/support/fault_plan.h"

namespace corvane::test {

struct WordContext {
  FaultPlan* plan = nullptr;
  // Every document made by Documents.Add, unwrapped, oldest first, so that a test
  // can read documents the merge left open.
  std::vector<Ref<word::Document>> documents;
};

// `app` wrapped; none stays none. `context` must outlive every wrapper.
Ref<word::Application> WrapApplication(Ref<word::Application> app, WordContext* context);

// An Env whose XML documents and applications are wrapped, and whose calls go
// through its plan as "Env.CreateXmlDocument", "Env.GetActiveApplication",
// "Env.CreateApplication" and "Env.FindFirstFile" (detail: the pattern).
//
// By default the word processor is private to the env: no application is found
// running unless the test sets one, and each start makes a new application that
// is not registered on the thread, so tests do not share applications.
class FaultyEnv : public EnvWrapper {
 public:
  explicit FaultyEnv(Env* target = Env::Default());

  FaultPlan& plan() { return plan_; }
  const std::vector<Ref<word::Document>>& documents() const { return word_.documents; }

  // Use the thread's real active-object table instead of private applications.
  void UseRealApplications() { private_word_ = false; }
  // In private mode: the application found running (none: no running one).
  void SetRunningApplication(Ref<word::Application> app) { running_ = std::move(app); }
  // The file system the env's applications save through and Files() gives
  // (none: the target env's). Set before the application is started.
  void SetFiles(FileSystem* files) { files_ = files; }
  // The application the env last handed out (found or started), unwrapped.
  const Ref<word::Application>& last_application() const { return last_; }

  Ref<xml::Document> CreateXmlDocument(const std::string& prog_id) override;
  Ref<word::Application> GetActiveApplication(const std::string& prog_id) override;
  Ref<word::Application> CreateApplication(const std::string& prog_id) override;
  std::string FindFirstFile(const std::string& pattern) override;
  FileSystem* Files() override { return files_ ? files_ : EnvWrapper::Files(); }

 private:
  FaultPlan plan_;
  WordContext word_{&plan_, {}};
  bool private_word_ = true;
  Ref<word::Application> running_;
  Ref<word::Application> last_;
  FileSystem* files_ = nullptr;
};

}  // namespace corvane::test

#endif  // CORVANE_TESTS_SUPPORT_FAULTY_WORD_H_
