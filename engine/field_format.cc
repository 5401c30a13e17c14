#include "engine/field_format.h"

#include "engine/field_date_picture.h"
#include "engine/field_general_format.h"
#include "engine/field_number_picture.h"

namespace corvane {

FormattedResult FormatFieldResult(std::string_view value, const std::vector<FieldSwitch>& switches,
                                  LanguageId language) {
  FormattedResult result{std::string(value), {}};
  const FieldSwitch* before = nullptr;
  const FieldSwitch* after = nullptr;
  for (const FieldSwitch& field_switch : switches) {
    FormattedResult step;
    switch (field_switch.name) {
      case '#':
      case '@':
        // An empty result stays empty: there is no number or date to picture.
        if (result.text.empty()) continue;
        if (field_switch.argument.empty()) {
          result.problems.push_back(std::string("\\") + field_switch.name + " has no picture");
          continue;
        }
        step = field_switch.name == '#'
                   ? FormatNumberPicture(result.text, field_switch.argument, language)
                   : FormatDatePicture(result.text, field_switch.argument, language);
        break;
      case '*':
        step = FormatGeneral(result.text, field_switch.argument, language);
        break;
      case 'b':
        if (before == nullptr) before = &field_switch;
        continue;
      case 'f':
        if (after == nullptr) after = &field_switch;
        continue;
      default:
        continue;
    }
    result.text = std::move(step.text);
    for (std::string& problem : step.problems) result.problems.push_back(std::move(problem));
  }
  if (!result.text.empty()) {
    if (before != nullptr) result.text.insert(0, before->argument);
    if (after != nullptr) result.text.append(after->argument);
  }
  return result;
}

}  // namespace corvane
