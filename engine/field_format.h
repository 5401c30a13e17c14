// The result of a field formatted by its switches, as Word formats a merge field's
// result: \* (Upper, Lower, FirstCap, Caps, MERGEFORMAT, CHARFORMAT, ...), \#
// numeric pictures, \@ date-time pictures, and \b / \f text before and after a
// result that is not empty. Pure: reads only its arguments.
#ifndef CORVANE_ENGINE_FIELD_FORMAT_H_
#define CORVANE_ENGINE_FIELD_FORMAT_H_

#include <string>
#include <string_view>
#include <vector>

#include "corvane/language.h"
#include "engine/field_instruction.h"

namespace corvane {

struct FormattedResult {
  // The formatted result, UTF-8.
  std::string text;
  // Why a switch did not apply (the value then stands as it was), one text each,
  // in English, for `check`. Empty when every switch applied.
  std::vector<std::string> problems;
};

// `value` (UTF-8, the data's text: numbers in the XML Schema forms, dates in ISO
// 8601) formatted by `switches` in code order; month and day names and the decimal
// and thousands separators follow `language`. Switches that do not format a result
// (\m, \v, ...) are ignored. \b and \f (the first of each) go around the
// formatted result when it is not empty; the case of \* does not reach them. An
// empty value stays empty. Never fails: a value that does not fit a picture is
// kept as it is and the reason goes to `problems`.
FormattedResult FormatFieldResult(std::string_view value, const std::vector<FieldSwitch>& switches,
                                  LanguageId language);

}  // namespace corvane

#endif  // CORVANE_ENGINE_FIELD_FORMAT_H_
