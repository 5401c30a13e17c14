// What a language writes numbers and dates with: its decimal and thousands
// separators and its month and day names, for field results formatted by picture.
// Separators follow each country's regional settings where countries of one
// language differ (Switzerland groups with ’ and uses . as decimal point in German,
// French and Italian; Portugal and France group with a no-break space); names
// follow the language, with Austria's "Jänner". Languages outside the message
// table's six get English's. AM/PM markers are not here: a picture writes them in
// the letters it has (AM/PM or am/pm) in every language.
#ifndef CORVANE_RESOURCES_LOCALE_FORMATS_H_
#define CORVANE_RESOURCES_LOCALE_FORMATS_H_

#include <array>
#include <string_view>

#include "corvane/language.h"

namespace corvane::resources {

struct LocaleFormats {
  std::string_view decimal;    // UTF-8, one character
  std::string_view thousands;  // UTF-8, one character
  // January first; Sunday first. UTF-8.
  std::array<std::string_view, 12> months;
  std::array<std::string_view, 12> months_short;
  std::array<std::string_view, 7> days;
  std::array<std::string_view, 7> days_short;
};

// The formats of `language`; never fails.
const LocaleFormats& FormatsFor(LanguageId language);

}  // namespace corvane::resources

#endif  // CORVANE_RESOURCES_LOCALE_FORMATS_H_
