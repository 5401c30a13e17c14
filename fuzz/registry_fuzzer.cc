// Arbitrary bytes as a registry file, read as object creation and
// self-registration read it. Crashes, sanitizer reports, timeouts (the reader
// must stay linear) and broken invariants (a trap) are findings; the parse
// error for a file it refuses is not.
//
// What a read file must give: its text written again reads back to the same
// text, every key it lists is found by its path, and an edit that sets a value
// and replaces a tree leaves a file that is read back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/error.h"
#include "platform/automation/registry_file.h"

namespace {

using corvane::Error;
using corvane::automation::RegistryFile;
using corvane::automation::RegistryKey;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

RegistryFile ReadBack(const std::string& text) {
  try {
    return RegistryFile::Parse(text, "fuzz.reg");
  } catch (const Error&) {
    __builtin_trap();  // what this code wrote, it must read
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  RegistryFile file;
  try {
    file = RegistryFile::Parse(text, "fuzz.reg");
  } catch (const Error&) {
    return 0;
  }
  const std::string written = file.Serialize();
  Check(ReadBack(written).Serialize() == written);
  for (const RegistryKey& key : file.keys()) {
    Check(file.FindKey(key.path) == &key);
    for (const auto& value : key.values) {
      if (value.text) Check(file.GetString(key.path, value.name) == value.text);
    }
  }
  if (file.keys().empty()) return 0;

  // Edits on the first key: set a value, replace the last key's tree by itself.
  const std::string first = file.keys().front().path;
  try {
    file.SetString(first, "Fuzz", "value \"quoted\" \\ back");
    Check(file.GetString(first, "FUZZ") == "value \"quoted\" \\ back");
    const RegistryKey last = file.keys().back();
    file.ReplaceTrees({last.path}, {last});
  } catch (const Error&) {
    // A path read from a file may still be one SetString refuses (none so far).
    return 0;
  }
  const std::string edited = file.Serialize();
  RegistryFile again = ReadBack(edited);
  Check(again.Serialize() == edited);
  Check(again.GetString(first, "Fuzz") == "value \"quoted\" \\ back");
  return 0;
}
