// Arbitrary bytes as a field code and a value (cut at the first zero byte): the
// code is read, the value formatted by its switches in a language drawn from the
// input, and the code evaluated as an IF. Nothing may fail, spans stay inside
// the code, and an empty value stays empty.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/field_format.h"
#include "engine/field_if.h"
#include "engine/field_instruction.h"
#include "fuzz/fuzz_support.h"

namespace {

using corvane::fuzz::Check;

constexpr corvane::LanguageId kLanguages[] = {0x0409, 0x0407, 0x0807, 0x0C07, 0x040C,
                                              0x0C0C, 0x0C0A, 0x080A, 0x0410, 0x0416,
                                              0x0816, 0x0413, 0x1C09};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\0');
  const std::string_view code = input.substr(0, cut);
  const std::string_view value = cut == std::string_view::npos ? "" : input.substr(cut + 1);
  unsigned sum = 0;
  for (unsigned char c : input) sum += c;
  const corvane::LanguageId language = kLanguages[sum % std::size(kLanguages)];

  const corvane::FieldInstruction instruction = corvane::ParseFieldInstruction(code);
  Check(instruction.argument_spans.size() == instruction.arguments.size());
  for (const corvane::FieldArgumentSpan& span : instruction.argument_spans) {
    Check(span.begin <= span.end && span.end <= code.size());
  }
  const corvane::FormattedResult result =
      corvane::FormatFieldResult(value, instruction.switches, language);
  if (value.empty()) Check(result.text.empty());
  corvane::EvaluateIfInstruction(instruction);
  if (instruction.arguments.size() >= 2) {
    corvane::EvaluateIfCondition(instruction.arguments[0], "=", instruction.arguments[1]);
  }
  return 0;
}
