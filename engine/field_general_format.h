// The \* switch: a field result's case (Upper, Lower, FirstCap, Caps) or a
// number written another way (Arabic, Roman, roman, ALPHABETIC, alphabetic, Hex,
// Ordinal, CardText, OrdText, DollarText). MERGEFORMAT and CHARFORMAT concern the
// result's run formatting, which the caller keeps, and leave the text alone.
#ifndef CORVANE_ENGINE_FIELD_GENERAL_FORMAT_H_
#define CORVANE_ENGINE_FIELD_GENERAL_FORMAT_H_

#include <string_view>

#include "corvane/language.h"
#include "engine/field_format.h"

namespace corvane {

// `value` formatted by the \* switch whose argument is `format`. Case names are
// read in any case; Roman and ALPHABETIC give capitals when written with a
// capital first letter. Numbers are rounded to whole ones first (DollarText to
// cents). Ordinal is written in English (1st) and German (1.), the texts
// (CardText, OrdText, DollarText) in English only; in other languages, for a
// value that is no number or out of the format's range (Roman to 32767,
// ALPHABETIC to 780, texts to 999999), and for a format not listed, `value` is
// kept and the reason goes to the problems.
FormattedResult FormatGeneral(std::string_view value, std::string_view format, LanguageId language);

}  // namespace corvane

#endif  // CORVANE_ENGINE_FIELD_GENERAL_FORMAT_H_
