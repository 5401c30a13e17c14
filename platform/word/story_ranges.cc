// StoryRange, Field and Row: every story of a document and its fields, over the
// parts' trees (part_fields.h).
#include "platform/word/package_opc.h"
#include "platform/word/word_errors.h"
#include "platform/word/word_impl.h"

namespace corvane::word {

namespace {

using StoryPart = DocImpl::StoryPart;

// What every object of a story holds: its document, checked open on every use,
// and the part, which the document owns while it is open.
class PartHandle {
 public:
  PartHandle(Shared<DocImpl> doc, StoryPart* part) : doc_(std::move(doc)), part_(part) {}

  PartFields& fields() const {
    doc_->CheckOpen();
    return *part_->fields;
  }
  // After an edit: the main story reads its positions afresh.
  void Edited() const {
    if (part_->type == "main") doc_->MainPartEdited();
  }
  const Shared<DocImpl>& doc() const { return doc_; }
  StoryPart* part() const { return part_; }

 private:
  Shared<DocImpl> doc_;
  StoryPart* part_;
};

class FieldImpl;
std::vector<Ref<word::Field>> MakeFields(const PartHandle& handle,
                                         const std::vector<Shared<PartField>>& found);

class RowImpl : public Row {
 public:
  RowImpl(PartHandle handle, pugi::xml_node tr) : handle_(std::move(handle)), tr_(tr) {}

  bool IsSame(const Ref<word::Row>& other) override {
    const RowImpl* o = Cast(other);
    return o && o->handle_.part() == handle_.part() && o->tr_ == tr_;
  }
  bool InSameTable(const Ref<word::Row>& other) override {
    const RowImpl* o = Cast(other);
    if (!o || o->handle_.part() != handle_.part()) return false;
    PartFields& fields = handle_.fields();
    return fields.TableOf(o->tr_) == fields.TableOf(tr_);
  }
  Ref<word::Row> InsertCopyBelow() override {
    pugi::xml_node copy = handle_.fields().CopyRowBelow(tr_);
    handle_.Edited();
    return Ref<word::Row>(MakeShared<RowImpl>(handle_, copy));
  }
  std::vector<Ref<word::Field>> Fields() override {
    return MakeFields(handle_, handle_.fields().Scan(tr_));
  }

 private:
  static const RowImpl* Cast(const Ref<word::Row>& row) {
    return dynamic_cast<const RowImpl*>(row.get());
  }

  PartHandle handle_;
  pugi::xml_node tr_;
};

class FieldImpl : public Field {
 public:
  FieldImpl(PartHandle handle, Shared<PartField> field)
      : handle_(std::move(handle)), field_(std::move(field)) {}

  std::vector<FieldCodePiece> CodePieces() override {
    Check();
    std::vector<FieldCodePiece> pieces;
    for (const PartFieldPiece& piece : field_->code) {
      if (piece.field) {
        pieces.push_back(
            {std::string(), Ref<word::Field>(MakeShared<FieldImpl>(handle_, piece.field))});
      } else {
        pieces.push_back({piece.text, nullptr});
      }
    }
    return pieces;
  }
  bool Exists() override {
    handle_.doc()->CheckOpen();
    return field_->alive;
  }
  void ReplaceWith(const std::string& text) override {
    handle_.fields().Replace(*field_, text);
    handle_.Edited();
  }
  Ref<word::Row> Row() override {
    Check();
    pugi::xml_node tr = handle_.fields().RowOf(*field_);
    if (!tr) return nullptr;
    return Ref<word::Row>(MakeShared<RowImpl>(handle_, tr));
  }

 private:
  void Check() {
    handle_.doc()->CheckOpen();
    if (!field_->alive) {
      ThrowWordError(kErrObjectDeleted, "The field is no longer in " + handle_.doc()->name() +
                                            " (" + handle_.part()->name + ")");
    }
  }

  PartHandle handle_;
  Shared<PartField> field_;
};

std::vector<Ref<word::Field>> MakeFields(const PartHandle& handle,
                                         const std::vector<Shared<PartField>>& found) {
  std::vector<Ref<word::Field>> fields;
  fields.reserve(found.size());
  for (const Shared<PartField>& f : found) {
    fields.push_back(Ref<word::Field>(MakeShared<FieldImpl>(handle, f)));
  }
  return fields;
}

class StoryRangeImpl : public StoryRange {
 public:
  explicit StoryRangeImpl(PartHandle handle) : handle_(std::move(handle)) {}

  std::string StoryType() override {
    handle_.doc()->CheckOpen();
    return handle_.part()->type;
  }
  std::string PartName() override {
    handle_.doc()->CheckOpen();
    return handle_.part()->name;
  }
  std::vector<Ref<word::Field>> Fields() override {
    PartFields& fields = handle_.fields();
    return MakeFields(handle_, fields.Scan(fields.root()));
  }

 private:
  PartHandle handle_;
};

}  // namespace

std::vector<std::unique_ptr<DocImpl::StoryPart>>& DocImpl::story_parts() {
  CheckOpen();
  if (story_parts_open_) return story_parts_;
  auto main = std::make_unique<StoryPart>();
  main->type = "main";
  main->name = package_->main_part_name();
  main->fields = std::make_unique<PartFields>(story_->OpenForWordMode());
  story_parts_.push_back(std::move(main));
  for (const StoryPartSource& source : package_->story_parts()) {
    auto part = std::make_unique<StoryPart>();
    part->type = source.kind;
    part->name = source.name;
    opc::ParsePart(&part->tree, source.xml, source.name, package_->path(), kStoryParseFlags);
    part->fields = std::make_unique<PartFields>(part->tree.document_element());
    story_parts_.push_back(std::move(part));
  }
  story_parts_open_ = true;
  return story_parts_;
}

std::vector<ReplacedPart> DocImpl::ChangedStoryParts() {
  std::vector<ReplacedPart> parts;
  for (const std::unique_ptr<StoryPart>& part : story_parts_) {
    if (part->type == "main" || !part->fields->changed()) continue;
    parts.push_back({part->name, opc::SerializePart(part->tree)});
  }
  return parts;
}

std::vector<Ref<word::StoryRange>> DocImpl::StoryRanges() {
  std::vector<Ref<word::StoryRange>> ranges;
  for (const std::unique_ptr<StoryPart>& part : story_parts()) {
    ranges.push_back(Ref<word::StoryRange>(
        MakeShared<StoryRangeImpl>(PartHandle(shared_from_this(), part.get()))));
  }
  return ranges;
}

}  // namespace corvane::word
