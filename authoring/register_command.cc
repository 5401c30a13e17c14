#include "authoring/register_command.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "component/registration.h"
#include "corvane/automation.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/error.h"
#include "platform/automation/registry_file.h"

namespace corvane::authoring {

namespace {

constexpr char kLibraryName[] = "libcorvane.so.0";

#ifndef CORVANE_INSTALLED_LIBRARY_DIR
#error "CORVANE_INSTALLED_LIBRARY_DIR: the library's install folder from the command's"
#endif
#ifndef CORVANE_BUILT_LIBRARY_DIR
#error "CORVANE_BUILT_LIBRARY_DIR: the library's build folder from the command's"
#endif
constexpr char kInstalledLibraryDir[] = CORVANE_INSTALLED_LIBRARY_DIR;
constexpr char kBuiltLibraryDir[] = CORVANE_BUILT_LIBRARY_DIR;

// The Debian multiarch folder an installed library goes to.
constexpr const char* kMultiarch =
#if defined(__x86_64__) && defined(__LP64__)
    "x86_64-linux-gnu";
#elif defined(__aarch64__)
    "aarch64-linux-gnu";
#elif defined(__i386__)
    "i386-linux-gnu";
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    "powerpc64le-linux-gnu";
#elif defined(__s390x__)
    "s390x-linux-gnu";
#elif defined(__riscv) && __riscv_xlen == 64
    "riscv64-linux-gnu";
#else
    "";
#endif

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Without "." and "name/.." steps, so that the paths tried read plainly (the
// folders are the command's own, which exist).
std::string Normalized(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 1;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

std::string Hex(int32_t hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(hr));
  return text;
}

std::string ProgramPath() {
  std::unique_ptr<char, decltype(&std::free)> real(realpath("/proc/self/exe", nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

std::string ClassKey() { return MergeWordXmlRegistryRoots().front(); }

std::string FindLibrary() {
  std::string program = ProgramPath();
  if (program.empty()) {
    throw Error(automation::kLibraryNotLoaded,
                "cannot tell where the command is; give --library PATH");
  }
  std::vector<std::string> candidates = DefaultLibraryCandidates(program);
  std::string tried;
  for (const std::string& candidate : candidates) {
    if (access(candidate.c_str(), F_OK) == 0) return candidate;
    tried += (tried.empty() ? "" : ", ") + candidate;
  }
  throw Error(
      automation::kLibraryNotLoaded,
      "no " + std::string(kLibraryName) + " found (looked for " + tried + "); give --library PATH");
}

// Whether our class is in the file, for telling what unregistering did.
bool Registered(const std::string& registry) {
  try {
    std::optional<automation::RegistryFile> file = automation::ReadRegistryFile(registry);
    return file && file->FindKey(ClassKey());
  } catch (const Error&) {
    return false;
  }
}

// What the library could not say through its result code.
std::string Detail(int32_t hr, const std::string& registry) {
  if (hr == REGDB_E_INVALIDVALUE || hr == REGDB_E_READREGDB) {
    try {
      automation::ReadRegistryFile(registry);
    } catch (const Error& e) {
      return e.description();
    }
  }
  return registry;
}

}  // namespace

std::vector<std::string> DefaultLibraryCandidates(const std::string& program) {
  const std::string folder = FolderOf(program);
  std::string prefix = FolderOf(folder);
  if (prefix == "/") prefix.clear();
  std::vector<std::string> candidates;
  auto add = [&](const std::string& path) {
    if (std::find(candidates.begin(), candidates.end(), path) == candidates.end()) {
      candidates.push_back(path);
    }
  };
  // Where this build installs it, then the usual folders of other prefixes.
  add(Normalized(folder + "/" + kInstalledLibraryDir + "/" + kLibraryName));
  if (*kMultiarch) add(prefix + "/lib/" + kMultiarch + "/" + kLibraryName);
  add(prefix + "/lib/" + kLibraryName);
  // The build tree this command was built in.
  add(Normalized(folder + "/" + kBuiltLibraryDir + "/" + kLibraryName));
  return candidates;
}

std::string ResultMeaning(int32_t hr) {
  switch (hr) {
    case S_OK:
      return "success";
    case REGDB_E_INVALIDVALUE:
      return "the registry file cannot be parsed; it was left as it is";
    case REGDB_E_READREGDB:
      return "the registry file cannot be read";
    case REGDB_E_WRITEREGDB:
      return "the registry file cannot be written";
    case E_ACCESSDENIED:
      return "access denied";
    case E_INVALIDARG:
      return "a value cannot be written in the registry file";
    case E_OUTOFMEMORY:
      return "out of memory";
    case SELFREG_E_CLASS:
      return "the class could not be registered";
    case SELFREG_E_TYPELIB:
      return "the type library could not be registered";
    case automation::kLibraryNotLoaded:
      return "the library cannot be loaded";
    case automation::kLibraryNotServer:
      return "the library is not an automation server";
    case E_UNEXPECTED:
      return "unexpected failure";
    default:
      return "failure";
  }
}

int RunRegistration(bool unregister, const std::string& library_option, std::ostream& out,
                    std::ostream& err) {
  const char* verb = unregister ? "unregister" : "register";
  const std::string clsid = automation::FormatGuid(CLSID_MergeWordXML);
  try {
    // dlopen searches the loader's path for a bare name; --library names a file.
    std::string library = library_option.empty()                          ? FindLibrary()
                          : library_option.find('/') == std::string::npos ? "./" + library_option
                                                                          : library_option;
    std::string registry = automation::RegistryFilePath();
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* reason = dlerror();
      throw Error(automation::kLibraryNotLoaded, reason ? reason : library);
    }
    const char* export_name = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto entry = reinterpret_cast<HRESULT (*)()>(dlsym(handle, export_name));
    if (!entry) throw Error(automation::kLibraryNotServer, library + " has no " + export_name);
    bool was_registered = unregister && Registered(registry);
    HRESULT hr = entry();
    if (hr == SELFREG_E_TYPELIB && !unregister) {
      throw Error(hr, "no corvane.tlb beside " + library);
    }
    if (FAILED(hr)) throw Error(hr, Detail(hr, registry));
    if (unregister) {
      if (was_registered) {
        out << "unregistered " << CORVANE_PROGID_MergeWordXML << ' ' << clsid << " from "
            << registry << '\n';
      } else {
        out << CORVANE_PROGID_MergeWordXML << " was not registered in " << registry << '\n';
      }
    } else {
      // Tell the path the library wrote, which is what clients will load.
      std::optional<std::string> written;
      try {
        if (auto file = automation::ReadRegistryFile(registry)) {
          written = file->GetString(ClassKey() + "\\InprocServer32", "");
        }
      } catch (const Error&) {
      }
      out << "registered " << CORVANE_PROGID_MergeWordXML << ' ' << clsid << " -> "
          << written.value_or(library) << " in " << registry << '\n';
    }
    return 0;
  } catch (const Error& e) {
    err << "corvane: cannot " << verb << ' ' << CORVANE_PROGID_MergeWordXML << ": "
        << Hex(e.number()) << " (" << ResultMeaning(e.number()) << "): " << e.description() << '\n';
  }
  return 1;
}

}  // namespace corvane::authoring
