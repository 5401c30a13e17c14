#include "resources/locale_formats.h"

namespace corvane::resources {

namespace {

// Thin and plain no-break spaces and the Swiss typographic apostrophe.
constexpr std::string_view kNarrowNoBreakSpace = "\u202F";
constexpr std::string_view kNoBreakSpace = "\u00A0";
constexpr std::string_view kApostrophe = "\u2019";

struct Names {
  std::array<std::string_view, 12> months;
  std::array<std::string_view, 12> months_short;
  std::array<std::string_view, 7> days;
  std::array<std::string_view, 7> days_short;
};

constexpr Names kEnglishNames = {
    {"January", "February", "March", "April", "May", "June", "July", "August", "September",
     "October", "November", "December"},
    {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
    {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
    {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}};
constexpr Names kGermanNames = {
    {"Januar", "Februar", "M\u00e4rz", "April", "Mai", "Juni", "Juli", "August", "September",
     "Oktober", "November", "Dezember"},
    {"Jan", "Feb", "M\u00e4r", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"},
    {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"},
    {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"}};
// Austria names January as its own.
constexpr Names kAustrianNames = {
    {"J\u00e4nner", "Februar", "M\u00e4rz", "April", "Mai", "Juni", "Juli", "August", "September",
     "Oktober", "November", "Dezember"},
    {"J\u00e4n", "Feb", "M\u00e4r", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"},
    kGermanNames.days,
    kGermanNames.days_short};
constexpr Names kSpanishNames = {
    {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio", "agosto", "septiembre",
     "octubre", "noviembre", "diciembre"},
    {"ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sep", "oct", "nov", "dic"},
    {"domingo", "lunes", "martes", "mi\u00e9rcoles", "jueves", "viernes", "s\u00e1bado"},
    {"dom", "lun", "mar", "mi\u00e9", "jue", "vie", "s\u00e1b"}};
constexpr Names kFrenchNames = {
    {"janvier", "f\u00e9vrier", "mars", "avril", "mai", "juin", "juillet", "ao\u00fbt", "septembre",
     "octobre", "novembre", "d\u00e9cembre"},
    {"janv.", "f\u00e9vr.", "mars", "avr.", "mai", "juin", "juil.", "ao\u00fbt", "sept.", "oct.",
     "nov.", "d\u00e9c."},
    {"dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"},
    {"dim.", "lun.", "mar.", "mer.", "jeu.", "ven.", "sam."}};
constexpr Names kItalianNames = {
    {"gennaio", "febbraio", "marzo", "aprile", "maggio", "giugno", "luglio", "agosto", "settembre",
     "ottobre", "novembre", "dicembre"},
    {"gen", "feb", "mar", "apr", "mag", "giu", "lug", "ago", "set", "ott", "nov", "dic"},
    {"domenica", "luned\u00ec", "marted\u00ec", "mercoled\u00ec", "gioved\u00ec", "venerd\u00ec",
     "sabato"},
    {"dom", "lun", "mar", "mer", "gio", "ven", "sab"}};
constexpr Names kPortugueseNames = {
    {"janeiro", "fevereiro", "mar\u00e7o", "abril", "maio", "junho", "julho", "agosto", "setembro",
     "outubro", "novembro", "dezembro"},
    {"jan", "fev", "mar", "abr", "mai", "jun", "jul", "ago", "set", "out", "nov", "dez"},
    {"domingo", "segunda-feira", "ter\u00e7a-feira", "quarta-feira", "quinta-feira", "sexta-feira",
     "s\u00e1bado"},
    {"dom", "seg", "ter", "qua", "qui", "sex", "s\u00e1b"}};

constexpr LocaleFormats Make(std::string_view decimal, std::string_view thousands,
                             const Names& names) {
  return {decimal, thousands, names.months, names.months_short, names.days, names.days_short};
}

// One row per language (by primary id, the low ten bits) and one per country whose
// separators or names differ from its language's first row.
struct Row {
  LanguageId id;  // a full id, or a primary id alone for the language's default
  LocaleFormats formats;
};

constexpr LanguageId kPrimaryMask = 0x03FF;

const Row kRows[] = {
    {0x09, Make(".", ",", kEnglishNames)},
    {0x1C09, Make(",", kNoBreakSpace, kEnglishNames)},  // South Africa
    {0x07, Make(",", ".", kGermanNames)},
    {0x0C07, Make(",", ".", kAustrianNames)},
    {0x0807, Make(".", kApostrophe, kGermanNames)},  // Switzerland
    {0x1407, Make(".", kApostrophe, kGermanNames)},  // Liechtenstein
    {0x0A, Make(",", ".", kSpanishNames)},
    // The Americas north of the equator write a decimal point; Costa Rica groups
    // with a space.
    {0x080A, Make(".", ",", kSpanishNames)},
    {0x100A, Make(".", ",", kSpanishNames)},
    {0x180A, Make(".", ",", kSpanishNames)},
    {0x1C0A, Make(".", ",", kSpanishNames)},
    {0x280A, Make(".", ",", kSpanishNames)},
    {0x440A, Make(".", ",", kSpanishNames)},
    {0x480A, Make(".", ",", kSpanishNames)},
    {0x4C0A, Make(".", ",", kSpanishNames)},
    {0x500A, Make(".", ",", kSpanishNames)},
    {0x540A, Make(".", ",", kSpanishNames)},
    {0x140A, Make(",", kNoBreakSpace, kSpanishNames)},
    {0x0C, Make(",", kNarrowNoBreakSpace, kFrenchNames)},
    {0x0C0C, Make(",", kNoBreakSpace, kFrenchNames)},  // Canada
    {0x100C, Make(".", kApostrophe, kFrenchNames)},    // Switzerland
    {0x140C, Make(",", ".", kFrenchNames)},            // Luxembourg
    {0x10, Make(",", ".", kItalianNames)},
    {0x0810, Make(".", kApostrophe, kItalianNames)},  // Switzerland
    {0x16, Make(",", ".", kPortugueseNames)},
    {0x0816, Make(",", kNoBreakSpace, kPortugueseNames)},  // Portugal
};

}  // namespace

const LocaleFormats& FormatsFor(LanguageId language) {
  for (const Row& row : kRows) {
    if (row.id == language) return row.formats;
  }
  const LanguageId primary = language & kPrimaryMask;
  for (const Row& row : kRows) {
    if (row.id == primary) return row.formats;
  }
  return kRows[0].formats;
}

}  // namespace corvane::resources
