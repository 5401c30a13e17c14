// What `corvane check --mode word` prints: the template's fields story by story,
// then each record's document as the merge will make it.
#ifndef CORVANE_AUTHORING_WORD_MODE_REPORTS_H_
#define CORVANE_AUTHORING_WORD_MODE_REPORTS_H_

#include <ostream>

#include "corvane/template_tools.h"

namespace corvane::authoring {

void PrintWordModeCheck(std::ostream& out, const WordModeCheckReport& report, bool strict);
void PrintWordModeCheckJson(std::ostream& out, const WordModeCheckReport& report);

}  // namespace corvane::authoring

#endif  // CORVANE_AUTHORING_WORD_MODE_REPORTS_H_
