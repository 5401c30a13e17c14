// Creating an object of a class named in the per-user registry file, as an
// automation runtime does for a client that names the class by ProgID or CLSID:
// look the class up, load its library, ask the library for the class factory and
// have the factory create the object.
#ifndef CORVANE_PLATFORM_AUTOMATION_CLASS_REGISTRY_H_
#define CORVANE_PLATFORM_AUTOMATION_CLASS_REGISTRY_H_

#include <optional>
#include <string>
#include <string_view>

#include "corvane/automation.h"
#include "platform/automation/registry_file.h"

namespace corvane::automation {

// Where class entries live in the registry file.
inline constexpr std::string_view kClassesRoot = "HKEY_CURRENT_USER\\Software\\Classes";

// Result codes for the two ways a registered library can fail to serve.
inline constexpr HRESULT kLibraryNotLoaded = CORVANE_HR(0x800401F8u);  // dlopen failed
inline constexpr HRESULT kLibraryNotServer = CORVANE_HR(0x800401F9u);  // no DllGetClassObject

// "{1D7C3F2C-4AD7-47C6-8C6C-D8B76117E6EA}": upper case, braces included.
std::string FormatGuid(const GUID& guid);
// A GUID written with or without braces, in any case; nullopt for anything else.
std::optional<GUID> ParseGuid(std::string_view text);

// The CLSID that `name` stands for in `file`: `name` itself when it is a GUID,
// else the CLSID that the ProgID's key names. nullopt when neither is there.
std::optional<GUID> ResolveClass(const RegistryFile& file, std::string_view name);

// Creates an object of the class `name` (a ProgID such as "Corvane.MergeWordXML"
// or a CLSID, braces optional, any case) and returns its interface `iid` through
// `object` (an added reference, the caller's to Release). Reads the registry file
// at `registry_path` (RegistryFilePath() in the overload without it), loads the
// library that the class's InprocServer32 key names (RTLD_NOW | RTLD_LOCAL) and
// calls its DllGetClassObject, then the factory's CreateInstance. The library
// stays loaded for the rest of the process: objects it made may outlive any call
// here, so there is never a safe moment to unload it.
//
// On failure `*object` is null, the result says why and `*message` (when not
// null) says it in words: REGDB_E_CLASSNOTREG when there is no registry file, no
// such ProgID or CLSID, or no library for the class; REGDB_E_READREGDB or
// REGDB_E_INVALIDVALUE for a file that cannot be read or parsed;
// kLibraryNotLoaded with the loader's reason; kLibraryNotServer when the library
// has no DllGetClassObject; else what the library's factory returned.
HRESULT CreateRegisteredObject(const std::string& registry_path, std::string_view name,
                               const IID& iid, void** object, std::string* message);
HRESULT CreateRegisteredObject(std::string_view name, const IID& iid, void** object,
                               std::string* message);

}  // namespace corvane::automation

#endif  // CORVANE_PLATFORM_AUTOMATION_CLASS_REGISTRY_H_
