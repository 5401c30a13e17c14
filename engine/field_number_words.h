// Whole numbers written as numerals of other kinds or as words, for the \*
// switch's number formats. Each takes a number in its range and gives nothing
// outside it.
#ifndef CORVANE_ENGINE_FIELD_NUMBER_WORDS_H_
#define CORVANE_ENGINE_FIELD_NUMBER_WORDS_H_

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// 1 to 32767: "MCMXC" (or small letters).
std::optional<std::string> RomanNumeral(int64_t n, bool upper);
// 1 to 780: A..Z, then AA..ZZ, AAA..: the letter of (n - 1) % 26, repeated
// (n - 1) / 26 + 1 times.
std::optional<std::string> AlphabeticNumeral(int64_t n, bool upper);
// 0 to 999999 in English words: "one thousand two hundred thirty-four".
std::optional<std::string> EnglishCardinal(int64_t n);
// The same as an ordinal: "one thousand two hundred thirty-fourth".
std::optional<std::string> EnglishOrdinalWords(int64_t n);
// Any whole number with its English ordinal suffix: "1st", "12th", "-3rd".
std::string EnglishOrdinal(int64_t n);

}  // namespace corvane

#endif  // CORVANE_ENGINE_FIELD_NUMBER_WORDS_H_
