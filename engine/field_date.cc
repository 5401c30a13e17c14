#include "engine/field_date.h"

#include <cctype>

namespace corvane {

namespace {

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

class Cursor {
 public:
  explicit Cursor(std::string_view s) : s_(s) {}
  bool AtEnd() const { return i_ == s_.size(); }
  bool Peek(char c) const { return i_ < s_.size() && s_[i_] == c; }
  bool Take(char c) {
    if (!Peek(c)) return false;
    ++i_;
    return true;
  }
  // Exactly `count` digits.
  std::optional<int> Digits(size_t count) {
    if (i_ + count > s_.size()) return std::nullopt;
    int v = 0;
    for (size_t k = 0; k < count; ++k) {
      const char c = s_[i_ + k];
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
    }
    i_ += count;
    return v;
  }
  bool SkipDigits() {
    size_t start = i_;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    return i_ > start;
  }

 private:
  std::string_view s_;
  size_t i_ = 0;
};

bool ReadTime(Cursor& in, FieldDate& date) {
  auto hour = in.Digits(2);
  if (!hour || !in.Take(':')) return false;
  auto minute = in.Digits(2);
  if (!minute) return false;
  int second = 0;
  if (in.Take(':')) {
    auto s = in.Digits(2);
    if (!s) return false;
    second = *s;
    if (in.Take('.') && !in.SkipDigits()) return false;
  }
  if (*hour == 24 && (*minute != 0 || second != 0)) return false;
  if (*hour > 24 || *minute > 59 || second > 59) return false;
  date.hour = *hour;
  date.minute = *minute;
  date.second = second;
  return true;
}

bool ReadZone(Cursor& in) {
  if (in.Take('Z')) return true;
  if (in.Take('+') || in.Take('-')) {
    auto h = in.Digits(2);
    if (!h || !in.Take(':')) return false;
    auto m = in.Digits(2);
    return m && *h <= 14 && *m <= 59;
  }
  return true;  // no zone
}

// 24:00:00 is the end of its day, which is the start of the next.
void RollMidnight(FieldDate& date) {
  if (date.hour != 24) return;
  date.hour = 0;
  if (!date.has_date) return;
  if (++date.day > DaysIn(date.year, date.month)) {
    date.day = 1;
    if (++date.month > 12) {
      date.month = 1;
      ++date.year;
    }
  }
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

int FieldDate::Weekday() const {
  // Days since 1970-01-01 (a Thursday), counted in 400-year eras from March.
  const int y = month <= 2 ? year - 1 : year;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int mp = (month + 9) % 12;
  const int doy = (153 * mp + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long days = static_cast<long>(era) * 146097 + doe - 719468;
  return static_cast<int>(((days % 7) + 11) % 7);
}

std::optional<FieldDate> ReadFieldDate(std::string_view text) {
  Cursor in(Trim(text));
  FieldDate date;
  if (auto year = in.Digits(4); year && in.Take('-')) {
    auto month = in.Digits(2);
    if (!month || !in.Take('-')) return std::nullopt;
    auto day = in.Digits(2);
    if (!day) return std::nullopt;
    if (*year < 1 || *month < 1 || *month > 12 || *day < 1 || *day > DaysIn(*year, *month))
      return std::nullopt;
    date.has_date = true;
    date.year = *year;
    date.month = *month;
    date.day = *day;
    if (in.Take('T') && !ReadTime(in, date)) return std::nullopt;
  } else {
    in = Cursor(Trim(text));
    if (!ReadTime(in, date)) return std::nullopt;
  }
  if (!ReadZone(in) || !in.AtEnd()) return std::nullopt;
  // 9999-12-31T24:00:00 would roll into a year of five digits.
  if (date.has_date && date.year == 9999 && date.month == 12 && date.day == 31 && date.hour == 24)
    return std::nullopt;
  RollMidnight(date);
  return date;
}

}  // namespace corvane
