// The message table compiled into the library: messages 101 (the empty-field text)
// and 140 (the shared-cell text) in six languages.
#ifndef CORVANE_RESOURCES_MESSAGES_H_
#define CORVANE_RESOURCES_MESSAGES_H_

#include <cstdint>
#include <string>

#include "corvane/language.h"

namespace corvane::resources {

inline constexpr int32_t kMsgEmptyField = 101;
inline constexpr int32_t kMsgSharedCell = 140;

// Error number of a message id that the table does not hold.
inline constexpr int32_t kErrResourceNotFound = 326;

// Message `id` (UTF-8) in the calling thread's language (ThreadLanguage()),
// looked up anew on every call. A language id outside the table is served by the
// language with the same primary language if there is one, else by English.
// Throws Error 326 for an id the table does not hold.
std::string LoadMessage(int32_t id);

// The same lookup for an explicit language.
std::string LoadMessage(int32_t id, LanguageId language);

}  // namespace corvane::resources

#endif  // CORVANE_RESOURCES_MESSAGES_H_
