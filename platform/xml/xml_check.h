// The checks a load makes that the parser does not, and the positions of problems.
// Internal to platform/xml.
#ifndef CORVANE_PLATFORM_XML_XML_CHECK_H_
#define CORVANE_PLATFORM_XML_XML_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane::xml::internal {

// XML's white space.
inline bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A problem with the input: what it is and, when known, where (1-based; column in
// characters), or the byte offset into the UTF-8 text to turn into a position.
struct InputProblem {
  std::string message;
  int32_t line = 0;
  int32_t column = 0;
  size_t offset = kNoOffset;

  static constexpr size_t kNoOffset = static_cast<size_t>(-1);
};

// Checks UTF-8 text for what the parser would let through: broken UTF-8, characters
// XML does not allow, and '&' that starts neither one of the five predefined entity
// references nor a character reference of an allowed character (outside comments,
// CDATA sections, processing instructions and the DOCTYPE).
bool CheckText(const char* data, size_t size, InputProblem* problem);

// Fills problem->line and column from problem->offset over the UTF-8 text.
void Locate(const char* data, size_t size, InputProblem* problem);

}  // namespace corvane::xml::internal

#endif  // CORVANE_PLATFORM_XML_XML_CHECK_H_
