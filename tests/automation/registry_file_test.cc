#include "platform/automation/registry_file.h"

#include <gtest/gtest.h>

#include "corvane/automation.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/error.h"

namespace corvane::automation {
namespace {

constexpr char kRoot[] = "HKEY_CURRENT_USER\\Software\\Classes";

std::string Key(const std::string& rest) { return std::string(kRoot) + "\\" + rest; }

// The number and description of the Error that `f` throws; {0, ""} when none.
template <typename F>
std::pair<int32_t, std::string> Thrown(F f) {
  try {
    f();
  } catch (const Error& e) {
    return {e.number(), e.description()};
  }
  return {0, ""};
}

TEST(RegistryFileTest, ReadsOtherWritersFilesAndWritesTheExportForm) {
  // A byte-order mark, CRLF line ends, the older header, blanks around '=' and
  // indented lines are read; a key given twice is one key whose later value
  // wins; dword and hex values (with continuation lines) and comments stay as
  // written.
  const std::string text =
      "\xEF\xBB\xBFREGEDIT4\r\n"
      "; written by hand\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\Software\\Classes\\Other.Thing]\r\n"
      "@ = \"Other \\\"quoted\\\" thing\"\r\n"
      "  \"Path\"=\"C:\\\\dir\\\\file.so\"\r\n"
      "; the flags\r\n"
      "\"Flags\"=dword:0000002a\r\n"
      "\"Blob\"=hex:01,02,\\\r\n"
      "  03,04\r\n"
      "\r\n"
      "; duplicated\r\n"
      "[hkey_current_user\\software\\classes\\other.thing]\r\n"
      "\"path\"=\"/usr/lib/libother.so\"\r\n"
      "\"Name with \\\\ and \\\"\"=\"\"\r\n"
      "; at the end\r\n";
  const std::string expected =
      "Windows Registry Editor Version 5.00\n"
      "\n"
      "; written by hand\n"
      "\n"
      "; duplicated\n"
      "[HKEY_CURRENT_USER\\Software\\Classes\\Other.Thing]\n"
      "@=\"Other \\\"quoted\\\" thing\"\n"
      "\"path\"=\"/usr/lib/libother.so\"\n"
      "; the flags\n"
      "\"Flags\"=dword:0000002a\n"
      "\"Blob\"=hex:01,02,\\\n"
      "  03,04\n"
      "\"Name with \\\\ and \\\"\"=\"\"\n"
      "\n"
      "; at the end\n";
  RegistryFile file = RegistryFile::Parse(text, "t.reg");
  EXPECT_EQ(file.Serialize(), expected);
  EXPECT_EQ(RegistryFile::Parse(expected, "t.reg").Serialize(), expected);
  ASSERT_EQ(file.keys().size(), 1u);
  EXPECT_EQ(file.GetString(Key("OTHER.THING"), ""), "Other \"quoted\" thing");
  EXPECT_EQ(file.GetString(Key("Other.Thing"), "PATH"), "/usr/lib/libother.so");
  EXPECT_EQ(file.GetString(Key("Other.Thing"), "Name with \\ and \""), "");
  EXPECT_EQ(file.GetString(Key("Other.Thing"), "Flags"), std::nullopt);  // not a string
  EXPECT_EQ(file.GetString(Key("Other.Thing"), "Missing"), std::nullopt);
  EXPECT_EQ(file.GetString(Key("Missing"), ""), std::nullopt);
}

TEST(RegistryFileTest, RefusesWhatItCannotReadWithLineAndReason) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view text;
    int line;
    const char* reason;
  } cases[] = {
      {"@=\"x\"\n"sv, 1, "a value before any key"},
      {"; c\n\n\"Name\"=\"x\"\n"sv, 3, "a value before any key"},
      {"[HKEY_CURRENT_USER\\X\n"sv, 1, "closing ']'"},
      {"[HKEY_CURRENT_USER\\X] junk\n"sv, 1, "closing ']'"},
      {"[]\n"sv, 1, "without a key"},
      {"[-HKEY_CURRENT_USER\\X]\n"sv, 1, "key deletion"},
      {"[K]\n@=\"unterminated\n"sv, 2, "closing quote"},
      {"[K]\n\"unterminated=\"x\"\n"sv, 2, "no '='"},
      {"[K]\n@=\"x\" junk\n"sv, 2, "after a string's closing quote"},
      {"[K]\n@=\n"sv, 2, "no value after '='"},
      {"[K]\n@=\"a\\tb\"\n"sv, 2, "escape \\t"},
      {"[K]\n\"Blob\"=hex:01,\\\n"sv, 2, "continuation line is missing"},
      {"[K]\nREGEDIT4\n"sv, 2, "no key, value or comment"},
      {"garbage\n"sv, 1, "no key, value or comment"},
      {"[K]\n@=\"a\0b\"\n"sv, 2, "NUL"},
      {"\xFF\xFEW\0i\0"sv, 1, "UTF-16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    auto [number, description] = Thrown([&] { RegistryFile::Parse(c.text, "/x/r.reg"); });
    EXPECT_EQ(number, REGDB_E_INVALIDVALUE);
    EXPECT_EQ(description.rfind("/x/r.reg:" + std::to_string(c.line) + ": ", 0), 0u) << description;
    EXPECT_NE(description.find(c.reason), std::string::npos) << description;
  }
}

TEST(RegistryFileTest, EditsKeepKeysInPlaceAndTreesApart) {
  RegistryFile file = RegistryFile::Parse(
      "[HKEY_CURRENT_USER\\Software\\Classes\\A]\n"
      "@=\"a\"\n"
      "[HKEY_CURRENT_USER\\Software\\Classes\\Ours]\n"
      "@=\"old\"\n"
      "[HKEY_CURRENT_USER\\Software\\Classes\\Ours\\Sub]\n"
      "[HKEY_CURRENT_USER\\Software\\Classes\\Ours.2]\n"
      "[HKEY_CURRENT_USER\\Software\\Classes\\OursX\\Sub]\n"
      "[HKEY_CURRENT_USER\\Software\\Classes\\Z]\n",
      "t.reg");
  // Setting a value keeps the key's spelling and position.
  file.SetString(Key("a"), "", "A");
  file.SetString(Key("a"), "New", "n");
  EXPECT_EQ(file.keys()[0].path, Key("A"));
  EXPECT_EQ(file.GetString(Key("A"), ""), "A");
  EXPECT_EQ(file.GetString(Key("A"), "new"), "n");

  // A tree is the key and what lies below it, not keys that merely start alike;
  // the new keys take the place of the first removed one.
  file.ReplaceTrees({Key("ours")}, {RegistryKey{{}, Key("Ours"), {{{}, "", "new", {}}}},
                                    RegistryKey{{}, Key("Ours\\Other"), {}}});
  std::vector<std::string> paths;
  for (const RegistryKey& key : file.keys()) paths.push_back(key.path.substr(sizeof kRoot));
  EXPECT_EQ(paths,
            (std::vector<std::string>{"A", "Ours", "Ours\\Other", "Ours.2", "OursX\\Sub", "Z"}));
  EXPECT_EQ(file.GetString(Key("Ours"), ""), "new");

  // Values the file cannot hold are refused and change nothing.
  const std::string before = file.Serialize();
  for (const char* bad : {"two\nlines", "carriage\rreturn"}) {
    EXPECT_EQ(Thrown([&] { file.SetString(Key("A"), "", bad); }).first, E_INVALIDARG);
    EXPECT_EQ(Thrown([&] { file.SetString(Key("A"), bad, "x"); }).first, E_INVALIDARG);
    EXPECT_EQ(Thrown([&] { file.SetString(Key(bad), "", "x"); }).first, E_INVALIDARG);
    EXPECT_EQ(Thrown([&] {
                file.ReplaceTrees({Key("Z")}, {RegistryKey{{}, Key("Z"), {{{}, "", bad, {}}}}});
              }).first,
              E_INVALIDARG);
  }
  EXPECT_EQ(Thrown([&] { file.SetString(Key("A"), "", std::string("nul\0", 4)); }).first,
            E_INVALIDARG);
  EXPECT_EQ(Thrown([&] {
              file.ReplaceTrees({Key("Z")}, {RegistryKey{{}, Key("Y"), {}}});
            }).first,
            E_INVALIDARG);
  EXPECT_EQ(file.Serialize(), before);

  EXPECT_TRUE(file.RemoveTrees({Key("OURS"), Key("Z")}));
  EXPECT_FALSE(file.RemoveTrees({Key("Ours")}));
  EXPECT_EQ(file.keys().size(), 3u);  // A, Ours.2, OursX\Sub
}

TEST(GuidTextTest, FormatsUpperCaseWithBracesAndReadsAnyForm) {
  EXPECT_EQ(FormatGuid(CLSID_MergeWordXML), "{1D7C3F2C-4AD7-47C6-8C6C-D8B76117E6EA}");
  EXPECT_EQ(FormatGuid(IID_IDispatch), "{00020400-0000-0000-C000-000000000046}");
  for (const char* text :
       {"{1D7C3F2C-4AD7-47C6-8C6C-D8B76117E6EA}", "{1d7c3f2c-4ad7-47c6-8c6c-d8b76117e6ea}",
        "1D7C3F2C-4ad7-47C6-8c6c-D8B76117E6EA"}) {
    std::optional<GUID> g = ParseGuid(text);
    ASSERT_TRUE(g) << text;
    EXPECT_EQ(FormatGuid(*g), "{1D7C3F2C-4AD7-47C6-8C6C-D8B76117E6EA}");
  }
  for (const char* text :
       {"", "{1D7C3F2C-4AD7-47C6-8C6C-D8B76117E6EA", "1D7C3F2C-4AD7-47C6-8C6C-D8B76117E6EA}",
        "{1D7C3F2C-4AD7-47C6-8C6C-D8B76117E6E}", "1D7C3F2C4AD7-47C6-8C6C-D8B76117E6EAA",
        "{1D7C3F2C-4AD7-47C6-8C6C-D8B76117E6EG}", "Corvane.MergeWordXML"}) {
    EXPECT_FALSE(ParseGuid(text)) << text;
  }
}

}  // namespace
}  // namespace corvane::automation
