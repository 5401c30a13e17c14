// Concrete primitives of the automation convention: a 16-bit signed integer that
// raises error 6 when it leaves its range, a checked array access that raises
// error 9, and the Boolean's conversion.
#ifndef CORVANE_PLATFORM_AUTOMATION_CHECKED_H_
#define CORVANE_PLATFORM_AUTOMATION_CHECKED_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/automation/error.h"

namespace corvane {

// What error 6 says for a number the merge keeps in 16 bits (a table's columns,
// the tables of a document) when no count below names it better.
inline constexpr char kPast16Bits[] =
    "a number the merge keeps in 16 bits (a count of tables, rows, columns or "
    "fields) left the range -32,768 to 32,767";

class Int16 {
 public:
  constexpr Int16() = default;
  // Raises error 6 when v lies outside -32768..32767.
  Int16(int64_t v) : value_(Check(v)) {}  // NOLINT(google-explicit-constructor)

  int16_t value() const { return value_; }
  operator int16_t() const { return value_; }  // NOLINT(google-explicit-constructor)

  Int16& operator+=(int64_t d) {
    value_ = Check(int64_t{value_} + d);
    return *this;
  }
  Int16& operator-=(int64_t d) {
    value_ = Check(int64_t{value_} - d);
    return *this;
  }
  Int16& operator++() { return *this += 1; }
  Int16& operator--() { return *this -= 1; }

 private:
  static int16_t Check(int64_t v) {
    if (v > INT16_MAX || v < INT16_MIN) ThrowOverflow(kPast16Bits);
    return static_cast<int16_t>(v);
  }
  int16_t value_ = 0;
};

// What error 6 says for each count the merge keeps in 16 bits.
inline constexpr char kTooManyRecords[] = "a run merges at most 32,767 records";
inline constexpr char kTooManyRows[] = "a table grows to at most 32,767 rows";
inline constexpr char kTooManyFields[] = "a merge reads at most 32,767 merge fields in a document";
inline constexpr char kTooManyFirstNodes[] =
    "the first-node walk keeps at most 32,767 nodes that fields name";

// Adds 1 to n; at 32767 raises error 6 saying "Overflow: " + what instead.
inline void CountOne(Int16& n, std::string_view what) {
  if (n.value() == INT16_MAX) ThrowOverflow(what);
  n += 1;
}

// The end of a loop `for (Int16 i = 0; i <= upper; ++i)` that ran to its end:
// raises error 6 saying "Overflow: " + what when `upper` is 32767, because the
// counter's last step, past the bound, does not fit in 16 bits. A loop that stops
// early never takes that step. The merge procedures find field-table entries
// through an index instead of scanning the table; they call this where the scan
// would have ended, so that a full table fails as the scan did.
inline void EndLoop16(Int16 upper, std::string_view what) {
  if (upper.value() == INT16_MAX) ThrowOverflow(what);
}

// Element i of v; error 9 when i is outside 0..size-1.
template <class T>
T& At(std::vector<T>& v, int64_t i) {
  if (i < 0 || static_cast<uint64_t>(i) >= v.size()) ThrowSubscript();
  return v[static_cast<size_t>(i)];
}
template <class T>
const T& At(const std::vector<T>& v, int64_t i) {
  if (i < 0 || static_cast<uint64_t>(i) >= v.size()) ThrowSubscript();
  return v[static_cast<size_t>(i)];
}

// Upper bound of a 0-based array as a 16-bit integer: error 6 past 32767.
template <class T>
Int16 UBound16(const std::vector<T>& v) {
  return Int16(static_cast<int64_t>(v.size()) - 1);
}

// Automation Boolean: true is all bits set.
using VariantBool = int16_t;
inline constexpr VariantBool kVariantTrue = -1;
inline constexpr VariantBool kVariantFalse = 0;
inline VariantBool ToVariantBool(bool b) { return b ? kVariantTrue : kVariantFalse; }

}  // namespace corvane

#endif  // CORVANE_PLATFORM_AUTOMATION_CHECKED_H_
