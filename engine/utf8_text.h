// UTF-8 text as field results need it: stepping over characters and changing
// case. Case maps cover Latin (Basic, Latin-1, Extended-A), Greek and Cyrillic
// letters, what the message table's languages and their neighbours write; other
// characters stay as they are, and so does ß (it has no one-letter capital).
#ifndef CORVANE_ENGINE_UTF8_TEXT_H_
#define CORVANE_ENGINE_UTF8_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

// The byte count of the character that starts at `text[at]` (1 for a byte that
// starts none, so that malformed text is still stepped through).
size_t Utf8CharLength(std::string_view text, size_t at);

std::string Utf8Upper(std::string_view text);
std::string Utf8Lower(std::string_view text);

// Whether the character at `text[at]` is a letter that has a case.
bool Utf8IsCasedLetter(std::string_view text, size_t at);

}  // namespace corvane

#endif  // CORVANE_ENGINE_UTF8_TEXT_H_
