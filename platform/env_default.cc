#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <memory>

#include "platform/automation/active_objects.h"
#include "platform/automation/error.h"
#include "platform/env.h"

namespace corvane {

namespace {

class PosixEnv : public Env {
 public:
  Ref<xml::Document> CreateXmlDocument(const std::string& prog_id) override {
    if (prog_id != xml::kDomDocumentProgId) ThrowUnknownClass(prog_id);
    return xml::NewDocument();
  }

  Ref<word::Application> GetActiveApplication(const std::string& prog_id) override {
    auto object = automation::GetActiveObject(prog_id);
    if (prog_id != word::kApplicationProgId || !object) {
      throw Error(kErrCannotCreateObject,
                  "ActiveX component can't create object: no running " + prog_id);
    }
    return Ref<word::Application>(std::static_pointer_cast<word::Application>(object));
  }

  Ref<word::Application> CreateApplication(const std::string& prog_id) override {
    if (prog_id != word::kApplicationProgId) ThrowUnknownClass(prog_id);
    Ref<word::Application> app = word::NewApplication(Files());
    automation::RegisterActiveObject(prog_id, std::static_pointer_cast<void>(app.shared()));
    return app;
  }

  std::string FindFirstFile(const std::string& pattern) override {
    // No file name holds a zero byte; the calls below would read the pattern
    // only up to it and find another file.
    if (pattern.empty() || pattern.find('\0') != std::string::npos) return std::string();
    size_t slash = pattern.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    if (name.empty() || name[0] == '.') return std::string();
    if (name.find_first_of("*?") == std::string::npos) {
      return IsNormalFile(pattern) ? name : std::string();
    }
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir) return std::string();
    while (dirent* entry = readdir(dir.get())) {
      const char* candidate = entry->d_name;
      if (candidate[0] == '.') continue;
      if (fnmatch(name.c_str(), candidate, FNM_PERIOD) != 0) continue;
      std::string full = slash == std::string::npos ? candidate : folder + candidate;
      if (IsNormalFile(full)) return candidate;
    }
    return std::string();
  }

  FileSystem* Files() override { return FileSystem::Default(); }

 private:
  [[noreturn]] static void ThrowUnknownClass(const std::string& prog_id) {
    throw Error(kErrCannotCreateObject,
                "ActiveX component can't create object: class " + prog_id + " is not registered");
  }

  // Regular file, symbolic links followed.
  static bool IsNormalFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }
};

}  // namespace

Env* Env::Default() {
  static Env* env = new PosixEnv;
  return env;
}

}  // namespace corvane
