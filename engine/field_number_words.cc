#include "engine/field_number_words.h"

#include <array>
#include <string_view>

namespace corvane {

namespace {

constexpr std::array<std::string_view, 20> kOnes = {
    "zero",     "one",     "two",     "three",     "four",     "five",    "six",
    "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
    "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
constexpr std::array<std::string_view, 10> kTens = {
    "", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};

// 1 to 999.
std::string Hundreds(int64_t n) {
  std::string out;
  if (n >= 100) {
    out.append(kOnes[n / 100]).append(" hundred");
    n %= 100;
    if (n == 0) return out;
    out.push_back(' ');
  }
  if (n < 20) return out.append(kOnes[n]);
  out.append(kTens[n / 10]);
  if (n % 10 != 0) out.append("-").append(kOnes[n % 10]);
  return out;
}

}  // namespace

std::optional<std::string> RomanNumeral(int64_t n, bool upper) {
  if (n < 1 || n > 32767) return std::nullopt;
  static constexpr std::pair<int, std::string_view> kParts[] = {
      {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
      {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
  std::string out;
  for (const auto& [value, letters] : kParts) {
    for (; n >= value; n -= value) out.append(letters);
  }
  if (!upper) {
    for (char& c : out) c = static_cast<char>(c + ('a' - 'A'));
  }
  return out;
}

std::optional<std::string> AlphabeticNumeral(int64_t n, bool upper) {
  if (n < 1 || n > 780) return std::nullopt;
  const char letter = static_cast<char>((upper ? 'A' : 'a') + (n - 1) % 26);
  return std::string(static_cast<size_t>((n - 1) / 26 + 1), letter);
}

std::optional<std::string> EnglishCardinal(int64_t n) {
  if (n < 0 || n > 999999) return std::nullopt;
  if (n == 0) return std::string(kOnes[0]);
  std::string out;
  if (n >= 1000) {
    out = Hundreds(n / 1000) + " thousand";
    n %= 1000;
    if (n == 0) return out;
    out.push_back(' ');
  }
  return out + Hundreds(n);
}

std::optional<std::string> EnglishOrdinalWords(int64_t n) {
  std::optional<std::string> words = EnglishCardinal(n);
  if (!words) return std::nullopt;
  static constexpr std::pair<std::string_view, std::string_view> kIrregular[] = {
      {"one", "first"},    {"two", "second"}, {"three", "third"},   {"five", "fifth"},
      {"eight", "eighth"}, {"nine", "ninth"}, {"twelve", "twelfth"}};
  const size_t cut = words->find_last_of(" -") + 1;  // npos + 1 == 0
  const std::string_view last = std::string_view(*words).substr(cut);
  for (const auto& [cardinal, ordinal] : kIrregular) {
    if (last == cardinal) return words->substr(0, cut) + std::string(ordinal);
  }
  if (words->back() == 'y') return words->substr(0, words->size() - 1) + "ieth";
  return *words + "th";
}

std::string EnglishOrdinal(int64_t n) {
  const int64_t magnitude = n < 0 ? -n : n;
  std::string_view suffix = "th";
  if (magnitude % 100 < 11 || magnitude % 100 > 13) {
    switch (magnitude % 10) {
      case 1:
        suffix = "st";
        break;
      case 2:
        suffix = "nd";
        break;
      case 3:
        suffix = "rd";
        break;
      default:
        break;
    }
  }
  return std::to_string(n) + std::string(suffix);
}

}  // namespace corvane
