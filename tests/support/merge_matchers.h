// Matchers for the texts MergeWordXML reports through ExecutionError:
//
//   EXPECT_THAT(events, ElementsAre(TrappedIn("CleanDoc", 91),
//                                   TrappedIn("MergeXML", 9)));
#ifndef CORVANE_TESTS_SUPPORT_MERGE_MATCHERS_H_
#define CORVANE_TESTS_SUPPORT_MERGE_MATCHERS_H_

#include <gmock/gmock.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::test {

struct TrappedText {
  std::string procedure;
  int32_t number = 0;
  std::string description;
};

// Splits "Error in <procedure>;<number>;<description>"; nothing for any other text.
inline std::optional<TrappedText> ParseTrapped(std::string_view text) {
  constexpr std::string_view kPrefix = "Error in ";
  if (text.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  text.remove_prefix(kPrefix.size());
  size_t first = text.find(';');
  if (first == std::string_view::npos) return std::nullopt;
  size_t second = text.find(';', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  TrappedText out;
  out.procedure = std::string(text.substr(0, first));
  std::string number(text.substr(first + 1, second - first - 1));
  size_t used = 0;
  try {
    out.number = std::stoi(number, &used);
  } catch (...) {
    return std::nullopt;
  }
  if (used != number.size()) return std::nullopt;
  out.description = std::string(text.substr(second + 1));
  return out;
}

// The text of a trapped error of `procedure` with error `number`.
MATCHER_P2(TrappedIn, procedure, number,
           std::string("is \"Error in ") + procedure + ";" + std::to_string(number) + ";...\"") {
  std::optional<TrappedText> t = ParseTrapped(arg);
  return t && t->procedure == std::string(procedure) && t->number == number;
}

// The same, with a description that contains `part`.
MATCHER_P3(TrappedInSaying, procedure, number, part,
           std::string("is \"Error in ") + procedure + ";" + std::to_string(number) +
               ";...\" mentioning \"" + part + "\"") {
  std::optional<TrappedText> t = ParseTrapped(arg);
  return t && t->procedure == std::string(procedure) && t->number == number &&
         t->description.find(part) != std::string::npos;
}

}  // namespace corvane::test

#endif  // CORVANE_TESTS_SUPPORT_MERGE_MATCHERS_H_
