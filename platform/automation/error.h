// The one error type of Corvane: an automation error, a signed 32-bit number and a
// description. Platform calls throw it; the trapping procedures of the merge catch it.
#ifndef CORVANE_PLATFORM_AUTOMATION_ERROR_H_
#define CORVANE_PLATFORM_AUTOMATION_ERROR_H_

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace corvane {

// Numbers the merge itself gives rise to.
inline constexpr int32_t kErrOutOfMemory = 7;
inline constexpr int32_t kErrOverflow = 6;
inline constexpr int32_t kErrSubscript = 9;
inline constexpr int32_t kErrObjectNotSet = 91;

// Numbers of the automation runtime that the platform and the run report, each
// with a description of its own.
inline constexpr int32_t kErrCannotPerform = 17;        // can't perform requested operation
inline constexpr int32_t kErrFileNotFound = 53;         // file not found
inline constexpr int32_t kErrCannotCreateObject = 429;  // component can't create object

class Error : public std::exception {
 public:
  Error(int32_t number, std::string description)
      : number_(number), description_(std::move(description)) {}

  int32_t number() const noexcept { return number_; }
  const std::string& description() const noexcept { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

 private:
  int32_t number_;
  std::string description_;
};

// Our descriptions for the three numbers the merge raises itself.
std::string_view DescriptionOf(int32_t number);

[[noreturn]] void ThrowOverflow();
// Error 6 that says what overflowed: "Overflow: " + what, as in
// "Overflow: a run merges at most 32,767 records".
[[noreturn]] void ThrowOverflow(std::string_view what);
[[noreturn]] void ThrowSubscript();
[[noreturn]] void ThrowObjectNotSet();

// Maps the exception being handled to an Error: an Error as it is, std::bad_alloc
// to 7, anything else to a generic number with its what() text. Call only inside a
// catch block.
Error CurrentExceptionAsError() noexcept;

// Input quoted in a description is cut to this many characters.
inline constexpr size_t kExcerptChars = 200;

// `text` as a description quotes it: whole when it has at most `max_chars`
// characters (UTF-8 sequences count as one), else its first `max_chars`
// followed by an ellipsis, so that one error line stays readable.
std::string Excerpt(std::string_view text, size_t max_chars = kExcerptChars);

// "Error in " + procedure + ";" + number + ";" + description.
std::string FormatTrappedError(std::string_view procedure, const Error& error);

}  // namespace corvane

#endif  // CORVANE_PLATFORM_AUTOMATION_ERROR_H_
