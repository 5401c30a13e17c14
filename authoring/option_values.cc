#include "authoring/option_values.h"

#include <charconv>

namespace corvane::authoring {

namespace {

// A positive number of at most 18 digits, nothing but digits.
std::optional<int64_t> ParseOrdinal(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
  return value;
}

}  // namespace

std::optional<RecordSpan> ParseRecords(std::string_view text) {
  size_t dash = text.find('-');
  std::optional<int64_t> first = ParseOrdinal(text.substr(0, dash));
  if (!first) return std::nullopt;
  if (dash == std::string_view::npos) return RecordSpan{*first, *first};
  std::string_view rest = text.substr(dash + 1);
  if (rest.empty()) return RecordSpan{*first, RecordSpan::kNoEnd};
  std::optional<int64_t> last = ParseOrdinal(rest);
  if (!last || *last < *first) return std::nullopt;
  return RecordSpan{*first, *last};
}

std::optional<int> ParseJobs(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 ||
      value > kMaxJobs) {
    return std::nullopt;
  }
  return value;
}

std::optional<uint64_t> ParseDataSize(std::string_view text) {
  uint64_t unit = 1;
  if (!text.empty()) {
    switch (text.back()) {
      case 'K':
      case 'k':
        unit = uint64_t{1} << 10;
        break;
      case 'M':
      case 'm':
        unit = uint64_t{1} << 20;
        break;
      case 'G':
      case 'g':
        unit = uint64_t{1} << 30;
        break;
      default:
        break;
    }
    if (unit != 1) text.remove_suffix(1);
  }
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1 ||
      value > UINT64_MAX / unit) {
    return std::nullopt;
  }
  return value * unit;
}

}  // namespace corvane::authoring
