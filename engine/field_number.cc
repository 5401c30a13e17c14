#include "engine/field_number.h"

#include <cctype>

namespace corvane {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Drops leading zeros (moving the point) and trailing zeros.
void Normalize(FieldNumber& n) {
  size_t lead = 0;
  while (lead < n.digits.size() && n.digits[lead] == '0') ++lead;
  n.digits.erase(0, lead);
  n.point -= static_cast<long>(lead);
  while (!n.digits.empty() && n.digits.back() == '0') n.digits.pop_back();
  if (n.digits.empty()) {
    n.point = 0;
    n.negative = false;
  }
}

}  // namespace

std::string FieldNumber::IntegerDigits() const {
  if (point <= 0) return {};
  std::string out = digits.substr(0, static_cast<size_t>(point));
  out.append(static_cast<size_t>(point) - out.size(), '0');
  return out;
}

std::string FieldNumber::FractionDigits(size_t count) const {
  std::string out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    // The fraction's i-th digit is digits[point + i], a zero before the digits.
    const long at = point + static_cast<long>(i);
    out.push_back(at >= 0 && static_cast<size_t>(at) < digits.size() ? digits[at] : '0');
  }
  return out;
}

std::optional<FieldNumber> ReadFieldNumber(std::string_view text) {
  text = Trim(text);
  FieldNumber n;
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) n.negative = text[i++] == '-';
  size_t mantissa_digits = 0;
  bool seen_point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (IsDigit(c)) {
      n.digits.push_back(c);
      ++mantissa_digits;
      if (!seen_point) ++n.point;
    } else if (c == '.' && !seen_point) {
      seen_point = true;
    } else {
      break;
    }
  }
  if (mantissa_digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exp_negative = text[i++] == '-';
    if (i >= text.size()) return std::nullopt;
    long exponent = 0;
    for (; i < text.size(); ++i) {
      if (!IsDigit(text[i])) return std::nullopt;
      // Saturates: an exponent this large puts the value out of range anyway,
      // unless the mantissa is zero.
      if (exponent < 100000000) exponent = exponent * 10 + (text[i] - '0');
    }
    n.point += exp_negative ? -exponent : exponent;
  }
  if (i != text.size()) return std::nullopt;
  Normalize(n);
  if (n.point > kFieldNumberMaxPoint) return std::nullopt;
  // Values too small for a double are zero to it; keep them bounded the same way.
  if (n.point < -kFieldNumberMaxPoint - 20) n = FieldNumber{};
  return n;
}

FieldNumber RoundFieldNumber(const FieldNumber& number, size_t places) {
  const long keep = number.point + static_cast<long>(places);
  if (keep < 0 || static_cast<size_t>(keep) >= number.digits.size()) {
    if (keep < 0) return FieldNumber{};
    return number;
  }
  FieldNumber out = number;
  const bool up = number.digits[static_cast<size_t>(keep)] >= '5';
  out.digits.resize(static_cast<size_t>(keep));
  if (up) {
    size_t i = out.digits.size();
    while (i > 0 && out.digits[i - 1] == '9') out.digits[--i] = '0';
    if (i == 0) {
      out.digits.insert(out.digits.begin(), '1');
      ++out.point;
    } else {
      ++out.digits[i - 1];
    }
  }
  Normalize(out);
  return out;
}

int CompareFieldNumbers(const FieldNumber& a, const FieldNumber& b) {
  if (a.IsZero() && b.IsZero()) return 0;
  if (a.negative != b.negative) return a.negative ? -1 : 1;
  // Same sign: compare magnitudes, then flip for negatives.
  int magnitude;
  if (a.IsZero() || b.IsZero()) {
    magnitude = a.IsZero() ? -1 : 1;
  } else if (a.point != b.point) {
    magnitude = a.point < b.point ? -1 : 1;
  } else {
    const int c = a.digits.compare(b.digits);
    magnitude = c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return a.negative ? -magnitude : magnitude;
}

}  // namespace corvane
