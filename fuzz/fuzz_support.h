// What the package, story and merge fuzz targets share: a scratch folder, files
// in it, a template package around a given main part, and a summary of a
// document that must survive saving and reading back.
#ifndef CORVANE_FUZZ_FUZZ_SUPPORT_H_
#define CORVANE_FUZZ_FUZZ_SUPPORT_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/automation/ref.h"
#include "platform/word/word.h"

namespace corvane::fuzz {

// A broken invariant: stops the fuzzer with a crash it records.
inline void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// A folder of this process under $TMPDIR (or /tmp), made on first use, emptied
// and removed at exit.
const std::string& ScratchDir();
// Removes every file of the scratch folder but those named in `keep`.
void ClearScratch(const std::vector<std::string>& keep = {});
// Names of the scratch folder's entries, sorted.
std::vector<std::string> ScratchEntries();

void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);

// A zip of the entries as they are (stored), in order.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries);
// A template package whose main part, word/document.xml, holds `main_xml` as given.
std::string TemplateAround(std::string_view main_xml);

// What a document shows: its story's text, its merge-field codes in order, and the
// row count of each table.
struct Summary {
  std::string text;
  std::vector<std::string> codes;
  std::vector<int32_t> rows;
  bool operator==(const Summary&) const = default;
};
Summary Summarize(const Ref<word::Document>& doc);

// Saves `doc` as `file_name`, opens the saved file as a template in a fresh
// application and checks that a document made from it shows what `doc` showed.
void CheckSavedReadsBack(const Ref<word::Document>& doc, const std::string& file_name);

}  // namespace corvane::fuzz

#endif  // CORVANE_FUZZ_FUZZ_SUPPORT_H_
