// The \@ switch: a date or time formatted by a date-time picture, with the
// language's month and day names.
#ifndef CORVANE_ENGINE_FIELD_DATE_PICTURE_H_
#define CORVANE_ENGINE_FIELD_DATE_PICTURE_H_

#include <string_view>

#include "corvane/language.h"
#include "engine/field_format.h"

namespace corvane {

// `value` (the data's text, an ISO 8601 date, date and time, or time) formatted
// by `picture`: d dd (day of the month), ddd dddd (weekday's short and full name),
// M MM MMM MMMM (month), yy yyyy (year; y and yyy read as yy and yyyy), h hh
// (12-hour clock), H HH (24-hour clock), m mm (minutes), s ss (seconds), AM/PM and
// am/pm (written in the picture's case), 'quoted' and other characters as they
// are. d and y may be written in capitals; M and m, h and H differ. When `value`
// is no date, or is a time alone and the picture asks for a date, it is kept and
// the reason goes to the problems.
FormattedResult FormatDatePicture(std::string_view value, std::string_view picture,
                                  LanguageId language);

}  // namespace corvane

#endif  // CORVANE_ENGINE_FIELD_DATE_PICTURE_H_
