#include "engine/field_date_picture.h"

#include <optional>
#include <string>

#include "engine/field_date.h"
#include "engine/utf8_text.h"
#include "resources/locale_formats.h"

namespace corvane {

namespace {

std::string Number(int value, size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

bool StartsWithAmPm(std::string_view s) {
  if (s.size() < 5) return false;
  const auto lower = [](char c) { return static_cast<char>(c | 0x20); };
  return lower(s[0]) == 'a' && lower(s[1]) == 'm' && s[2] == '/' && lower(s[3]) == 'p' &&
         lower(s[4]) == 'm';
}

class DateWriter {
 public:
  DateWriter(const FieldDate& date, const resources::LocaleFormats& locale)
      : date_(date), locale_(locale) {}

  // The picture's text, or nothing when it asks for a date the value lacks.
  std::optional<std::string> Write(std::string_view picture) {
    std::string out;
    for (size_t i = 0; i < picture.size();) {
      const char c = picture[i];
      if (c == '\'') {
        size_t close = picture.find('\'', i + 1);
        if (close == std::string_view::npos) close = picture.size();
        out.append(picture.substr(i + 1, close - i - 1));
        i = close + 1;
        continue;
      }
      if ((c == 'a' || c == 'A') && StartsWithAmPm(picture.substr(i))) {
        const bool pm = date_.hour >= 12;
        out.append(c == 'A' ? (pm ? "PM" : "AM") : (pm ? "pm" : "am"));
        i += 5;
        continue;
      }
      size_t run = 1;
      while (i + run < picture.size() && picture[i + run] == c) ++run;
      if (!WriteItem(c, run, out)) {
        if (date_needed_) return std::nullopt;
        const size_t n = Utf8CharLength(picture, i);
        out.append(picture.substr(i, n));
        i += n;
        continue;
      }
      i += run;
    }
    return out;
  }

 private:
  // Writes the item of `run` times `c`; false when `c` is no picture letter (or
  // names a date part that the value lacks, which sets date_needed_).
  bool WriteItem(char c, size_t run, std::string& out) {
    const bool date_item = c == 'd' || c == 'D' || c == 'M' || c == 'y' || c == 'Y';
    if (date_item && !date_.has_date) {
      date_needed_ = true;
      return false;
    }
    switch (c) {
      case 'd':
      case 'D':
        if (run <= 2) {
          out.append(Number(date_.day, run));
        } else {
          const int weekday = date_.Weekday();
          out.append(run == 3 ? locale_.days_short[weekday] : locale_.days[weekday]);
        }
        return true;
      case 'M':
        if (run <= 2) {
          out.append(Number(date_.month, run));
        } else {
          out.append(run == 3 ? locale_.months_short[date_.month - 1]
                              : locale_.months[date_.month - 1]);
        }
        return true;
      case 'y':
      case 'Y':
        out.append(run <= 2 ? Number(date_.year % 100, 2) : Number(date_.year, 4));
        return true;
      case 'h': {
        const int twelve = date_.hour % 12 == 0 ? 12 : date_.hour % 12;
        out.append(Number(twelve, run >= 2 ? 2 : 1));
        return true;
      }
      case 'H':
        out.append(Number(date_.hour, run >= 2 ? 2 : 1));
        return true;
      case 'm':
        out.append(Number(date_.minute, run >= 2 ? 2 : 1));
        return true;
      case 's':
        out.append(Number(date_.second, run >= 2 ? 2 : 1));
        return true;
      default:
        return false;
    }
  }

  const FieldDate& date_;
  const resources::LocaleFormats& locale_;
  bool date_needed_ = false;
};

std::string Quoted(std::string_view picture) { return "\\@ \"" + std::string(picture) + "\""; }

}  // namespace

FormattedResult FormatDatePicture(std::string_view value, std::string_view picture,
                                  LanguageId language) {
  FormattedResult result;
  const std::optional<FieldDate> date = ReadFieldDate(value);
  if (!date) {
    result.text = std::string(value);
    result.problems.push_back(Quoted(picture) + ": \"" + std::string(value) +
                              "\" is not a date or time");
    return result;
  }
  std::optional<std::string> text =
      DateWriter(*date, resources::FormatsFor(language)).Write(picture);
  if (!text) {
    result.text = std::string(value);
    result.problems.push_back(Quoted(picture) + ": \"" + std::string(value) +
                              "\" is a time without a date");
    return result;
  }
  result.text = std::move(*text);
  return result;
}

}  // namespace corvane
