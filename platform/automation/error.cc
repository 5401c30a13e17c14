#include "platform/automation/error.h"

#include <new>

namespace corvane {

namespace {
// Number given to a C++ exception that carries no automation number of its own
// (the automation runtime's "unexpected error").
constexpr int32_t kErrInternal = 51;
}  // namespace

std::string_view DescriptionOf(int32_t number) {
  switch (number) {
    case kErrOverflow:
      return "Overflow";
    case kErrOutOfMemory:
      return "Out of memory";
    case kErrSubscript:
      return "Subscript out of range";
    case kErrObjectNotSet:
      return "Object variable not set";
    case kErrInternal:
      return "Internal error";
    default:
      return "Application-defined or object-defined error";
  }
}

void ThrowOverflow() { throw Error(kErrOverflow, std::string(DescriptionOf(kErrOverflow))); }
void ThrowOverflow(std::string_view what) {
  std::string text(DescriptionOf(kErrOverflow));
  text += ": ";
  text += what;
  throw Error(kErrOverflow, std::move(text));
}

std::string Excerpt(std::string_view text, size_t max_chars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A byte that does not continue a UTF-8 sequence starts a character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars++ == max_chars) return std::string(text.substr(0, i)) + "\xE2\x80\xA6";
  }
  return std::string(text);
}

void ThrowSubscript() { throw Error(kErrSubscript, std::string(DescriptionOf(kErrSubscript))); }
void ThrowObjectNotSet() {
  throw Error(kErrObjectNotSet, std::string(DescriptionOf(kErrObjectNotSet)));
}

Error CurrentExceptionAsError() noexcept {
  try {
    throw;
  } catch (const Error& e) {
    return e;
  } catch (const std::bad_alloc&) {
    return Error(kErrOutOfMemory, std::string(DescriptionOf(kErrOutOfMemory)));
  } catch (const std::exception& e) {
    return Error(kErrInternal, std::string(DescriptionOf(kErrInternal)) + ": " + e.what());
  } catch (...) {
    return Error(kErrInternal, std::string(DescriptionOf(kErrInternal)));
  }
}

std::string FormatTrappedError(std::string_view procedure, const Error& error) {
  std::string text = "Error in ";
  text += procedure;
  text += ';';
  text += std::to_string(error.number());
  text += ';';
  text += error.description();
  return text;
}

}  // namespace corvane
