// Automation strings at the binary boundary: BSTRs (UTF-16 code units after a
// 32-bit byte length, with a terminating zero unit) and their conversion to and
// from the UTF-8 std::string every other layer works with.
//
// The allocation functions themselves (SysAllocString, SysFreeString, ...) are
// the library's C exports, declared in corvane/automation.h.
#ifndef CORVANE_PLATFORM_AUTOMATION_BSTR_H_
#define CORVANE_PLATFORM_AUTOMATION_BSTR_H_

#include <string>
#include <string_view>

#include "corvane/automation.h"

namespace corvane::automation {

// Appends the UTF-8 form of `units` to `out`. A surrogate that is not part of a
// pair refuses the whole string: E_INVALIDARG, `out` unchanged. Zero units are
// kept as zero bytes.
HRESULT Utf16ToUtf8(std::u16string_view units, std::string* out);

// The UTF-16 form of `text`. Every ill-formed UTF-8 sequence (stray continuation
// byte, overlong or truncated sequence, encoded surrogate, value past U+10FFFF)
// becomes one U+FFFD per maximal invalid part, as the Unicode recommendation
// for replacement reads.
std::u16string Utf8ToUtf16(std::string_view text);

// The units of a BSTR; a null BSTR reads as the empty string.
std::u16string_view BstrView(BSTR s);

// `s` as UTF-8 in `*out` (replaced): S_OK, or E_INVALIDARG for an unpaired
// surrogate (then `*out` is left as it was).
HRESULT BstrToUtf8(BSTR s, std::string* out);

// A new BSTR holding `text` (see Utf8ToUtf16); null when memory runs out.
BSTR Utf8ToBstr(std::string_view text) noexcept;

}  // namespace corvane::automation

#endif  // CORVANE_PLATFORM_AUTOMATION_BSTR_H_
