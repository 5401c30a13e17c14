#include "tests/support/faulty_word.h"

#include <memory>

#include "platform/automation/error.h"
#include "tests/support/faulty_xml.h"

namespace corvane::test {

namespace {

using word::Enumerator;

template <class W, class T>
Ref<T> Wrap(Ref<T> inner, WordContext* ctx) {
  if (inner.IsNothing()) return inner;
  return Ref<T>(MakeShared<W>(std::move(inner), ctx));
}

template <class T>
class Wrapper {
 protected:
  Wrapper(Ref<T> inner, WordContext* ctx) : inner_(std::move(inner)), ctx_(ctx) {}
  void Enter(std::string_view op, std::string_view detail = {}) { ctx_->plan->Enter(op, detail); }

 public:
  const Ref<T>& inner() const { return inner_; }

 protected:
  Ref<T> inner_;
  WordContext* ctx_;
};

class FaultyRange : public word::Range, public Wrapper<word::Range> {
 public:
  FaultyRange(Ref<word::Range> inner, WordContext* ctx) : Wrapper(std::move(inner), ctx) {}
  std::string Text() override {
    Enter("Range.Text");
    return inner_->Text();
  }
  void SetText(const std::string& text) override {
    Enter("Range.SetText", text);
    inner_->SetText(text);
  }
  int32_t Start() override {
    Enter("Range.Start");
    return inner_->Start();
  }
  int32_t End() override {
    Enter("Range.End");
    return inner_->End();
  }
  bool InRange(const Ref<word::Range>& other) override {
    Enter("Range.InRange");
    return inner_->InRange(Unwrap(other));
  }
  void Delete() override {
    Enter("Range.Delete");
    inner_->Delete();
  }

  // The real range behind a wrapped one, for calls that take a range.
  static Ref<word::Range> Unwrap(const Ref<word::Range>& range) {
    auto* wrapped = dynamic_cast<FaultyRange*>(range.get());
    return wrapped ? wrapped->inner() : range;
  }
};

class FaultySelection : public word::Selection, public Wrapper<word::Selection> {
 public:
  FaultySelection(Ref<word::Selection> inner, WordContext* ctx) : Wrapper(std::move(inner), ctx) {}
  Ref<word::Range> Range() override {
    Enter("Selection.Range");
    return Wrap<FaultyRange>(inner_->Range(), ctx_);
  }
  void InsertBefore(const std::string& text) override {
    Enter("Selection.InsertBefore", text);
    inner_->InsertBefore(text);
  }
  void InsertAfter(const std::string& text) override {
    Enter("Selection.InsertAfter", text);
    inner_->InsertAfter(text);
  }
};

class FaultyField : public word::MailMergeField, public Wrapper<word::MailMergeField> {
 public:
  FaultyField(Ref<word::MailMergeField> inner, WordContext* ctx) : Wrapper(std::move(inner), ctx) {}
  Ref<word::Range> Code() override {
    Enter("MailMergeField.Code", CodeText());
    return Wrap<FaultyRange>(inner_->Code(), ctx_);
  }
  void Select() override {
    Enter("MailMergeField.Select", CodeText());
    inner_->Select();
  }
  Ref<word::Range> Range() override {
    Enter("MailMergeField.Range", CodeText());
    return Wrap<FaultyRange>(inner_->Range(), ctx_);
  }
  void Delete() override {
    Enter("MailMergeField.Delete", CodeText());
    inner_->Delete();
  }

 private:
  // The field's code as detail, so that a test can aim at one field.
  std::string CodeText() {
    try {
      return inner_->Code()->Text();
    } catch (...) {
      return std::string();
    }
  }
};

class FaultyFieldEnum : public Enumerator<word::MailMergeField>,
                        public Wrapper<Enumerator<word::MailMergeField>> {
 public:
  FaultyFieldEnum(Ref<Enumerator<word::MailMergeField>> inner, WordContext* ctx)
      : Wrapper(std::move(inner), ctx) {}
  bool Next(Ref<word::MailMergeField>* item) override {
    Enter("MailMergeFields.Next");
    Ref<word::MailMergeField> found;
    bool more = inner_->Next(&found);
    *item = Wrap<FaultyField>(found, ctx_);
    return more;
  }
};

class FaultyFields : public word::MailMergeFields, public Wrapper<word::MailMergeFields> {
 public:
  FaultyFields(Ref<word::MailMergeFields> inner, WordContext* ctx)
      : Wrapper(std::move(inner), ctx) {}
  Ref<Enumerator<word::MailMergeField>> NewEnum() override {
    Enter("MailMergeFields.NewEnum");
    return Wrap<FaultyFieldEnum>(inner_->NewEnum(), ctx_);
  }
  int32_t Count() override {
    Enter("MailMergeFields.Count");
    return inner_->Count();
  }
  Ref<word::MailMergeField> Add(const Ref<word::Range>& range, const std::string& name) override {
    Enter("MailMergeFields.Add", name);
    return Wrap<FaultyField>(inner_->Add(FaultyRange::Unwrap(range), name), ctx_);
  }
  Ref<word::MailMergeField> FindFirst(const std::string& name, const std::string& path,
                                      bool match_path, bool* matched) override {
    Enter("MailMergeFields.FindFirst", match_path ? name + "|" + path : name);
    return Wrap<FaultyField>(inner_->FindFirst(name, path, match_path, matched), ctx_);
  }
};

class FaultyMailMerge : public word::MailMerge, public Wrapper<word::MailMerge> {
 public:
  FaultyMailMerge(Ref<word::MailMerge> inner, WordContext* ctx) : Wrapper(std::move(inner), ctx) {}
  Ref<word::MailMergeFields> Fields() override {
    Enter("MailMerge.Fields");
    return Wrap<FaultyFields>(inner_->Fields(), ctx_);
  }
};

class FaultyCell : public word::Cell, public Wrapper<word::Cell> {
 public:
  FaultyCell(Ref<word::Cell> inner, WordContext* ctx) : Wrapper(std::move(inner), ctx) {}
  Ref<word::Range> Range() override {
    Enter("Cell.Range");
    return Wrap<FaultyRange>(inner_->Range(), ctx_);
  }
};

class FaultyColumns : public word::Columns, public Wrapper<word::Columns> {
 public:
  FaultyColumns(Ref<word::Columns> inner, WordContext* ctx) : Wrapper(std::move(inner), ctx) {}
  int32_t Count() override {
    Enter("Columns.Count");
    return inner_->Count();
  }
};

class FaultyRows : public word::Rows, public Wrapper<word::Rows> {
 public:
  FaultyRows(Ref<word::Rows> inner, WordContext* ctx) : Wrapper(std::move(inner), ctx) {}
  int32_t Count() override {
    Enter("Rows.Count");
    return inner_->Count();
  }
  void Add() override {
    Enter("Rows.Add");
    inner_->Add();
  }
};

class FaultyTable : public word::Table, public Wrapper<word::Table> {
 public:
  FaultyTable(Ref<word::Table> inner, WordContext* ctx) : Wrapper(std::move(inner), ctx) {}
  Ref<word::Range> Range() override {
    Enter("Table.Range");
    return Wrap<FaultyRange>(inner_->Range(), ctx_);
  }
  Ref<word::Columns> Columns() override {
    Enter("Table.Columns");
    return Wrap<FaultyColumns>(inner_->Columns(), ctx_);
  }
  Ref<word::Rows> Rows() override {
    Enter("Table.Rows");
    return Wrap<FaultyRows>(inner_->Rows(), ctx_);
  }
  Ref<word::Cell> Cell(int32_t row, int32_t column) override {
    Enter("Table.Cell", std::to_string(row) + "," + std::to_string(column));
    return Wrap<FaultyCell>(inner_->Cell(row, column), ctx_);
  }
};

class FaultyTableEnum : public Enumerator<word::Table>, public Wrapper<Enumerator<word::Table>> {
 public:
  FaultyTableEnum(Ref<Enumerator<word::Table>> inner, WordContext* ctx)
      : Wrapper(std::move(inner), ctx) {}
  bool Next(Ref<word::Table>* item) override {
    Enter("Tables.Next");
    Ref<word::Table> found;
    bool more = inner_->Next(&found);
    *item = Wrap<FaultyTable>(found, ctx_);
    return more;
  }
};

class FaultyTables : public word::Tables, public Wrapper<word::Tables> {
 public:
  FaultyTables(Ref<word::Tables> inner, WordContext* ctx) : Wrapper(std::move(inner), ctx) {}
  Ref<Enumerator<word::Table>> NewEnum() override {
    Enter("Tables.NewEnum");
    return Wrap<FaultyTableEnum>(inner_->NewEnum(), ctx_);
  }
  int32_t Count() override {
    Enter("Tables.Count");
    return inner_->Count();
  }
  Ref<word::Table> Item(int32_t index) override {
    Enter("Tables.Item", std::to_string(index));
    return Wrap<FaultyTable>(inner_->Item(index), ctx_);
  }
};

class FaultyDocument : public word::Document, public Wrapper<word::Document> {
 public:
  FaultyDocument(Ref<word::Document> inner, WordContext* ctx) : Wrapper(std::move(inner), ctx) {}
  Ref<word::MailMerge> MailMerge() override {
    Enter("Document.MailMerge");
    return Wrap<FaultyMailMerge>(inner_->MailMerge(), ctx_);
  }
  // The stories' objects are passed through unwrapped: the faults this wrapper
  // injects are those of the main story's objects.
  std::vector<Ref<word::StoryRange>> StoryRanges() override {
    Enter("Document.StoryRanges");
    return inner_->StoryRanges();
  }
  Ref<word::Tables> Tables() override {
    Enter("Document.Tables");
    return Wrap<FaultyTables>(inner_->Tables(), ctx_);
  }
  Ref<word::Range> Range(int32_t start, int32_t end) override {
    Enter("Document.Range", std::to_string(start) + "," + std::to_string(end));
    return Wrap<FaultyRange>(inner_->Range(start, end), ctx_);
  }
  void SaveAs(const std::string& file_name) override {
    Enter("Document.SaveAs", file_name);
    inner_->SaveAs(file_name);
  }
  void Close() override {
    Enter("Document.Close");
    inner_->Close();
  }
};

class FaultyDocuments : public word::Documents, public Wrapper<word::Documents> {
 public:
  FaultyDocuments(Ref<word::Documents> inner, WordContext* ctx) : Wrapper(std::move(inner), ctx) {}
  Ref<word::Document> Add(const std::string& template_path, bool visible) override {
    Enter("Documents.Add", template_path + (visible ? ",visible" : ",hidden"));
    Ref<word::Document> doc = inner_->Add(template_path, visible);
    if (!doc.IsNothing()) ctx_->documents.push_back(doc);
    return Wrap<FaultyDocument>(doc, ctx_);
  }
};

class FaultyApplication : public word::Application, public Wrapper<word::Application> {
 public:
  FaultyApplication(Ref<word::Application> inner, WordContext* ctx)
      : Wrapper(std::move(inner), ctx) {}
  Ref<word::Documents> Documents() override {
    Enter("Application.Documents");
    return Wrap<FaultyDocuments>(inner_->Documents(), ctx_);
  }
  Ref<word::Selection> Selection() override {
    Enter("Application.Selection");
    return Wrap<FaultySelection>(inner_->Selection(), ctx_);
  }
  bool Visible() override {
    Enter("Application.Visible");
    return inner_->Visible();
  }
  void SetVisible(bool visible) override {
    Enter("Application.SetVisible", visible ? "true" : "false");
    inner_->SetVisible(visible);
  }
  void Quit() override {
    Enter("Application.Quit");
    inner_->Quit();
  }
};

}  // namespace

Ref<word::Application> WrapApplication(Ref<word::Application> app, WordContext* context) {
  return Wrap<FaultyApplication>(std::move(app), context);
}

FaultyEnv::FaultyEnv(Env* target) : EnvWrapper(target) {}

Ref<xml::Document> FaultyEnv::CreateXmlDocument(const std::string& prog_id) {
  plan_.Enter("Env.CreateXmlDocument", prog_id);
  return WrapXmlDocument(target()->CreateXmlDocument(prog_id), &plan_);
}

Ref<word::Application> FaultyEnv::GetActiveApplication(const std::string& prog_id) {
  plan_.Enter("Env.GetActiveApplication", prog_id);
  if (!private_word_) {
    last_ = target()->GetActiveApplication(prog_id);
  } else if (running_.IsNothing()) {
    throw Error(kErrCannotCreateObject, "no running " + prog_id);
  } else {
    last_ = running_;
  }
  return WrapApplication(last_, &word_);
}

Ref<word::Application> FaultyEnv::CreateApplication(const std::string& prog_id) {
  plan_.Enter("Env.CreateApplication", prog_id);
  if (!private_word_) {
    last_ = target()->CreateApplication(prog_id);
  } else {
    if (prog_id != word::kApplicationProgId) {
      throw Error(kErrCannotCreateObject, "class " + prog_id + " is not registered");
    }
    last_ = word::NewApplication(Files());
  }
  return WrapApplication(last_, &word_);
}

std::string FaultyEnv::FindFirstFile(const std::string& pattern) {
  plan_.Enter("Env.FindFirstFile", pattern);
  return target()->FindFirstFile(pattern);
}

}  // namespace corvane::test
