// MailMerge, its field collection and its fields.
#include "platform/word/word_errors.h"
#include "platform/word/word_impl.h"

namespace corvane::word {

namespace {

class FieldImpl : public MailMergeField {
 public:
  FieldImpl(Shared<DocImpl> doc, Shared<FieldRec> field)
      : doc_(std::move(doc)), field_(std::move(field)) {}

  Ref<word::Range> Code() override {
    Check();
    Extent x;
    x.type = Extent::kCode;
    x.field = field_;
    return MakeRange(doc_, x);
  }

  void Select() override {
    Check();
    Shared<AppImpl> app = doc_->app();
    Extent x;
    x.type = Extent::kField;
    x.field = field_;
    app->selection() = Anchor(doc_, x);
  }

  Ref<word::Range> Range() override {
    Check();
    // What the selection's range checks when it stands for the field.
    doc_->app()->CheckRunning();
    doc_->CheckOpen();
    Extent x;
    x.type = Extent::kField;
    x.field = field_;
    return MakeRange(doc_, x);
  }

  void Delete() override {
    Story& story = Check();
    story.DeleteField(*field_);
  }

 private:
  Story& Check() {
    Story& story = doc_->story();
    if (!field_->alive) {
      ThrowWordError(kErrObjectDeleted, "The merge field is no longer in " + doc_->name() +
                                            ": it was replaced or deleted");
    }
    return story;
  }

  Shared<DocImpl> doc_;
  Shared<FieldRec> field_;
};

// Walks a copy of the collection taken when it starts: replacing or deleting a
// field cannot make it skip or repeat one, and fields added meanwhile stay out.
class FieldEnumerator : public Enumerator<MailMergeField> {
 public:
  FieldEnumerator(Shared<DocImpl> doc, std::vector<Shared<FieldRec>> fields)
      : doc_(std::move(doc)), fields_(std::move(fields)) {}

  bool Next(Ref<MailMergeField>* item) override {
    doc_->CheckOpen();
    while (next_ < fields_.size()) {
      Shared<FieldRec>& f = fields_[next_++];
      if (f->alive && f->in_collection) {
        *item = MakeRef<FieldImpl>(doc_, f);
        return true;
      }
    }
    *item = nullptr;
    return false;
  }

 private:
  Shared<DocImpl> doc_;
  std::vector<Shared<FieldRec>> fields_;
  size_t next_ = 0;
};

class FieldsImpl : public MailMergeFields {
 public:
  explicit FieldsImpl(Shared<DocImpl> doc) : doc_(std::move(doc)) {}

  Ref<Enumerator<MailMergeField>> NewEnum() override {
    FieldCollection& fields = doc_->story().MergeFields();
    return MakeRef<FieldEnumerator>(doc_, fields.members());
  }

  int32_t Count() override { return static_cast<int32_t>(doc_->story().MergeFields().size()); }

  Ref<MailMergeField> Add(const Ref<word::Range>& range, const std::string& name) override {
    Story& story = doc_->story();
    const Anchor& anchor = AnchorOf(range);
    if (anchor.doc_ptr() != doc_) {
      ThrowWordError(kErrBadRange, "The range given to MailMergeFields.Add belongs to " +
                                       anchor.doc().name() + ", not to " + doc_->name());
    }
    return MakeRef<FieldImpl>(doc_, story.AddField(anchor.extent(), name));
  }

  Ref<MailMergeField> FindFirst(const std::string& name, const std::string& path, bool match_path,
                                bool* matched) override {
    FieldRec* f = doc_->story().MergeFields().FindFirst(name, path, match_path);
    if (matched) {
      // Unreadable codes stop the scan; a code whose path alone is unreadable is
      // found by its name when no path is asked for.
      *matched =
          f != nullptr && (f->key.error == 0 || (!match_path && f->key.error == kErrOverflow));
    }
    if (f == nullptr) return nullptr;
    return MakeRef<FieldImpl>(doc_, f->shared_from_this());
  }

 private:
  Shared<DocImpl> doc_;
};

class MailMergeImpl : public MailMerge {
 public:
  explicit MailMergeImpl(Shared<DocImpl> doc) : doc_(std::move(doc)) {}
  Ref<MailMergeFields> Fields() override {
    doc_->CheckOpen();
    return MakeRef<FieldsImpl>(doc_);
  }

 private:
  Shared<DocImpl> doc_;
};

}  // namespace

Ref<word::MailMerge> MakeMailMerge(Shared<DocImpl> doc) {
  return MakeRef<MailMergeImpl>(std::move(doc));
}

}  // namespace corvane::word
