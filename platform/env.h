// Everything the merge needs from its platform, behind one interface that a test
// can wrap: creating the XML parser, finding or starting the word processor, the
// directory lookup and the file system documents are saved through.
// Env::Default() gives the real implementations.
#ifndef CORVANE_PLATFORM_ENV_H_
#define CORVANE_PLATFORM_ENV_H_

#include <string>

#include "platform/automation/ref.h"
#include "platform/file_system.h"
#include "platform/word/word.h"
#include "platform/xml/xml_dom.h"

namespace corvane {

class Env {
 public:
  virtual ~Env() = default;

  // A new XML DOM document of the class `prog_id`. Throws Error for a class that
  // is not known.
  virtual Ref<xml::Document> CreateXmlDocument(const std::string& prog_id) = 0;

  // The application registered as running on this thread under `prog_id`.
  // Throws Error when none is running.
  virtual Ref<word::Application> GetActiveApplication(const std::string& prog_id) = 0;

  // Starts a new application of `prog_id` and registers it as the running one.
  // Throws Error for a class that is not known.
  virtual Ref<word::Application> CreateApplication(const std::string& prog_id) = 0;

  // Directory lookup for normal files: the name (last component) of the first
  // regular, non-hidden file that `pattern` matches ("*" and "?" in the last
  // component match as in a listing), or "" when none does.
  virtual std::string FindFirstFile(const std::string& pattern) = 0;

  // The file system the applications this env starts save through, and the
  // merge reads file identities from. Lives as long as the env.
  virtual FileSystem* Files() = 0;

  // The process-wide real implementation; never deleted.
  static Env* Default();
};

// Forwards every call to another Env; tests override what they need.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env* target) : target_(target) {}
  Env* target() const { return target_; }

  Ref<xml::Document> CreateXmlDocument(const std::string& prog_id) override {
    return target_->CreateXmlDocument(prog_id);
  }
  Ref<word::Application> GetActiveApplication(const std::string& prog_id) override {
    return target_->GetActiveApplication(prog_id);
  }
  Ref<word::Application> CreateApplication(const std::string& prog_id) override {
    return target_->CreateApplication(prog_id);
  }
  std::string FindFirstFile(const std::string& pattern) override {
    return target_->FindFirstFile(pattern);
  }
  FileSystem* Files() override { return target_->Files(); }

 private:
  Env* target_;
};

}  // namespace corvane

#endif  // CORVANE_PLATFORM_ENV_H_
