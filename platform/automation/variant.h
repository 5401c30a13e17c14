// VARIANT arguments at the binary boundary: reading what an automation client
// passes as the String or Boolean a member takes. VariantInit and VariantClear
// are the library's C exports, declared in corvane/automation.h.
#ifndef CORVANE_PLATFORM_AUTOMATION_VARIANT_H_
#define CORVANE_PLATFORM_AUTOMATION_VARIANT_H_

#include <string>

#include "corvane/automation.h"

namespace corvane::automation {

// The value `arg` holds as text, in `*out`:
//  - VT_BSTR (null reads ""), VT_EMPTY "";
//  - the integer types, VT_R4, VT_R8 and VT_CY as numbers are written in code
//    ("-12", "1.5", "1E+20"), whatever the process locale;
//  - VT_BOOL as "True" / "False".
// Each one by value, by reference (VT_BYREF | type) or through one
// VT_BYREF | VT_VARIANT. Anything else (VT_NULL, dates, objects, arrays, an
// unknown type, a null reference): DISP_E_TYPEMISMATCH. A string with an
// unpaired surrogate: E_INVALIDARG. `*out` changes only on success.
HRESULT VariantToString(const VARIANT& arg, std::string* out);

// The value `arg` holds as a Boolean, in `*out`: VT_BOOL and every number are
// true when non-zero; VT_EMPTY is false; a string is "True" or "False" (any
// case) or a number, blanks around it allowed. The same forms as above are
// accepted; anything else DISP_E_TYPEMISMATCH.
HRESULT VariantToBool(const VARIANT& arg, bool* out);

}  // namespace corvane::automation

#endif  // CORVANE_PLATFORM_AUTOMATION_VARIANT_H_
