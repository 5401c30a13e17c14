#include "corvane/language.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace corvane {

namespace {

struct Country {
  const char* code;
  LanguageId id;
};

struct Language {
  const char* code;    // ISO 639-1
  LanguageId primary;  // primary language id
  const Country* countries;
  size_t country_count;
};

constexpr LanguageId kDefaultSublanguage = 0x0400;

constexpr Country kGermanCountries[] = {
    {"DE", 0x0407}, {"CH", 0x0807}, {"AT", 0x0C07}, {"LU", 0x1007}, {"LI", 0x1407}};
constexpr Country kEnglishCountries[] = {
    {"US", 0x0409}, {"GB", 0x0809}, {"AU", 0x0C09}, {"CA", 0x1009}, {"NZ", 0x1409},
    {"IE", 0x1809}, {"ZA", 0x1C09}, {"JM", 0x2009}, {"BZ", 0x2809}, {"TT", 0x2C09},
    {"ZW", 0x3009}, {"PH", 0x3409}, {"IN", 0x4009}, {"MY", 0x4409}, {"SG", 0x4809}};
constexpr Country kSpanishCountries[] = {
    {"ES", 0x0C0A}, {"MX", 0x080A}, {"GT", 0x100A}, {"CR", 0x140A}, {"PA", 0x180A},
    {"DO", 0x1C0A}, {"VE", 0x200A}, {"CO", 0x240A}, {"PE", 0x280A}, {"AR", 0x2C0A},
    {"EC", 0x300A}, {"CL", 0x340A}, {"UY", 0x380A}, {"PY", 0x3C0A}, {"BO", 0x400A},
    {"SV", 0x440A}, {"HN", 0x480A}, {"NI", 0x4C0A}, {"PR", 0x500A}, {"US", 0x540A}};
constexpr Country kFrenchCountries[] = {{"FR", 0x040C}, {"BE", 0x080C}, {"CA", 0x0C0C},
                                        {"CH", 0x100C}, {"LU", 0x140C}, {"MC", 0x180C}};
constexpr Country kItalianCountries[] = {{"IT", 0x0410}, {"CH", 0x0810}};
constexpr Country kPortugueseCountries[] = {{"BR", 0x0416}, {"PT", 0x0816}};

#define CORVANE_COUNTRIES(a) a, sizeof(a) / sizeof(a[0])

// The six languages of the message table with their countries, and the primary
// ids of other common languages, which are served in English.
constexpr Language kLanguages[] = {
    {"de", 0x07, CORVANE_COUNTRIES(kGermanCountries)},
    {"en", 0x09, CORVANE_COUNTRIES(kEnglishCountries)},
    {"es", 0x0A, CORVANE_COUNTRIES(kSpanishCountries)},
    {"fr", 0x0C, CORVANE_COUNTRIES(kFrenchCountries)},
    {"it", 0x10, CORVANE_COUNTRIES(kItalianCountries)},
    {"pt", 0x16, CORVANE_COUNTRIES(kPortugueseCountries)},
    {"ar", 0x01, nullptr, 0},
    {"bg", 0x02, nullptr, 0},
    {"ca", 0x03, nullptr, 0},
    {"zh", 0x04, nullptr, 0},
    {"cs", 0x05, nullptr, 0},
    {"da", 0x06, nullptr, 0},
    {"el", 0x08, nullptr, 0},
    {"fi", 0x0B, nullptr, 0},
    {"he", 0x0D, nullptr, 0},
    {"hu", 0x0E, nullptr, 0},
    {"is", 0x0F, nullptr, 0},
    {"ja", 0x11, nullptr, 0},
    {"ko", 0x12, nullptr, 0},
    {"nl", 0x13, nullptr, 0},
    {"nb", 0x14, nullptr, 0},
    {"no", 0x14, nullptr, 0},
    {"pl", 0x15, nullptr, 0},
    {"rm", 0x17, nullptr, 0},
    {"ro", 0x18, nullptr, 0},
    {"ru", 0x19, nullptr, 0},
    {"hr", 0x1A, nullptr, 0},
    {"sk", 0x1B, nullptr, 0},
    {"sq", 0x1C, nullptr, 0},
    {"sv", 0x1D, nullptr, 0},
    {"th", 0x1E, nullptr, 0},
    {"tr", 0x1F, nullptr, 0},
    {"ur", 0x20, nullptr, 0},
    {"id", 0x21, nullptr, 0},
    {"uk", 0x22, nullptr, 0},
    {"be", 0x23, nullptr, 0},
    {"sl", 0x24, nullptr, 0},
    {"et", 0x25, nullptr, 0},
    {"lv", 0x26, nullptr, 0},
    {"lt", 0x27, nullptr, 0},
    {"fa", 0x29, nullptr, 0},
    {"vi", 0x2A, nullptr, 0},
    {"hy", 0x2B, nullptr, 0},
    {"eu", 0x2D, nullptr, 0},
    {"mk", 0x2F, nullptr, 0},
    {"af", 0x36, nullptr, 0},
    {"ka", 0x37, nullptr, 0},
    {"hi", 0x39, nullptr, 0},
    {"ga", 0x3C, nullptr, 0},
    {"ms", 0x3E, nullptr, 0},
    {"sw", 0x41, nullptr, 0},
    {"cy", 0x52, nullptr, 0},
    {"gl", 0x56, nullptr, 0},
};

#undef CORVANE_COUNTRIES

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::optional<LanguageId> ParseHexId(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  LanguageId id = 0;
  for (char c : digits) {
    int v = std::isdigit(static_cast<unsigned char>(c))
                ? c - '0'
                : (std::isxdigit(static_cast<unsigned char>(c))
                       ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                       : -1);
    if (v < 0) return std::nullopt;
    id = static_cast<LanguageId>(id * 16 + v);
  }
  return id;
}

LanguageId LanguageFromEnvironment() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    // The first variable that is set decides, even when it names no language we
    // know: that is what the locale machinery itself would use.
    return LanguageIdFromTag(value).value_or(kLanguageEnglishUS);
  }
  return kLanguageEnglishUS;
}

std::optional<LanguageId>& ThreadSlot() {
  thread_local std::optional<LanguageId> slot;
  return slot;
}

}  // namespace

std::optional<LanguageId> LanguageIdFromTag(std::string_view tag) {
  while (!tag.empty() && std::isspace(static_cast<unsigned char>(tag.front())))
    tag.remove_prefix(1);
  while (!tag.empty() && std::isspace(static_cast<unsigned char>(tag.back()))) tag.remove_suffix(1);
  if (tag.size() > 2 && tag[0] == '0' && (tag[1] == 'x' || tag[1] == 'X')) {
    return ParseHexId(tag.substr(2));
  }
  // POSIX locale names carry a codeset and a modifier: de_AT.UTF-8@euro.
  tag = tag.substr(0, tag.find_first_of(".@"));
  if (tag == "C" || tag == "POSIX") return kLanguageEnglishUS;

  size_t sep = tag.find_first_of("-_");
  std::string language = Lower(tag.substr(0, sep));
  std::string country;
  while (sep != std::string_view::npos) {
    tag.remove_prefix(sep + 1);
    sep = tag.find_first_of("-_");
    std::string_view part = tag.substr(0, sep);
    // A script subtag (four letters, as in zh-Hant-TW) sits between language and
    // country.
    if (part.size() == 4) continue;
    country = Upper(part);
    break;
  }

  for (const Language& lang : kLanguages) {
    if (language != lang.code) continue;
    for (size_t i = 0; i < lang.country_count; ++i) {
      if (country == lang.countries[i].code) return lang.countries[i].id;
    }
    return static_cast<LanguageId>(kDefaultSublanguage | lang.primary);
  }
  return std::nullopt;
}

LanguageId ThreadLanguage() {
  const std::optional<LanguageId>& slot = ThreadSlot();
  return slot ? *slot : LanguageFromEnvironment();
}

void SetThreadLanguage(LanguageId language) { ThreadSlot() = language; }

}  // namespace corvane
