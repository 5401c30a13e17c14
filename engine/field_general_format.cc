#include "engine/field_general_format.h"

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/field_number.h"
#include "engine/field_number_words.h"
#include "engine/utf8_text.h"

namespace corvane {

namespace {

constexpr LanguageId kPrimaryMask = 0x03FF;
constexpr LanguageId kEnglish = 0x09;
constexpr LanguageId kGerman = 0x07;

bool Same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool IsUpperFirst(std::string_view s) {
  return !s.empty() && std::isupper(static_cast<unsigned char>(s[0]));
}

// A letter starts a word when what stands before it is neither a letter, nor a
// digit, nor an apostrophe (so "o'neil" stays one word and "jean-luc" is two).
std::string Capitalize(std::string_view text, bool every_word) {
  std::string out;
  out.reserve(text.size());
  bool at_word_start = true;
  bool done = false;
  for (size_t i = 0; i < text.size();) {
    const size_t n = Utf8CharLength(text, i);
    const std::string_view ch = text.substr(i, n);
    const bool letter = Utf8IsCasedLetter(text, i);
    if (letter && at_word_start && !done) {
      out.append(Utf8Upper(ch));
      done = !every_word;
    } else {
      out.append(ch);
    }
    const bool digit = n == 1 && std::isdigit(static_cast<unsigned char>(ch[0]));
    at_word_start = !letter && !digit && ch != "'" && ch != "\u2019";
    i += n;
  }
  return out;
}

std::optional<int64_t> WholeNumber(const FieldNumber& number) {
  const FieldNumber whole = RoundFieldNumber(number, 0);
  const std::string digits = whole.IntegerDigits();
  if (digits.size() > 18) return std::nullopt;
  int64_t n = 0;
  for (char d : digits) n = n * 10 + (d - '0');
  return whole.negative ? -n : n;
}

std::optional<std::string> DollarText(const FieldNumber& number) {
  if (number.negative) return std::nullopt;
  const FieldNumber cents = RoundFieldNumber(number, 2);
  FieldNumber whole = cents;
  whole.digits = cents.IntegerDigits();
  whole.point = static_cast<long>(whole.digits.size());
  std::optional<int64_t> n = WholeNumber(whole);
  if (!n) return std::nullopt;
  std::optional<std::string> words = EnglishCardinal(*n);
  if (!words) return std::nullopt;
  return *words + " and " + cents.FractionDigits(2) + "/100";
}

class General {
 public:
  General(std::string_view value, std::string_view format, LanguageId language)
      : value_(value), format_(format), language_(language & kPrimaryMask) {}

  FormattedResult Run() {
    if (Same(format_, "MERGEFORMAT") || Same(format_, "CHARFORMAT")) return Keep();
    if (Same(format_, "Upper")) return Give(Utf8Upper(value_));
    if (Same(format_, "Lower")) return Give(Utf8Lower(value_));
    if (Same(format_, "FirstCap")) return Give(Capitalize(value_, false));
    if (Same(format_, "Caps")) return Give(Capitalize(value_, true));
    if (!IsNumberFormat()) return Fail("is not a format that is supported");
    if (value_.empty()) return Keep();
    const std::optional<FieldNumber> number = ReadFieldNumber(value_);
    if (!number) return Fail("\"" + std::string(value_) + "\" is not a number");
    if (Same(format_, "DollarText")) return English(DollarText(*number));
    const std::optional<int64_t> n = WholeNumber(*number);
    if (!n) return Fail("\"" + std::string(value_) + "\" is out of range");
    if (Same(format_, "Arabic")) return Give(std::to_string(*n));
    if (Same(format_, "Roman")) return Ranged(RomanNumeral(*n, IsUpperFirst(format_)));
    if (Same(format_, "ALPHABETIC")) return Ranged(AlphabeticNumeral(*n, IsUpperFirst(format_)));
    if (Same(format_, "Hex")) return Hex(*n);
    if (Same(format_, "CardText")) return English(EnglishCardinal(*n));
    if (Same(format_, "OrdText")) return English(EnglishOrdinalWords(*n));
    // Ordinal.
    if (language_ == kGerman) return Give(std::to_string(*n) + ".");
    if (language_ != kEnglish) return Fail("is written in English and German only");
    return Give(EnglishOrdinal(*n));
  }

 private:
  bool IsNumberFormat() const {
    for (std::string_view name :
         {"Arabic", "Roman", "ALPHABETIC", "Hex", "Ordinal", "CardText", "OrdText", "DollarText"}) {
      if (Same(format_, name)) return true;
    }
    return false;
  }

  FormattedResult Keep() { return {std::string(value_), {}}; }
  FormattedResult Give(std::string text) { return {std::move(text), {}}; }
  FormattedResult Fail(const std::string& why) {
    return {std::string(value_), {"\\* " + std::string(format_) + ": " + why}};
  }
  FormattedResult Ranged(std::optional<std::string> text) {
    if (!text) return Fail("\"" + std::string(value_) + "\" is out of range");
    return Give(std::move(*text));
  }
  FormattedResult English(std::optional<std::string> text) {
    if (language_ != kEnglish) return Fail("is written in English only");
    return Ranged(std::move(text));
  }
  FormattedResult Hex(int64_t n) {
    if (n < 0) return Fail("\"" + std::string(value_) + "\" is out of range");
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    do {
      out.insert(out.begin(), kDigits[n % 16]);
      n /= 16;
    } while (n > 0);
    return Give(out);
  }

  std::string_view value_;
  std::string_view format_;
  LanguageId language_;
};

}  // namespace

FormattedResult FormatGeneral(std::string_view value, std::string_view format,
                              LanguageId language) {
  return General(value, format, language).Run();
}

}  // namespace corvane
