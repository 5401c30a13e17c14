#include "resources/messages.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <thread>

#include "platform/automation/error.h"
#include "resources/message_table.h"

namespace corvane::resources {
namespace {

// Characters as the automation surface counts them: UTF-16 code units.
size_t Utf16Length(const std::string& s) {
  size_t units = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

TEST(MessageTableTest, EveryIdCarriesItsLanguagesTexts) {
  struct Expected {
    const char* language;
    size_t id_count;
    const char* empty_field;
    size_t shared_cell_length;
  } expected[] = {
      {"German", 5, "Feld leer", 91},          {"English", 2, "Field empty", 71},
      {"Spanish", 20, "Campo vac\u00edo", 76}, {"French", 6, "Champ vide", 80},
      {"Italian", 2, "Campo vuoto", 87},       {"Portuguese", 2, "Campo vazio", 74},
  };
  auto table = MessageTable();
  ASSERT_EQ(table.size(), std::size(expected));
  for (size_t i = 0; i < table.size(); ++i) {
    const MessageRow& row = table[i];
    SCOPED_TRACE(row.language);
    EXPECT_STREQ(row.language, expected[i].language);
    EXPECT_EQ(row.ids.size(), expected[i].id_count);
    EXPECT_EQ(Utf16Length(row.shared_cell), expected[i].shared_cell_length);
    for (LanguageId id : row.ids) {
      EXPECT_EQ(LoadMessage(kMsgEmptyField, id), expected[i].empty_field) << std::hex << id;
      EXPECT_EQ(LoadMessage(kMsgSharedCell, id), row.shared_cell) << std::hex << id;
    }
  }
}

TEST(MessageTableTest, SharedCellTextsCharacterForCharacter) {
  EXPECT_EQ(LoadMessage(kMsgSharedCell, 0x0407),
            "Annulliertes Mischen.  Einige Felder k\u00f6nnen nicht in der gleichen Zelle "
            "enthalten werden.  ");
  EXPECT_EQ(LoadMessage(kMsgSharedCell, 0x0409),
            "Cancelled Merge.  Several Fields cannot be contained in the same cell. ");
  EXPECT_EQ(LoadMessage(kMsgSharedCell, 0x040A),
            "Fusi\u00f3n Cancelada.  Varios campos no se pueden contener en la misma "
            "c\u00e9lula.  ");
  EXPECT_EQ(LoadMessage(kMsgSharedCell, 0x040C),
            "Fusion annul\u00e9e. Plusieurs Champs ne peuvent \u00eatre contenus dans une "
            "m\u00eame cellule.");
  EXPECT_EQ(LoadMessage(kMsgSharedCell, 0x0410),
            "Fusione Annullata.  Parecchi campi non possono essere contenuti nella stessa "
            "cellula.  ");
  EXPECT_EQ(LoadMessage(kMsgSharedCell, 0x0416),
            "Fus\u00e3o Cancelada.  Diversos campos n\u00e3o podem ser contidos na mesma "
            "pilha.  ");
}

TEST(MessageTableTest, OtherLanguagesAndUnknownIds) {
  EXPECT_EQ(LoadMessage(kMsgEmptyField, 0x0411), "Field empty");  // Japanese
  EXPECT_EQ(LoadMessage(kMsgEmptyField, 0x0000), "Field empty");
  // A country the table does not list keeps its language.
  EXPECT_EQ(LoadMessage(kMsgEmptyField, 0x540A), "Campo vac\u00edo");  // Spanish (US)
  EXPECT_EQ(LoadMessage(kMsgEmptyField, 0x0C09), "Field empty");       // English (Australia)
  try {
    LoadMessage(102, 0x0409);
    ADD_FAILURE() << "no error for an unknown id";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), kErrResourceNotFound);
  }
}

TEST(LanguageTagTest, Tags) {
  struct Case {
    const char* tag;
    std::optional<LanguageId> id;
  } cases[] = {
      {"fr-CH", 0x100C},       {"fr_CH.UTF-8", 0x100C},
      {"de_AT", 0x0C07},       {"de_AT.UTF-8@euro", 0x0C07},
      {"pt_BR", 0x0416},       {"pt-PT", 0x0816},
      {"en_GB", 0x0809},       {"EN-us", 0x0409},
      {"es_MX", 0x080A},       {"it_CH", 0x0810},
      {"fr", 0x040C},          {"de", 0x0407},
      {"fr_XX", 0x040C},       {"C", 0x0409},
      {"POSIX", 0x0409},       {"C.UTF-8", 0x0409},
      {"ja_JP", 0x0411},       {"0x100c", 0x100C},
      {"xx_YY", std::nullopt}, {"", std::nullopt},
      {"0xZZ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(LanguageIdFromTag(c.tag), c.id) << c.tag;
}

// The environment is read on another thread, whose language nobody has set.
LanguageId DefaultOnFreshThread() {
  LanguageId id = 0;
  std::thread([&] { id = ThreadLanguage(); }).join();
  return id;
}

class ThreadLanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames) {
      const char* v = getenv(name);
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name, value->c_str(), 1);
      else
        unsetenv(name);
    }
  }
  static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(ThreadLanguageTest, DefaultsFromTheEnvironmentInOrder) {
  EXPECT_EQ(DefaultOnFreshThread(), 0x0409);
  setenv("LANG", "de_AT.UTF-8", 1);
  EXPECT_EQ(DefaultOnFreshThread(), 0x0C07);
  setenv("LC_MESSAGES", "pt_BR", 1);
  EXPECT_EQ(DefaultOnFreshThread(), 0x0416);
  setenv("LC_ALL", "", 1);  // set but empty: passed over
  EXPECT_EQ(DefaultOnFreshThread(), 0x0416);
  setenv("LC_ALL", "fr_CH.UTF-8", 1);
  EXPECT_EQ(DefaultOnFreshThread(), 0x100C);
  setenv("LC_ALL", "POSIX", 1);
  EXPECT_EQ(DefaultOnFreshThread(), 0x0409);
  setenv("LC_ALL", "klingon", 1);  // the first set variable decides, even unknown
  EXPECT_EQ(DefaultOnFreshThread(), 0x0409);
}

TEST_F(ThreadLanguageTest, SetterIsPerThreadAndMessagesFollowIt) {
  setenv("LC_ALL", "it_IT.UTF-8", 1);
  std::thread([] {
    EXPECT_EQ(LoadMessage(kMsgEmptyField), "Campo vuoto");
    SetThreadLanguage(0x100C);
    EXPECT_EQ(LoadMessage(kMsgEmptyField), "Champ vide");
    SetThreadLanguage(0x0809);
    EXPECT_EQ(LoadMessage(kMsgEmptyField), "Field empty");
  }).join();
  EXPECT_EQ(DefaultOnFreshThread(), 0x0410);
}

}  // namespace
}  // namespace corvane::resources
