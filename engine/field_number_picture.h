// The \# switch: a number formatted by a numeric picture. The picture's decimal
// and thousands symbols are the language's own, as Word reads them from the
// regional settings: "#,##0.00" in English, "#.##0,00" in German, "# ##0,00" in
// French (any blank between digit places groups where the language groups with a
// space), "#’##0.00" or "#,##0.00" in Swiss German.
#ifndef CORVANE_ENGINE_FIELD_NUMBER_PICTURE_H_
#define CORVANE_ENGINE_FIELD_NUMBER_PICTURE_H_

#include <string_view>

#include "corvane/language.h"
#include "engine/field_format.h"

namespace corvane {

// `value` (the data's text) formatted by `picture`: digit places 0 (a zero where
// the number has no digit), # (a blank there, none before anything else is
// written; trailing fraction zeros dropped) and x (drops the digits left of it;
// right of the point, rounds there), the decimal point, the thousands separator
// (anywhere left of the point: group every three digits), - and + signs, 'quoted'
// and other characters as they are, and positive;negative;zero sections. Rounds
// halves away from zero. A negative number shown by a picture with one section
// and no sign gets a leading minus. When `value` is no number it is kept, and the
// reason goes to the problems.
FormattedResult FormatNumberPicture(std::string_view value, std::string_view picture,
                                    LanguageId language);

}  // namespace corvane

#endif  // CORVANE_ENGINE_FIELD_NUMBER_PICTURE_H_
