#include "resources/locale_formats.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "resources/message_table.h"

namespace corvane::resources {
namespace {

// Every id of the message table has whole formats: one-character separators that
// differ, and twelve months and seven days, each name told apart from the others.
TEST(LocaleFormatsTest, EveryMessageLanguageHasWholeFormats) {
  for (const MessageRow& row : MessageTable()) {
    for (LanguageId id : row.ids) {
      SCOPED_TRACE(std::string(row.language) + " " + std::to_string(id));
      const LocaleFormats& f = FormatsFor(id);
      EXPECT_NE(f.decimal, f.thousands);
      EXPECT_TRUE(f.decimal == "." || f.decimal == ",");
      std::set<std::string_view> months(f.months.begin(), f.months.end());
      std::set<std::string_view> short_months(f.months_short.begin(), f.months_short.end());
      std::set<std::string_view> days(f.days.begin(), f.days.end());
      std::set<std::string_view> short_days(f.days_short.begin(), f.days_short.end());
      EXPECT_EQ(months.size(), 12u);
      EXPECT_EQ(short_months.size(), 12u);
      EXPECT_EQ(days.size(), 7u);
      EXPECT_EQ(short_days.size(), 7u);
      EXPECT_EQ(months.count(""), 0u);
      EXPECT_EQ(days.count(""), 0u);
    }
  }
}

TEST(LocaleFormatsTest, CountriesThatDifferFromTheirLanguage) {
  struct Case {
    LanguageId id;
    const char* decimal;
    const char* thousands;
    const char* january;
  };
  const Case kCases[] = {
      {0x0409, ".", ",", "January"},
      {0x0809, ".", ",", "January"},
      {0x0407, ",", ".", "Januar"},
      {0x0C07, ",", ".", "J\u00e4nner"},
      {0x0807, ".", "\u2019", "Januar"},
      {0x040C, ",", "\u202F", "janvier"},
      {0x0C0C, ",", "\u00A0", "janvier"},
      {0x100C, ".", "\u2019", "janvier"},
      {0x0C0A, ",", ".", "enero"},
      {0x080A, ".", ",", "enero"},
      {0x0410, ",", ".", "gennaio"},
      {0x0810, ".", "\u2019", "gennaio"},
      {0x0416, ",", ".", "janeiro"},
      {0x0816, ",", "\u00A0", "janeiro"},
      // Languages outside the table, and ids of no language, write English's.
      {0x0413, ".", ",", "January"},
      {0x0000, ".", ",", "January"},
      {0xFFFF, ".", ",", "January"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    const LocaleFormats& f = FormatsFor(c.id);
    EXPECT_EQ(f.decimal, c.decimal);
    EXPECT_EQ(f.thousands, c.thousands);
    EXPECT_EQ(f.months[0], c.january);
  }
}

}  // namespace
}  // namespace corvane::resources
