#include "platform/automation/class_registry.h"

#include <dlfcn.h>

#include <cstdio>

#include "platform/automation/error.h"

namespace corvane::automation {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(hr));
  return text;
}

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);

void* CreateObject(const std::string& registry_path, std::string_view name, const IID& iid) {
  std::optional<RegistryFile> file = ReadRegistryFile(registry_path);
  if (!file) {
    throw Error(REGDB_E_CLASSNOTREG,
                "no registry file at " + registry_path + ": run `corvane register`");
  }
  std::optional<GUID> clsid = ResolveClass(*file, name);
  if (!clsid) {
    throw Error(REGDB_E_CLASSNOTREG,
                "no class " + std::string(name) + " is registered in " + registry_path);
  }
  const std::string key =
      std::string(kClassesRoot) + "\\CLSID\\" + FormatGuid(*clsid) + "\\InprocServer32";
  std::optional<std::string> library = file->GetString(key, "");
  if (!library || library->empty()) {
    throw Error(REGDB_E_CLASSNOTREG, "the class " + FormatGuid(*clsid) + " has no library (" + key +
                                         ") in " + registry_path);
  }
  void* handle = dlopen(library->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    throw Error(kLibraryNotLoaded, "cannot load " + *library + ", the library of " +
                                       FormatGuid(*clsid) + ": " + (reason ? reason : "?"));
  }
  auto get_class_object = reinterpret_cast<GetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
  if (!get_class_object) {
    throw Error(kLibraryNotServer,
                *library + ", the library of " + FormatGuid(*clsid) + ", has no DllGetClassObject");
  }
  IClassFactory* factory = nullptr;
  HRESULT hr = get_class_object(&*clsid, &IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr) || !factory) {
    throw Error(FAILED(hr) ? hr : E_UNEXPECTED, *library + " gave no class factory for " +
                                                    FormatGuid(*clsid) + " (" + Hex(hr) + ")");
  }
  void* object = nullptr;
  hr = factory->lpVtbl->CreateInstance(factory, nullptr, &iid, &object);
  factory->lpVtbl->Release(factory);
  if (FAILED(hr) || !object) {
    throw Error(FAILED(hr) ? hr : E_UNEXPECTED, "the class factory of " + FormatGuid(*clsid) +
                                                    " created no object (" + Hex(hr) + ")");
  }
  return object;
}

}  // namespace

std::string FormatGuid(const GUID& g) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

std::optional<GUID> ParseGuid(std::string_view text) {
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    text = text.substr(1, 36);
  }
  if (text.size() != 36) return std::nullopt;
  uint8_t bytes[16];
  size_t n = 0;
  for (size_t i = 0; i < text.size();) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i++] != '-') return std::nullopt;
      continue;
    }
    int high = HexDigit(text[i]);
    int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[n++] = static_cast<uint8_t>(high << 4 | low);
    i += 2;
  }
  GUID g{};
  g.Data1 = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
            static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
  g.Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  g.Data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
  return g;
}

std::optional<GUID> ResolveClass(const RegistryFile& file, std::string_view name) {
  std::optional<GUID> clsid = ParseGuid(name);
  if (!clsid) {
    std::optional<std::string> named =
        file.GetString(std::string(kClassesRoot) + "\\" + std::string(name) + "\\CLSID", "");
    if (!named || !(clsid = ParseGuid(*named))) return std::nullopt;
  }
  if (!file.FindKey(std::string(kClassesRoot) + "\\CLSID\\" + FormatGuid(*clsid))) {
    return std::nullopt;
  }
  return clsid;
}

HRESULT CreateRegisteredObject(const std::string& registry_path, std::string_view name,
                               const IID& iid, void** object, std::string* message) {
  if (object) *object = nullptr;
  if (message) message->clear();
  try {
    if (!object) throw Error(E_POINTER, "no place for the object was given");
    *object = CreateObject(registry_path, name, iid);
    return S_OK;
  } catch (...) {
    Error e = CurrentExceptionAsError();
    if (message) *message = e.description();
    // Errors that carry no result code of their own (out of memory excepted) are
    // unexpected failures of this code.
    if (e.number() == kErrOutOfMemory) return E_OUTOFMEMORY;
    return FAILED(e.number()) ? e.number() : E_UNEXPECTED;
  }
}

HRESULT CreateRegisteredObject(std::string_view name, const IID& iid, void** object,
                               std::string* message) {
  std::string path;
  try {
    path = RegistryFilePath();
  } catch (const Error& e) {
    if (object) *object = nullptr;
    if (message) *message = e.description();
    return e.number();
  }
  return CreateRegisteredObject(path, name, iid, object, message);
}

}  // namespace corvane::automation
