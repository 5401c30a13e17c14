// Range and the application's Selection.
#include "platform/word/word_errors.h"
#include "platform/word/word_impl.h"

namespace corvane::word {

namespace {

// A Range that holds an Anchor into one document. Each call reads the extent through the
// document's story as it is now, so Start and End reflect edits made after the range was created.
class RangeImpl : public Range {
 public:
  RangeImpl(Shared<DocImpl> doc, Extent extent) : anchor_(std::move(doc), std::move(extent)) {}

  std::string Text() override { return story().Text(anchor_.extent()); }

  void SetText(const std::string& text) override {
    Edit([&](Story& s, const Extent& x) { return s.SetText(x, text); });
  }

  int32_t Start() override { return story().Start(anchor_.extent()); }
  int32_t End() override { return story().End(anchor_.extent()); }

  // True only when both ranges belong to the same document and this range's start and end lie
  // within other's bounds; equal ranges count as inside. AnchorOf throws kErrBadRange for a range
  // of another implementation.
  bool InRange(const Ref<word::Range>& other) override {
    Story& s = story();
    const Anchor& outer = AnchorOf(other);
    if (outer.doc_ptr() != anchor_.doc_ptr()) return false;
    return s.Start(outer.extent()) <= s.Start(anchor_.extent()) &&
           s.End(anchor_.extent()) <= s.End(outer.extent());
  }

  void Delete() override {
    Edit([&](Story& s, const Extent& x) { return s.Delete(x); });
  }

  const Anchor& anchor() const { return anchor_; }

 private:
  Story& story() { return anchor_.doc().story(); }

  // An edit through this range moves the selection along when the selection is
  // this same range, as when a selected field is replaced through Selection.Range.
  template <class F>
  void Edit(F&& edit) {
    Story& s = story();
    Anchor& selection = anchor_.doc().app()->selection();
    // Checked before the edit and before anchor_.Set replaces the extent, so the comparison still
    // sees the range as it was when the selection was taken.
    bool moves_selection = selection.Same(anchor_);
    Extent after = edit(s, anchor_.extent());
    anchor_.Set(after);
    if (moves_selection) selection.Set(after);
  }

  Anchor anchor_;
};

class SelectionImpl : public Selection {
 public:
  explicit SelectionImpl(Shared<AppImpl> app) : app_(std::move(app)) {}

  Ref<word::Range> Range() override {
    Anchor& sel = Current();
    return MakeRange(sel.doc_ptr(), sel.extent());
  }

  void InsertBefore(const std::string& text) override {
    Anchor& sel = Current();
    sel.Set(sel.doc().story().InsertBefore(sel.extent(), text));
  }

  void InsertAfter(const std::string& text) override {
    Anchor& sel = Current();
    sel.Set(sel.doc().story().InsertAfter(sel.extent(), text));
  }

 private:
  // Each Selection method goes through this first. It throws when the application has stopped,
  // when the selection lies in no document, or when that document is closed.
  Anchor& Current() {
    app_->CheckRunning();
    Anchor& sel = app_->selection();
    if (sel.empty()) {
      ThrowWordError(kErrDocumentClosed, "The selection is in no open document");
    }
    sel.doc().CheckOpen();
    return sel;
  }

  Shared<AppImpl> app_;
};

}  // namespace

Ref<word::Range> MakeRange(Shared<DocImpl> doc, Extent extent) {
  return MakeRef<RangeImpl>(std::move(doc), std::move(extent));
}

Ref<word::Selection> MakeSelection(Shared<AppImpl> app) {
  return MakeRef<SelectionImpl>(std::move(app));
}

// Only a RangeImpl carries an anchor, so any other Range implementation is rejected with
// kErrBadRange instead of being read as one.
const Anchor& AnchorOf(const Ref<word::Range>& range) {
  auto* impl = dynamic_cast<RangeImpl*>(range.operator->());
  if (impl == nullptr) {
    ThrowWordError(kErrBadRange, "The range was not made by this application's documents");
  }
  return impl->anchor();
}

}  // namespace corvane::word
