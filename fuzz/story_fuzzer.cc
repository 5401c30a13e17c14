// Arbitrary bytes as the main part of an otherwise valid template: a document
// made from it goes through the edits a merge makes (fields replaced by text,
// deleted and added, rows added, cells written and emptied, text around a
// selection, ranges rewritten), is saved, and must read back as it stood.
// Which edit each field, table and range gets is drawn from a hash of the input,
// so an input always replays the same way.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/automation/error.h"
#include "platform/word/word.h"

namespace {

using corvane::Error;
using corvane::Ref;
using corvane::fuzz::Check;
using namespace corvane::word;

class Choices {
 public:
  explicit Choices(std::string_view input) {
    for (unsigned char c : input) state_ = (state_ ^ c) * 0x100000001b3ull;
  }
  uint32_t Next(uint32_t n) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<uint32_t>(state_ % n);
  }

 private:
  uint64_t state_ = 0xcbf29ce484222325ull;
};

// What a merge writes: data with paragraph and line breaks, tabs, markup
// characters, characters XML cannot hold, text beyond the BMP, nothing at all.
const char* const kTexts[] = {
    "Caf\xC3\xA9 Z\xC3\xBCrcher",
    "",
    "two\rparagraphs",
    "line\nbreak\r\nand\vmore",
    "a\tb",
    "<&>\"'",
    "ctl\x01\x1F",
    "\xF0\x9F\x93\x84 emoji",
    "  padded  ",
    "Field empty",
};

template <class F>
void Try(F&& edit) {
  try {
    edit();
  } catch (const Error&) {
    // An edit the story refuses (kErrBadRange and the like) changes nothing.
  }
}

const std::string& Text(Choices& choices) {
  static std::vector<std::string> texts(std::begin(kTexts), std::end(kTexts));
  return texts[choices.Next(texts.size())];
}

void EditFields(const Ref<Document>& doc, const Ref<Application>& app, Choices& choices) {
  std::vector<Ref<MailMergeField>> fields;
  Ref<Enumerator<MailMergeField>> e = doc->MailMerge()->Fields()->NewEnum();
  Ref<MailMergeField> field;
  while (e->Next(&field)) fields.push_back(field);
  for (const Ref<MailMergeField>& f : fields) {
    switch (choices.Next(6)) {
      case 0:  // filled: the field's selection replaced by the node's text
        Try([&] {
          f->Select();
          app->Selection()->Range()->SetText(Text(choices));
        });
        break;
      case 1:  // removed by the clean-up
        Try([&] { f->Delete(); });
        break;
      case 2:  // text put around it
        Try([&] {
          f->Select();
          Ref<Selection> selection = app->Selection();
          selection->InsertBefore(Text(choices));
          selection->InsertAfter(Text(choices));
        });
        break;
      case 3:  // its code rewritten
        Try([&] { f->Code()->SetText(" MERGEFIELD Other <Root/Path> "); });
        break;
      case 4:  // read and left alone
        Try([&] { (void)f->Code()->Text(); });
        break;
      default:  // a field whose content was removed must say so, not crash
        Try([&] {
          f->Select();
          app->Selection()->Range()->Delete();
          (void)f->Code()->Text();
        });
        break;
    }
  }
}

void EditTables(const Ref<Document>& doc, Choices& choices) {
  Ref<Tables> tables = doc->Tables();
  int32_t count = tables->Count();
  for (int32_t i = 1; i <= count; ++i) {
    Try([&] {
      Ref<Table> table = tables->Item(i);
      Ref<Rows> rows = table->Rows();
      for (uint32_t n = choices.Next(3); n > 0; --n) rows->Add();
      int32_t row = rows->Count();
      int32_t columns = table->Columns()->Count();
      for (int32_t c = 1; c <= columns && c <= 8; ++c) {
        Try([&] {
          Ref<Range> cell = table->Cell(row, c)->Range();
          switch (choices.Next(3)) {
            case 0:
              doc->MailMerge()->Fields()->Add(cell, "Name");
              break;
            case 1:
              cell->SetText(Text(choices));
              break;
            default:
              cell->Delete();
              break;
          }
        });
      }
    });
  }
}

void EditRanges(const Ref<Document>& doc, Choices& choices) {
  for (int i = 0; i < 3; ++i) {
    Try([&] {
      int32_t length = doc->Range(0, INT32_MAX)->End();
      int32_t start = static_cast<int32_t>(choices.Next(static_cast<uint32_t>(length) + 1));
      int32_t end = start + static_cast<int32_t>(choices.Next(8));
      Ref<Range> range = doc->Range(start, end);
      (void)range->Text();
      if (choices.Next(2) == 0) {
        range->SetText(Text(choices));
      } else {
        range->Delete();
      }
    });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane::fuzz;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string path = ScratchDir() + "/template.dotx";
  WriteFile(path, TemplateAround(input));
  Ref<Application> app = NewApplication();
  Ref<Document> doc;
  try {
    doc = app->Documents()->Add(path, false);
  } catch (const Error& e) {
    Check(!e.description().empty());
    ClearScratch();
    return 0;
  }
  Choices choices(input);
  EditFields(doc, app, choices);
  EditTables(doc, choices);
  EditRanges(doc, choices);
  CheckSavedReadsBack(doc, ScratchDir() + "/saved.doc");
  app->Quit();
  ClearScratch();
  return 0;
}
