// `corvane register` and `corvane unregister`. The command carries no shared
// library of its own, so it loads libcorvane.so and has the library write (or
// remove) its own entries in the per-user registry file, exactly as any other
// installer would.
#ifndef CORVANE_AUTHORING_REGISTER_COMMAND_H_
#define CORVANE_AUTHORING_REGISTER_COMMAND_H_

#include <ostream>
#include <string>
#include <vector>

namespace corvane::authoring {

// The libraries tried, in this order, when no --library is given, for the
// command at `program` (an absolute path): where this build installs the library
// relative to the command (../lib/<multiarch>/ under /usr), then beside another
// installed command ../lib/<multiarch>/libcorvane.so.0 and
// ../lib/libcorvane.so.0, then where the build tree has it
// (../component/libcorvane.so.0 from cli/).
std::vector<std::string> DefaultLibraryCandidates(const std::string& program);

// Loads `library` (the first existing default candidate when empty) and calls
// its DllRegisterServer, or DllUnregisterServer when `unregister`. On success
// prints one line on `out` telling what was done and where, and returns 0; on
// failure one line on `err` (the result code in hex and its meaning, with the
// reason when it can be told) and returns 1.
int RunRegistration(bool unregister, const std::string& library, std::ostream& out,
                    std::ostream& err);

// A few words on a result code of registration.
std::string ResultMeaning(int32_t hr);

}  // namespace corvane::authoring

#endif  // CORVANE_AUTHORING_REGISTER_COMMAND_H_
