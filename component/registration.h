// Self-registration of MergeWordXML in the per-user registry file: the entries
// that name its class, ProgID, type library and interfaces, and the library's
// DllRegisterServer / DllUnregisterServer (declared in corvane/automation.h).
#ifndef CORVANE_COMPONENT_REGISTRATION_H_
#define CORVANE_COMPONENT_REGISTRATION_H_

#include <string>
#include <vector>

#include "platform/automation/registry_file.h"

namespace corvane {

// The keys at and below which every entry of ours lies: the CLSID, the ProgID,
// the type library and the two interfaces. Nothing else in the file is ours.
std::vector<std::string> MergeWordXmlRegistryRoots();

// The path of the type library (corvane.tlb) in the folder of `library_path`.
std::string TypeLibraryBeside(const std::string& library_path);

// The type library to register with the library at `library_path`: the one
// beside it, else, when the path is a link, the one beside the file it leads
// to. Throws Error(SELFREG_E_TYPELIB) when there is none.
std::string FindTypeLibrary(const std::string& library_path);

// Our entries for a library at `library_path` (absolute), in the order written;
// the type-library entry names `type_library_path`, by default the one beside
// the library.
std::vector<automation::RegistryKey> MergeWordXmlRegistryKeys(
    const std::string& library_path, const std::string& type_library_path = "");

// Writes our entries into the registry file at `registry_path`, in place of any
// earlier ones, keeping every other entry. Throws Error as UpdateRegistryFile,
// and Error(E_INVALIDARG) for a path the file cannot hold (nothing is then
// written).
void RegisterMergeWordXml(const std::string& registry_path, const std::string& library_path,
                          const std::string& type_library_path = "");

// Removes our entries. Returns whether any was there; no file is no entry.
bool UnregisterMergeWordXml(const std::string& registry_path);

// The absolute path of the file this code runs from: the shared library when it
// is loaded as one (the folder made canonical, the file named as it was loaded,
// so a soname link stays the link), else the program. Throws
// Error(SELFREG_E_CLASS) when it cannot be told.
std::string OwnModulePath();

}  // namespace corvane

#endif  // CORVANE_COMPONENT_REGISTRATION_H_
