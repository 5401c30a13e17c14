// Dates and times as field results hold them: read from the data's text in the
// ISO 8601 forms of XML Schema (2026-03-04, 2026-03-04T17:07:08, 17:07:08, with
// fractional seconds and a zone or none). The clock time is taken as written: a
// zone is read and dropped, since the document shows the data's own time.
#ifndef CORVANE_ENGINE_FIELD_DATE_H_
#define CORVANE_ENGINE_FIELD_DATE_H_

#include <optional>
#include <string_view>

namespace corvane {

struct FieldDate {
  bool has_date = false;  // false for a time alone
  int year = 0;           // 1 to 9999
  int month = 0;          // 1 to 12
  int day = 0;            // 1 to the month's length
  int hour = 0;           // 0 to 23 (24:00:00 reads as 0:00 of the next day)
  int minute = 0;
  int second = 0;

  // 0 for Sunday to 6 for Saturday (proleptic Gregorian calendar).
  int Weekday() const;
};

// `text` read as a date, a date and time, or a time; nothing when it is none, or
// names a day that does not exist (2026-02-29).
std::optional<FieldDate> ReadFieldDate(std::string_view text);

}  // namespace corvane

#endif  // CORVANE_ENGINE_FIELD_DATE_H_
