// Numbers as field results hold them: read from the data's text in the XML Schema
// forms (decimal and double: 1234.5, -3, +4, .5, 1e3, 2.5E-2), kept as decimal
// digits so that rounding and comparing are exact, whatever the digit count.
#ifndef CORVANE_ENGINE_FIELD_NUMBER_H_
#define CORVANE_ENGINE_FIELD_NUMBER_H_

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// The value 0.digits x 10^point, with its sign.
struct FieldNumber {
  bool negative = false;
  std::string digits;  // significant digits, no leading or trailing zeros; empty for 0
  long point = 0;      // the digits' count before the decimal point (any sign)

  bool IsZero() const { return digits.empty(); }
  // The integer part's digits, without leading zeros ("" for 0).
  std::string IntegerDigits() const;
  // The first `count` fraction digits, zero-padded.
  std::string FractionDigits(size_t count) const;
};

// The largest magnitude read: ten to this power. Larger values, and exponents
// past it, are no numbers here (a double holds nothing larger either).
inline constexpr long kFieldNumberMaxPoint = 309;

// `text` read as a number, blanks around it allowed; nothing when it is not one.
// Zero reads as non-negative (-0 is 0).
std::optional<FieldNumber> ReadFieldNumber(std::string_view text);

// `number` rounded to `places` fraction digits, halves away from zero.
FieldNumber RoundFieldNumber(const FieldNumber& number, size_t places);

// -1, 0 or 1 as a is less than, equal to or greater than b.
int CompareFieldNumbers(const FieldNumber& a, const FieldNumber& b);

}  // namespace corvane

#endif  // CORVANE_ENGINE_FIELD_NUMBER_H_
