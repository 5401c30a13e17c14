// Arbitrary bytes as a template file: the package reader (zip, content types,
// relationships, the main part), a new document made from it, its fields and
// tables read as the field inventory reads them, then saved and read back.
// Crashes, sanitizer reports and broken invariants (a trap) are findings; an
// error the engine raises for a file it refuses is not.
//
// Half the mutations change the bytes as they are, which mostly tests the zip
// reader; the other half, for a zip of stored entries, change one entry's content
// and write the zip again with its CRCs right, so that the parts inside
// (content types, relationships, settings, the main part) are reached too.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/automation/error.h"
#include "platform/word/field_code.h"
#include "platform/word/word.h"

namespace {

using corvane::Error;
using corvane::Ref;
using corvane::fuzz::Check;
using namespace corvane::word;

struct Seen {
  std::string code;
  int32_t start;
};

// The field a scan over the collection stops at, as FindFirst promises to find it.
int32_t ScanFor(const std::vector<Seen>& fields, const std::string& name, const std::string& path,
                bool* matched) {
  for (const Seen& f : fields) {
    FieldKey key = ParseFieldKey(f.code);
    if (key.error != 0) {
      *matched = false;
      return f.start;
    }
    if (key.name == name && key.path == path) {
      *matched = true;
      return f.start;
    }
  }
  return -1;
}

void ReadFields(const Ref<Document>& doc, const Ref<Application>& app) {
  Ref<MailMergeFields> fields = doc->MailMerge()->Fields();
  std::vector<Seen> seen;
  Ref<Enumerator<MailMergeField>> e = fields->NewEnum();
  Ref<MailMergeField> field;
  int32_t last = -1;
  while (e->Next(&field)) {
    Ref<Range> code = field->Code();
    Seen s{code->Text(), code->Start()};
    Check(s.start <= code->End());
    Check(s.start > last);  // document order
    last = s.start;
    field->Select();
    Ref<Range> whole = app->Selection()->Range();
    Check(whole->Start() < s.start && code->End() < whole->End());
    Check(code->InRange(whole));
    (void)whole->Text();
    seen.push_back(std::move(s));
  }
  Check(fields->Count() == static_cast<int32_t>(seen.size()));
  for (const Seen& s : seen) {
    FieldKey key = ParseFieldKey(s.code);
    if (key.error != 0) continue;
    bool matched = false, expected = false;
    Ref<MailMergeField> found = fields->FindFirst(key.name, key.path, true, &matched);
    int32_t start = ScanFor(seen, key.name, key.path, &expected);
    Check(!found.IsNothing() && found->Code()->Start() == start && matched == expected);
  }
}

void ReadTables(const Ref<Document>& doc) {
  Ref<Tables> tables = doc->Tables();
  int32_t count = tables->Count();
  for (int32_t i = 1; i <= count; ++i) {
    Ref<Table> table = tables->Item(i);
    Ref<Range> range = table->Range();
    int32_t columns = table->Columns()->Count();
    int32_t rows = table->Rows()->Count();
    Check(columns >= 0 && rows >= 0);
    for (int32_t r = 1; r <= rows && r <= 4; ++r) {
      for (int32_t c = 1; c <= columns + 1 && c <= 8; ++c) {
        try {
          Ref<Range> cell = table->Cell(r, c)->Range();
          Check(cell->Start() < cell->End());
          Check(cell->InRange(range));
          (void)cell->Text();
        } catch (const Error&) {
          // No such cell: a short or merged row.
        }
      }
    }
  }
}

using Entries = std::vector<std::pair<std::string, std::string>>;

uint32_t Le(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// The entries of a zip whose local records are all stored and follow each other
// from the start up to its central directory; false for anything else.
bool StoredEntries(const uint8_t* data, size_t size, Entries* entries) {
  size_t at = 0;
  while (at + 30 <= size && std::memcmp(data + at, "PK\x03\x04", 4) == 0) {
    const uint8_t* h = data + at;
    uint32_t flags = Le(h + 6, 2), method = Le(h + 8, 2), csize = Le(h + 18, 4);
    uint32_t name = Le(h + 26, 2), extra = Le(h + 28, 2);
    if (method != 0 || (flags & 8) || at + 30 + name + extra + uint64_t{csize} > size) return false;
    entries->emplace_back(std::string(reinterpret_cast<const char*>(h + 30), name),
                          std::string(reinterpret_cast<const char*>(h + 30 + name + extra), csize));
    at += 30 + name + extra + csize;
  }
  return !entries->empty() && at + 4 <= size && std::memcmp(data + at, "PK\x01\x02", 4) == 0;
}

}  // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size,
                                          unsigned int seed) {
  Entries entries;
  if (seed % 2 == 0 || !StoredEntries(data, size, &entries)) {
    return LLVMFuzzerMutate(data, size, max_size);
  }
  std::string& content = entries[seed / 2 % entries.size()].second;
  size_t original = content.size();
  size_t room = original + (max_size > size ? max_size - size : 0);
  content.resize(room);
  content.resize(LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(content.data()), original, room));
  std::string zip = corvane::fuzz::StoredZip(entries);
  if (zip.size() > max_size) return LLVMFuzzerMutate(data, size, max_size);
  std::memcpy(data, zip.data(), zip.size());
  return zip.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane::fuzz;
  const std::string path = ScratchDir() + "/template.dotx";
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
  Ref<Application> app = NewApplication();
  Ref<Document> doc;
  try {
    doc = app->Documents()->Add(path, false);
  } catch (const Error& e) {
    Check(!e.description().empty());
    ClearScratch();
    return 0;
  }
  try {
    ReadFields(doc, app);
    ReadTables(doc);
  } catch (const Error&) {
    Check(false);  // reading a document the engine opened raises nothing
  }
  CheckSavedReadsBack(doc, ScratchDir() + "/saved.doc");
  app->Quit();
  ClearScratch();
  return 0;
}
