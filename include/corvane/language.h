// The language that Corvane's messages are given in, per thread. A language is a
// 16-bit language id (0x0409 English (United States), 0x100C French (Switzerland),
// ...). Messages exist in German, English, Spanish, French, Italian and Portuguese;
// any other language gets English.
#ifndef CORVANE_LANGUAGE_H_
#define CORVANE_LANGUAGE_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane {

using LanguageId = uint16_t;

inline constexpr LanguageId kLanguageEnglishUS = 0x0409;

// The calling thread's language. Until SetThreadLanguage is called on the thread,
// it comes from the first of LC_ALL, LC_MESSAGES and LANG that is set and not
// empty, read as it stands ("fr_CH.UTF-8" gives 0x100C; "C", "POSIX", an unknown
// or missing value give English), read anew on every call.
LanguageId ThreadLanguage();

// Sets the calling thread's language; other threads are not affected.
void SetThreadLanguage(LanguageId language);

// The language id of a tag such as "fr-CH", "de_AT", "pt-BR", "it" or
// "fr_CH.UTF-8" (case does not matter), or of "C"/"POSIX" (English). A bare
// language gets its primary country. Nothing when the language is not known.
std::optional<LanguageId> LanguageIdFromTag(std::string_view tag);

}  // namespace corvane

#endif  // CORVANE_LANGUAGE_H_
