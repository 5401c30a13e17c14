#include "engine/field_format.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/field_instruction.h"

namespace corvane {
namespace {

constexpr LanguageId kEnUs = 0x0409;
constexpr LanguageId kDeDe = 0x0407;
constexpr LanguageId kDeAt = 0x0C07;
constexpr LanguageId kDeCh = 0x0807;
constexpr LanguageId kFrFr = 0x040C;
constexpr LanguageId kFrCa = 0x0C0C;
constexpr LanguageId kEsEs = 0x0C0A;
constexpr LanguageId kEsMx = 0x080A;
constexpr LanguageId kItIt = 0x0410;
constexpr LanguageId kPtBr = 0x0416;
constexpr LanguageId kPtPt = 0x0816;
constexpr LanguageId kNlNl = 0x0413;

// One field result: the switches are read from `code` as the merge reads them.
struct FormatCase {
  const char* source;  // where the expected text comes from
  LanguageId language;
  const char* code;
  const char* value;
  const char* expected;
};

void Check(const FormatCase& c) {
  SCOPED_TRACE(std::string(c.source) + " | " + c.code + " | " + c.value);
  const FormattedResult result =
      FormatFieldResult(c.value, ParseFieldInstruction(c.code).switches, c.language);
  EXPECT_EQ(result.text, c.expected);
  EXPECT_TRUE(result.problems.empty()) << result.problems.front();
}

// The numeric picture items' own examples, with the value the example's formula
// computes; then the same pictures as a German, Swiss, French, ... Word reads them,
// with that language's separators in the picture and in the result.
TEST(FieldFormatTest, NumericPictures) {
  const FormatCase kCases[] = {
      {"ECMA-376-1 numeric formatting, item 0: =4+5 \\# 00.00", kEnUs, "= \\# 00.00", "9", "09.00"},
      {"ECMA-376-1 numeric formatting, item #: =9+6 \\# $###", kEnUs, "= \\# $###", "15", "$ 15"},
      {"ECMA-376-1 numeric formatting, item x: =111053+111439 \\# x##", kEnUs, "= \\# x##",
       "222492", "492"},
      {"ECMA-376-1 numeric formatting, item x: =1/8 \\# 0.00x", kEnUs, "= \\# 0.00x", "0.125",
       "0.125"},
      {"ECMA-376-1 numeric formatting, item x: =3/4 \\# .x", kEnUs, "= \\# .x", "0.75", ".8"},
      {"ECMA-376-1 numeric formatting, item .: SUM(ABOVE) \\# $###.00", kEnUs, "= \\# $###.00",
       "495.47", "$495.47"},
      {"ECMA-376-1 numeric formatting, item . (second edition): =95.4 \\# $###.00", kEnUs,
       "= \\# $###.00", "95.4", "$ 95.40"},
      {"Microsoft Word 2003 help, positive; negative: Sales95 \\# \"$#,##0.00;-$#,##0.00\"", kEnUs,
       "= \\# \"$#,##0.00;-$#,##0.00\"", "1245.65", "$1,245.65"},
      {"Word Hacks (O'Reilly), hack 73: {=2+2 \\# 00.0000}", kEnUs, "= \\# 00.0000", "4",
       "04.0000"},
      {"Word Hacks (O'Reilly), hack 73: {=3.1415 \\# 0}", kEnUs, "= \\# 0", "3.1415", "3"},
      {"Word Hacks (O'Reilly), hack 73: {=50 + 32.37 \\# $00.00}", kEnUs, "= \\# $00.00", "82.37",
       "$82.37"},
      {"Word Hacks (O'Reilly), hack 73: \\# #;(#) for a negative value", kEnUs, "= \\# #;(#)", "-5",
       "(5)"},
      {"a mail-merge tip: MERGEFIELD Price \\# $,#.00", kEnUs, "MERGEFIELD Price \\# $,#.00",
       "1234.5", "$1,234.50"},
      {"ECMA-376-1 numeric formatting, item ,: NetProfit \\# $#,###,###", kEnUs, "= \\# $#,###,###",
       "2456800", "$2,456,800"},
      {"ECMA-376-1 numeric formatting, item -: =10-90 \\# -##", kEnUs, "= \\# -##", "-80", "-80"},
      {"ECMA-376-1 numeric formatting, item -, positive result gets a space", kEnUs, "= \\# -##",
       "80", " 80"},
      {"ECMA-376-1 numeric formatting, item +: =100-90 \\# +##", kEnUs, "= \\# +##", "10", "+10"},
      {"ECMA-376-1 numeric formatting, item +: =90-100 \\# +##", kEnUs, "= \\# +##", "-10", "-10"},
      {"ECMA-376-1 numeric formatting, item +, zero gets a space", kEnUs, "= \\# +0", "0", " 0"},
      {"Microsoft, numeric picture switch, other characters: netprofit \\# \"##%\"", kEnUs,
       "= \\# \"##%\"", "33", "33%"},
      {"Microsoft, numeric picture switch, 'text': Price*8.1% \\# \"$##0.00 'is sales tax' \"",
       kEnUs, "= \\# \"$##0.00 'is sales tax' \"", "347.44", "$347.44 is sales tax "},
      {"Microsoft, numeric picture switch, positive; negative", kEnUs,
       "= \\# \"$#,##0.00;-$#,##0.00\"", "-1234.5", "-$1,234.50"},
      {"Microsoft, numeric picture switch, positive; negative; zero", kEnUs,
       "= \\# \"$#,##0.00;($#,##0.00);$0\"", "0", "$0"},
      {"Microsoft, numeric picture switch, positive; negative; zero", kEnUs,
       "= \\# \"$#,##0.00;($#,##0.00);$0\"", "-1234.5", "($1,234.50)"},
      {"ECMA-376-1 numeric formatting: a negative result without a sign item gets a leading minus",
       kEnUs, "= \\# \"#,##0.00\"", "-1234.5", "-1,234.50"},
      {"issue 25: Average \\# \"0.00\" prints 5.30", kEnUs, "MERGEFIELD Average \\# \"0.00\"",
       "5.3", "5.30"},
      {"issue 25: amounts \\# \"#,##0.00\"", kEnUs, "= \\# \"#,##0.00\"", "1234567.891",
       "1,234,567.89"},
      {"issue 25: a small amount by the same picture, no padding", kEnUs, "= \\# \"#,##0.00\"", "5",
       "5.00"},
      // Values in the XML Schema forms.
      {"XML Schema double with exponent", kEnUs, "= \\# \"#,##0\"", "1e3", "1,000"},
      {"XML Schema decimal with plus sign", kEnUs, "= \\# 0", "+4", "4"},
      {"XML Schema decimal without integer digits", kEnUs, "= \\# 0.00", ".5", "0.50"},
      {"XML Schema double, negative exponent", kEnUs, "= \\# 0.000", "2.5E-2", "0.025"},
      // Rounding: halves away from zero, on the decimal digits as written.
      {"rounding half away from zero", kEnUs, "= \\# 0.00", "2.675", "2.68"},
      {"rounding half away from zero", kEnUs, "= \\# 0", "-2.5", "-3"},
      {"rounding carries through nines", kEnUs, "= \\# \"#,##0.00\"", "999999.995", "1,000,000.00"},
      {"a negative that rounds to zero shows no minus", kEnUs, "= \\# 0.00", "-0.001", "0.00"},
      {"# right of the point drops trailing zeros", kEnUs, "= \\# 0.##", "1.5", "1.5"},
      {"# right of the point, all zeros dropped with the point", kEnUs, "= \\# 0.##", "2", "2"},
      {"digits beyond the places go to the first place", kEnUs, "= \\# 0", "123456", "123456"},
      {"grouping written before the first digit place", kEnUs, "= \\# \"$,0.00\"", "1234.5",
       "$1,234.50"},
      {"grouping of zero", kEnUs, "= \\# \"#,##0\"", "0", "0"},
      {"x drops digits left of it, grouping the rest", kEnUs, "= \\# \"x,##0\"", "123456", "3,456"},
      {"a literal between digit places", kEnUs, "= \\# \"00/00\"", "1234", "12/34"},
      // Other languages: the picture is written with the language's own signs.
      {"German regional settings: the same picture as #,##0.00", kDeDe, "= \\# \"#.##0,00\"",
       "1234.5", "1.234,50"},
      {"German regional settings: Euro amount", kDeDe, "= \\# \"#.##0,00 \u20AC\"", "-5.3",
       "-5,30 \u20AC"},
      {"German regional settings: 00,00 as ECMA's 00.00", kDeDe, "= \\# 00,00", "9", "09,00"},
      {"Austrian regional settings", kDeAt, "= \\# \"#.##0,00\"", "1234.5", "1.234,50"},
      {"Swiss regional settings group with \u2019", kDeCh, "= \\# \"#\u2019##0.00\"", "1234.5",
       "1\u2019234.50"},
      {"Swiss regional settings read a comma as grouping", kDeCh, "= \\# \"#,##0.00\"", "1234.5",
       "1\u2019234.50"},
      {"French regional settings group with a narrow no-break space", kFrFr, "= \\# \"# ##0,00\"",
       "1234.5", "1\u202F234,50"},
      {"Canadian French groups with a no-break space", kFrCa, "= \\# \"#\u00A0##0,00\"", "1234.5",
       "1\u00A0234,50"},
      {"Spanish (Spain)", kEsEs, "= \\# \"#.##0,00\"", "1234.5", "1.234,50"},
      {"Spanish (Mexico) writes a decimal point", kEsMx, "= \\# \"#,##0.00\"", "1234.5",
       "1,234.50"},
      {"Italian", kItIt, "= \\# \"#.##0,00\"", "1234.5", "1.234,50"},
      {"Portuguese (Brazil)", kPtBr, "= \\# \"#.##0,00\"", "1234.5", "1.234,50"},
      {"Portuguese (Portugal) groups with a no-break space", kPtPt, "= \\# \"# ##0,00\"", "1234.5",
       "1\u00A0234,50"},
      {"a language outside the table writes English's signs", kNlNl, "= \\# \"#,##0.00\"", "1234.5",
       "1,234.50"},
  };
  for (const FormatCase& c : kCases) Check(c);
}

// The date-time picture items; 4 March 2026 is a Wednesday.
TEST(FieldFormatTest, DateTimePictures) {
  const FormatCase kCases[] = {
      {"issue 25: a date \\@ \"d MMMM yyyy\"", kEnUs, "= \\@ \"d MMMM yyyy\"", "2026-03-04",
       "4 March 2026"},
      {"ECMA-376-1 date and time formatting, items dddd MMMM d yyyy", kEnUs,
       "= \\@ \"dddd, MMMM d, yyyy\"", "2026-03-04", "Wednesday, March 4, 2026"},
      {"ECMA-376-1 date and time formatting, items dd MM yy", kEnUs, "= \\@ dd/MM/yy", "2026-03-04",
       "04/03/26"},
      {"ECMA-376-1 date and time formatting, items ddd MMM", kEnUs, "= \\@ \"ddd d MMM\"",
       "2026-03-04", "Wed 4 Mar"},
      {"Microsoft, date-time picture switch, AM/PM: TIME \\@ \"h:mm AM/PM\"", kEnUs,
       "= \\@ \"h:mm AM/PM\"", "2026-03-04T17:07:08", "5:07 PM"},
      {"ECMA-376-1 date and time formatting, item am/pm", kEnUs, "= \\@ \"h:mm am/pm\"",
       "2026-03-04T09:45:00", "9:45 am"},
      {"ECMA-376-1 date and time formatting, items H HH m mm s ss", kEnUs,
       "= \\@ \"HH:mm:ss H:m:s\"", "2026-03-04T07:05:03", "07:05:03 7:5:3"},
      {"ECMA-376-1 date and time formatting, item hh; midnight is 12 on a 12-hour clock", kEnUs,
       "= \\@ \"hh:mm AM/PM\"", "2026-03-04T00:30:00", "12:30 AM"},
      {"Microsoft, date-time picture switch, 'text': TIME \\@ \"HH:mm 'Greenwich mean time' \"",
       kEnUs, "= \\@ \"HH:mm 'Greenwich mean time' \"", "2026-03-04T17:07:08",
       "17:07 Greenwich mean time "},
      {"ECMA-376-1 date and time formatting, yyyy and a literal T", kEnUs,
       "= \\@ \"yyyy-MM-dd'T'HH:mm\"", "2026-03-04T17:07:08", "2026-03-04T17:07"},
      // ISO 8601 forms.
      {"ISO 8601 with a zone: the clock time as written", kEnUs, "= \\@ HH:mm",
       "2026-03-04T17:07:08+01:00", "17:07"},
      {"ISO 8601 with fractional seconds and Z", kEnUs, "= \\@ HH:mm:ss",
       "2026-03-04T17:07:08.125Z", "17:07:08"},
      {"ISO 8601 time alone", kEnUs, "= \\@ \"h:mm am/pm\"", "17:07:08", "5:07 pm"},
      {"ISO 8601 24:00 is the next day's start", kEnUs, "= \\@ \"d MMMM yyyy HH:mm\"",
       "2026-12-31T24:00:00", "1 January 2027 00:00"},
      {"leap day", kEnUs, "= \\@ \"dddd d MMMM\"", "2028-02-29", "Tuesday 29 February"},
      // Month and day names of each language.
      {"German names", kDeDe, "= \\@ \"dddd, d. MMMM yyyy\"", "2026-03-04",
       "Mittwoch, 4. M\u00e4rz 2026"},
      {"German short names", kDeDe, "= \\@ \"ddd, d. MMM yy 'um' HH:mm 'Uhr'\"",
       "2026-03-04T17:07:08", "Mi, 4. M\u00e4r 26 um 17:07 Uhr"},
      {"Austrian January", kDeAt, "= \\@ \"d. MMMM yyyy\"", "2026-01-15", "15. J\u00e4nner 2026"},
      {"Swiss German", kDeCh, "= \\@ \"d. MMMM yyyy\"", "2026-01-15", "15. Januar 2026"},
      {"French names", kFrFr, "= \\@ \"dddd d MMMM yyyy\"", "2026-03-04", "mercredi 4 mars 2026"},
      {"Spanish names", kEsEs, "= \\@ \"dddd, d 'de' MMMM 'de' yyyy\"", "2026-03-04",
       "mi\u00e9rcoles, 4 de marzo de 2026"},
      {"Italian names", kItIt, "= \\@ \"dddd d MMMM yyyy\"", "2026-03-04",
       "mercoled\u00ec 4 marzo 2026"},
      {"Portuguese names", kPtBr, "= \\@ \"dddd, d 'de' MMMM 'de' yyyy\"", "2026-03-04",
       "quarta-feira, 4 de mar\u00e7o de 2026"},
  };
  for (const FormatCase& c : kCases) Check(c);
}

TEST(FieldFormatTest, GeneralFormats) {
  const FormatCase kCases[] = {
      {"Microsoft, format switch: QUOTE \"word\" \\* Upper", kEnUs, "= \\* Upper", "word", "WORD"},
      {"Microsoft KB Q80307: QUOTE \"WORD\" \\* lower", kEnUs, "= \\* lower", "WORD", "word"},
      {"ECMA-376-1 general formatting, Caps: \"mary smith\"", kEnUs, "= \\* Caps", "mary smith",
       "Mary Smith"},
      {"ECMA-376-1 general formatting, FirstCap: \"mary smith\"", kEnUs, "= \\* FirstCap",
       "mary smith", "Mary smith"},
      {"Microsoft KB Q80307: MERGEFIELD name \\*lower \\*firstcap", kEnUs,
       "MERGEFIELD name \\*lower \\*firstcap", "RICHARD", "Richard"},
      {"Caps keeps what is not a first letter", kEnUs, "= \\* Caps", "o'neil jean-luc McDONALD",
       "O'neil Jean-Luc McDONALD"},
      {"German umlauts change case; \u00df has no one-letter capital", kDeDe, "= \\* Upper",
       "m\u00fcller stra\u00dfe", "M\u00dcLLER STRA\u00dfE"},
      {"accented capitals lower", kFrFr, "= \\* Lower", "\u00c9COLE \u0152UVRE",
       "\u00e9cole \u0153uvre"},
      {"MERGEFORMAT leaves the text alone", kEnUs, "MERGEFIELD x \\* MERGEFORMAT", "MiXeD",
       "MiXeD"},
      {"CHARFORMAT leaves the text alone", kEnUs, "MERGEFIELD x \\* CHARFORMAT", "MiXeD", "MiXeD"},
      {"ECMA-376-1 general formatting, ALPHABETIC: =54", kEnUs, "= \\* ALPHABETIC", "54", "BBB"},
      {"ECMA-376-1 general formatting, alphabetic: =52", kEnUs, "= \\* alphabetic", "52", "zz"},
      {"ECMA-376-1 general formatting, Roman: 123", kEnUs, "= \\* Roman", "123", "CXXIII"},
      {"ECMA-376-1 general formatting, roman: 123", kEnUs, "= \\* roman", "123", "cxxiii"},
      {"ECMA-376-1 general formatting, Ordinal: =32", kEnUs, "= \\* Ordinal", "32", "32nd"},
      {"Ordinal, eleventh to thirteenth", kEnUs, "= \\* Ordinal", "112", "112th"},
      {"Ordinal in German", kDeDe, "= \\* Ordinal", "32", "32."},
      {"Microsoft, format switch: SUM(A1:B2) \\* CardText", kEnUs, "= \\* CardText", "790",
       "seven hundred ninety"},
      {"Microsoft, format switch: SUM(A1:B2) \\* CardText \\* Caps", kEnUs,
       "= \\* CardText \\* Caps", "790", "Seven Hundred Ninety"},
      {"ECMA-376-1 general formatting, DollarText: =1234.567", kEnUs, "= \\* DollarText",
       "1234.567", "one thousand two hundred thirty-four and 57/100"},
      {"Microsoft, format switch: =9.20+5.35 \\* DollarText \\* Upper", kEnUs,
       "= \\* DollarText \\* Upper", "14.55", "FOURTEEN AND 55/100"},
      {"ECMA-376-1 general formatting, OrdText: =1234.567", kEnUs, "= \\* OrdText", "1234.567",
       "one thousand two hundred thirty-fifth"},
      {"Special Edition Using Microsoft Office XP: {= 123.45 \\* dollartext \\* caps}", kEnUs,
       "= \\* dollartext \\* caps", "123.45", "One Hundred Twenty-Three And 45/100"},
      {"Microsoft, format switch: QUOTE \"458\" \\* Hex", kEnUs, "= \\* Hex", "458", "1CA"},
      {"Microsoft, format switch: PAGE \\* Arabic", kEnUs, "= \\* Arabic", "31", "31"},
  };
  for (const FormatCase& c : kCases) Check(c);
}

// Text before and after a result that is not empty, around the formatted value.
TEST(FieldFormatTest, TextBeforeAndAfter) {
  const FormatCase kCases[] = {
      {"issue 25: \\b \"Ref: \"", kEnUs, "MERGEFIELD No \\b \"Ref: \"", "A-17", "Ref: A-17"},
      {"ECMA-376-1 MERGEFIELD, \\b and \\f on a formatted value", kEnUs,
       "MERGEFIELD Amount \\# \"#,##0.00\" \\b \"Total: \" \\f \" EUR\"", "1234.5",
       "Total: 1,234.50 EUR"},
      {"ECMA-376-1 MERGEFIELD: no text around an empty result", kEnUs,
       "MERGEFIELD Amount \\# \"0.00\" \\b \"Total: \" \\f \" EUR\"", "", ""},
      {"the case switch does not reach the text around", kDeDe,
       "MERGEFIELD Name \\* Upper \\b \"Herr \"", "m\u00fcller", "Herr M\u00dcLLER"},
      {"\\m and \\v leave the result alone", kEnUs, "MERGEFIELD x \\m \\v", "a", "a"},
      {"no switches: the value as it is", kEnUs, "MERGEFIELD x", " 5.3 ", " 5.3 "},
  };
  for (const FormatCase& c : kCases) Check(c);
}

// A value that does not fit its picture is kept as it is, and `check` is told why.
TEST(FieldFormatTest, ValuesThatDoNotFitStayAndSayWhy) {
  struct Case {
    LanguageId language;
    const char* code;
    const char* value;
    const char* expected;
    const char* problem;
  };
  const Case kCases[] = {
      {kEnUs, "= \\# 0.00", "n/a", "n/a", "\\# \"0.00\": \"n/a\" is not a number"},
      {kEnUs, "= \\# 0.00", "5,3", "5,3", "\\# \"0.00\": \"5,3\" is not a number"},
      {kEnUs, "= \\# 0.00", "INF", "INF", "is not a number"},
      {kEnUs, "= \\# 0", "1e400", "1e400", "is not a number"},
      {kEnUs, "= \\@ \"d MMMM\"", "tomorrow", "tomorrow",
       "\\@ \"d MMMM\": \"tomorrow\" is not a date or time"},
      {kEnUs, "= \\@ \"d MMMM\"", "2026-02-29", "2026-02-29", "is not a date or time"},
      {kEnUs, "= \\@ \"d MMMM\"", "04.03.2026", "04.03.2026", "is not a date or time"},
      {kEnUs, "= \\@ \"d MMMM\"", "17:07:08", "17:07:08", "is a time without a date"},
      {kEnUs, "= \\* Roman", "0", "0", "\\* Roman: \"0\" is out of range"},
      {kEnUs, "= \\* ALPHABETIC", "781", "781", "out of range"},
      {kEnUs, "= \\* CardText", "1000000", "1000000", "out of range"},
      {kEnUs, "= \\* Roman", "abc", "abc", "\\* Roman: \"abc\" is not a number"},
      {kDeDe, "= \\* CardText", "5", "5", "\\* CardText: is written in English only"},
      {kFrFr, "= \\* Ordinal", "5", "5", "English and German only"},
      {kEnUs, "= \\* Fancy", "x", "x", "\\* Fancy: is not a format that is supported"},
      {kEnUs, "= \\#", "5", "5", "\\# has no picture"},
      {kEnUs, "= \\# \"0 `table`\"", "5", "5 ", "numbered item `table` is not supported"},
      {kEnUs, "= \\# \"#.##0,00\"", "1234.5", "1234.500,00",
       "the picture may be written for another language"},
      // German settings read the point as grouping: three whole places, no decimals.
      {kDeDe, "= \\# 0.00", "5.3", "005", "the picture may be written for another language"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.code) + " | " + c.value);
    const FormattedResult result =
        FormatFieldResult(c.value, ParseFieldInstruction(c.code).switches, c.language);
    EXPECT_EQ(result.text, c.expected);
    ASSERT_EQ(result.problems.size(), 1u);
    EXPECT_NE(result.problems[0].find(c.problem), std::string::npos) << result.problems[0];
  }
}

TEST(FieldFormatTest, HostilePicturesAndValuesDoNotBreakIt) {
  const std::string huge_digits(5000, '9');
  const char* pictures[] = {"",
                            "'",
                            "`",
                            ";;;;",
                            "x.x.x",
                            ",,,,",
                            "0;",
                            ";0",
                            "\xE2",
                            "\xFF\xFE",
                            "-+-+",
                            "#,",
                            "0.0x#0",
                            "'''",
                            "dddddddddd MMMMMM yyyyyyy hhhh am/p",
                            "AM/PM am/pm a/p"};
  const std::string values[] = {
      "",   "0",  "-0",  "1e308",      "-1e-400",    huge_digits,           "9.5e307", ".",
      "e5", "1e", "--1", "2026-13-01", "0000-01-01", "9999-12-31T24:00:00", "\xFF"};
  for (const char* picture : pictures) {
    for (const std::string& value : values) {
      for (char name : {'#', '@', '*'}) {
        const FormattedResult result =
            FormatFieldResult(value, {{name, picture}, {'b', "<"}, {'f', ">"}}, kDeCh);
        if (value.empty()) {
          EXPECT_EQ(result.text, "");
        }
      }
    }
  }
  // The largest number read is written in full.
  const FormattedResult big = FormatFieldResult("1e308", {{'#', "0"}}, kEnUs);
  EXPECT_EQ(big.text, "1" + std::string(308, '0'));
}

}  // namespace
}  // namespace corvane
