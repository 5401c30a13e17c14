// The rows of the message table, one per language, for the lookup and its tests.
#ifndef CORVANE_RESOURCES_MESSAGE_TABLE_H_
#define CORVANE_RESOURCES_MESSAGE_TABLE_H_

#include <span>

#include "corvane/language.h"

namespace corvane::resources {

struct MessageRow {
  const char* language;             // English name, for tests and diagnostics
  std::span<const LanguageId> ids;  // every id that carries these texts
  const char* empty_field;          // 101, UTF-8
  const char* shared_cell;          // 140, UTF-8
};

// German, English, Spanish, French, Italian, Portuguese, in that order.
std::span<const MessageRow> MessageTable();

}  // namespace corvane::resources

#endif  // CORVANE_RESOURCES_MESSAGE_TABLE_H_
