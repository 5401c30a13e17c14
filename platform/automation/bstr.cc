#include "platform/automation/bstr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace corvane::automation {

namespace {

// The block behind a BSTR: the byte length, then the units, then a zero unit.
// The length sits right before the first unit, so the block starts 4 bytes
// before the pointer clients hold.
constexpr size_t kPrefix = sizeof(uint32_t);
constexpr UINT kMaxUnits = (UINT32_MAX - kPrefix - sizeof(OLECHAR)) / sizeof(OLECHAR);

BSTR AllocateUnits(const OLECHAR* units, UINT count) noexcept {
  if (count > kMaxUnits) return nullptr;
  const size_t bytes = size_t{count} * sizeof(OLECHAR);
  auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  const uint32_t length = static_cast<uint32_t>(bytes);
  std::memcpy(block, &length, kPrefix);
  BSTR s = reinterpret_cast<BSTR>(block + kPrefix);
  if (units != nullptr) {
    if (count != 0) std::memcpy(s, units, bytes);
  } else {
    std::memset(s, 0, bytes);
  }
  s[count] = 0;
  return s;
}

uint32_t ByteLength(BSTR s) noexcept {
  uint32_t length;
  std::memcpy(&length, reinterpret_cast<unsigned char*>(s) - kPrefix, kPrefix);
  return length;
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void AppendUtf8(char32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

HRESULT Utf16ToUtf8(std::u16string_view units, std::string* out) {
  // Validate first so that a refused string leaves `out` as it was.
  for (size_t i = 0; i < units.size(); ++i) {
    if (IsHighSurrogate(units[i])) {
      if (i + 1 == units.size() || !IsLowSurrogate(units[i + 1])) return E_INVALIDARG;
      ++i;
    } else if (IsLowSurrogate(units[i])) {
      return E_INVALIDARG;
    }
  }
  out->reserve(out->size() + units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t cp = units[i];
    if (IsHighSurrogate(units[i])) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(cp, out);
  }
  return S_OK;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    // Number of continuation bytes and the range the first of them must lie in
    // (which excludes overlongs, surrogates and values past U+10FFFF).
    int more = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t cp = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      more = 1;
      cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      more = 2;
      cp = b0 & 0x0F;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      more = 3;
      cp = b0 & 0x07;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < more; ++k, ++j) {
      if (j == n) {
        ok = false;
        break;
      }
      const auto b = static_cast<unsigned char>(text[j]);
      const unsigned char first_lo = k == 0 ? lo : 0x80;
      const unsigned char first_hi = k == 0 ? hi : 0xBF;
      if (b < first_lo || b > first_hi) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (b & 0x3F);
    }
    // On failure the valid prefix [i, j) is one maximal part: one replacement,
    // and the byte that broke it starts afresh.
    i = j;
    if (!ok) {
      out.push_back(0xFFFD);
    } else if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::u16string_view BstrView(BSTR s) {
  if (s == nullptr) return {};
  return std::u16string_view(s, ByteLength(s) / sizeof(OLECHAR));
}

HRESULT BstrToUtf8(BSTR s, std::string* out) {
  std::string text;
  HRESULT hr = Utf16ToUtf8(BstrView(s), &text);
  if (SUCCEEDED(hr)) *out = std::move(text);
  return hr;
}

BSTR Utf8ToBstr(std::string_view text) noexcept {
  try {
    std::u16string units = Utf8ToUtf16(text);
    return AllocateUnits(units.data(), static_cast<UINT>(units.size()));
  } catch (...) {
    return nullptr;
  }
}

}  // namespace corvane::automation

using corvane::automation::AllocateUnits;

extern "C" {

BSTR SysAllocString(const OLECHAR* psz) {
  if (psz == nullptr) return nullptr;
  size_t count = 0;
  while (psz[count] != 0) ++count;
  if (count > corvane::automation::kMaxUnits) return nullptr;
  return AllocateUnits(psz, static_cast<UINT>(count));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) { return AllocateUnits(strIn, ui); }

void SysFreeString(BSTR bstrString) {
  if (bstrString == nullptr) return;
  std::free(reinterpret_cast<unsigned char*>(bstrString) - corvane::automation::kPrefix);
}

UINT SysStringLen(BSTR pbstr) {
  if (pbstr == nullptr) return 0;
  return corvane::automation::ByteLength(pbstr) / sizeof(OLECHAR);
}

}  // extern "C"
