#include "resources/message_table.h"

#include <array>
#include <string>

#include "platform/automation/error.h"
#include "resources/messages.h"

namespace corvane::resources {

namespace {

// Texts are character for character as shipped, trailing blanks included.
constexpr std::array<LanguageId, 5> kGerman = {0x0407, 0x0807, 0x0C07, 0x1007, 0x1407};
constexpr std::array<LanguageId, 2> kEnglish = {0x0409, 0x0809};
constexpr std::array<LanguageId, 20> kSpanish = {
    0x040A, 0x080A, 0x0C0A, 0x100A, 0x140A, 0x180A, 0x1C0A, 0x200A, 0x240A, 0x280A,
    0x2C0A, 0x300A, 0x340A, 0x380A, 0x3C0A, 0x400A, 0x440A, 0x480A, 0x4C0A, 0x500A};
constexpr std::array<LanguageId, 6> kFrench = {0x040C, 0x080C, 0x0C0C, 0x100C, 0x140C, 0x180C};
constexpr std::array<LanguageId, 2> kItalian = {0x0410, 0x0810};
constexpr std::array<LanguageId, 2> kPortuguese = {0x0416, 0x0816};

const MessageRow kRows[] = {
    {"German", kGerman, "Feld leer",
     "Annulliertes Mischen.  Einige Felder k\u00f6nnen nicht in der gleichen Zelle "
     "enthalten werden.  "},
    {"English", kEnglish, "Field empty",
     "Cancelled Merge.  Several Fields cannot be contained in the same cell. "},
    {"Spanish", kSpanish, "Campo vac\u00edo",
     "Fusi\u00f3n Cancelada.  Varios campos no se pueden contener en la misma c\u00e9lula.  "},
    {"French", kFrench, "Champ vide",
     "Fusion annul\u00e9e. Plusieurs Champs ne peuvent \u00eatre contenus dans une m\u00eame "
     "cellule."},
    {"Italian", kItalian, "Campo vuoto",
     "Fusione Annullata.  Parecchi campi non possono essere contenuti nella stessa "
     "cellula.  "},
    {"Portuguese", kPortuguese, "Campo vazio",
     "Fus\u00e3o Cancelada.  Diversos campos n\u00e3o podem ser contidos na mesma pilha.  "},
};

constexpr size_t kEnglishRow = 1;

const MessageRow& RowFor(LanguageId language) {
  for (const MessageRow& row : kRows) {
    for (LanguageId id : row.ids) {
      if (id == language) return row;
    }
  }
  // A country the table does not list still gets its own language's texts.
  constexpr LanguageId kPrimaryMask = 0x03FF;
  for (const MessageRow& row : kRows) {
    if ((row.ids.front() & kPrimaryMask) == (language & kPrimaryMask)) return row;
  }
  return kRows[kEnglishRow];
}

}  // namespace

std::span<const MessageRow> MessageTable() { return kRows; }

std::string LoadMessage(int32_t id, LanguageId language) {
  const MessageRow& row = RowFor(language);
  switch (id) {
    case kMsgEmptyField:
      return row.empty_field;
    case kMsgSharedCell:
      return row.shared_cell;
    default:
      throw Error(kErrResourceNotFound,
                  "Resource with identifier '" + std::to_string(id) + "' not found");
  }
}

std::string LoadMessage(int32_t id) { return LoadMessage(id, ThreadLanguage()); }

}  // namespace corvane::resources
