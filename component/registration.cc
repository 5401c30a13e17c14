#include "component/registration.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "corvane/automation.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/error.h"

namespace corvane {

namespace {

using automation::FormatGuid;
using automation::kClassesRoot;
using automation::RegistryKey;
using automation::RegistryValue;

constexpr char kClassName[] = "MergeWordXML";
constexpr char kTypeLibraryName[] = "Corvane";
constexpr char kVersion[] = "1.0";
// The type library widl makes of resources/corvane.idl, installed (and copied in
// the build tree) beside the shared library.
constexpr char kTypeLibraryFile[] = "corvane.tlb";
// The marshaler that registered dual and dispatch interfaces name. In process no
// proxy is ever made, but a client reading the entry finds the usual value.
constexpr char kAutomationMarshaler[] = "{00020424-0000-0000-C000-000000000046}";
// The type-library entry is filed under a language (409) and a platform.
constexpr char kTypeLibraryLanguage[] = "409";
constexpr const char* kPlatform = sizeof(void*) == 8 ? "linux64" : "linux32";

std::string Classes(const std::string& rest) { return std::string(kClassesRoot) + "\\" + rest; }

std::string ClassKey() { return Classes("CLSID\\" + FormatGuid(CLSID_MergeWordXML)); }
std::string ProgIdKey() { return Classes(CORVANE_PROGID_MergeWordXML); }
std::string TypeLibKey() { return Classes("TypeLib\\" + FormatGuid(LIBID_Corvane)); }
std::string InterfaceKey(const IID& iid) { return Classes("Interface\\" + FormatGuid(iid)); }

RegistryValue Default(std::string text) { return RegistryValue{{}, "", std::move(text), {}}; }
RegistryValue Named(std::string name, std::string text) {
  return RegistryValue{{}, std::move(name), std::move(text), {}};
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

HRESULT ResultOf(const Error& e) {
  if (e.number() == kErrOutOfMemory) return E_OUTOFMEMORY;
  return FAILED(e.number()) ? e.number() : E_UNEXPECTED;
}

}  // namespace

std::vector<std::string> MergeWordXmlRegistryRoots() {
  return {ClassKey(), ProgIdKey(), TypeLibKey(), InterfaceKey(IID__MergeWordXML),
          InterfaceKey(DIID___MergeWordXML)};
}

std::string TypeLibraryBeside(const std::string& library_path) {
  std::string folder = FolderOf(library_path);
  return (folder == "/" ? "" : folder) + "/" + kTypeLibraryFile;
}

std::vector<RegistryKey> MergeWordXmlRegistryKeys(const std::string& library_path,
                                                  const std::string& type_library_path) {
  const std::string clsid = FormatGuid(CLSID_MergeWordXML);
  const std::string libid = FormatGuid(LIBID_Corvane);
  const std::string type_library = TypeLibKey() + "\\" + kVersion;
  std::vector<RegistryKey> keys{
      {{}, ClassKey(), {Default(kClassName)}},
      {{},
       ClassKey() + "\\InprocServer32",
       {Default(library_path), Named("ThreadingModel", "Apartment")}},
      {{}, ClassKey() + "\\ProgID", {Default(CORVANE_PROGID_MergeWordXML)}},
      {{}, ClassKey() + "\\TypeLib", {Default(libid)}},
      {{}, ClassKey() + "\\VERSION", {Default(kVersion)}},
      {{}, ProgIdKey(), {Default(kClassName)}},
      {{}, ProgIdKey() + "\\CLSID", {Default(clsid)}},
      {{}, TypeLibKey(), {}},
      {{}, type_library, {Default(kTypeLibraryName)}},
      {{}, type_library + "\\FLAGS", {Default("0")}},
      {{}, type_library + "\\HELPDIR", {Default(FolderOf(library_path))}},
      {{}, type_library + "\\" + kTypeLibraryLanguage, {}},
      {{},
       type_library + "\\" + kTypeLibraryLanguage + "\\" + kPlatform,
       {Default(type_library_path.empty() ? TypeLibraryBeside(library_path) : type_library_path)}},
  };
  const std::pair<const IID*, const char*> interfaces[] = {
      {&IID__MergeWordXML, "_MergeWordXML"}, {&DIID___MergeWordXML, "__MergeWordXML"}};
  for (const auto& [iid, name] : interfaces) {
    keys.push_back({{}, InterfaceKey(*iid), {Default(name)}});
    keys.push_back(
        {{}, InterfaceKey(*iid) + "\\ProxyStubClsid32", {Default(kAutomationMarshaler)}});
    keys.push_back(
        {{}, InterfaceKey(*iid) + "\\TypeLib", {Default(libid), Named("Version", kVersion)}});
  }
  return keys;
}

void RegisterMergeWordXml(const std::string& registry_path, const std::string& library_path,
                          const std::string& type_library_path) {
  std::vector<RegistryKey> keys = MergeWordXmlRegistryKeys(library_path, type_library_path);
  std::vector<std::string> roots = MergeWordXmlRegistryRoots();
  // A path the file cannot hold is refused before the disk is touched at all.
  automation::RegistryFile().ReplaceTrees(roots, keys);
  automation::UpdateRegistryFile(registry_path, [&](automation::RegistryFile& file) {
    file.ReplaceTrees(roots, keys);
    return true;
  });
}

bool UnregisterMergeWordXml(const std::string& registry_path) {
  bool removed = false;
  std::vector<std::string> roots = MergeWordXmlRegistryRoots();
  automation::UpdateRegistryFile(registry_path, [&](automation::RegistryFile& file) {
    removed = file.RemoveTrees(roots);
    return removed;
  });
  return removed;
}

std::string FindTypeLibrary(const std::string& library_path) {
  auto is_file = [](const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  };
  std::string beside = TypeLibraryBeside(library_path);
  if (is_file(beside)) return beside;
  // A link to the library elsewhere: the file it leads to has the type library
  // beside it.
  std::unique_ptr<char, decltype(&std::free)> real(realpath(library_path.c_str(), nullptr),
                                                   &std::free);
  if (real) {
    std::string there = TypeLibraryBeside(real.get());
    if (is_file(there)) return there;
  }
  throw Error(SELFREG_E_TYPELIB, "no " + std::string(kTypeLibraryFile) + " beside " + library_path);
}

std::string OwnModulePath() {
  Dl_info info{};
  link_map* module = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&OwnModulePath), &info, reinterpret_cast<void**>(&module),
              RTLD_DL_LINKMAP) == 0 ||
      !module) {
    throw Error(SELFREG_E_CLASS, "cannot tell which file the library was loaded from");
  }
  // The program itself has no name in its link map.
  if (!module->l_name || !*module->l_name) {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) throw Error(SELFREG_E_CLASS, "cannot read /proc/self/exe");
    return std::string(buffer, static_cast<size_t>(n));
  }
  std::string name = module->l_name;
  size_t slash = name.rfind('/');
  std::string folder = slash == std::string::npos ? "." : name.substr(0, slash);
  if (folder.empty()) folder = "/";
  std::unique_ptr<char, decltype(&std::free)> real(realpath(folder.c_str(), nullptr), &std::free);
  if (!real) {
    throw Error(SELFREG_E_CLASS, "cannot find the folder of " + name + ": " + std::strerror(errno));
  }
  std::string path = real.get();
  if (path != "/") path += '/';
  return path + name.substr(slash == std::string::npos ? 0 : slash + 1);
}

}  // namespace corvane

using corvane::CurrentExceptionAsError;

extern "C" HRESULT DllRegisterServer(void) {
  try {
    const std::string library = corvane::OwnModulePath();
    corvane::RegisterMergeWordXml(corvane::automation::RegistryFilePath(), library,
                                  corvane::FindTypeLibrary(library));
    return S_OK;
  } catch (...) {
    return corvane::ResultOf(CurrentExceptionAsError());
  }
}

// S_OK also when nothing was registered: the entries are absent either way.
extern "C" HRESULT DllUnregisterServer(void) {
  try {
    corvane::UnregisterMergeWordXml(corvane::automation::RegistryFilePath());
    return S_OK;
  } catch (...) {
    return corvane::ResultOf(CurrentExceptionAsError());
  }
}
