// The OOXML implementation of the object model: the application and document
// state that every object of word.h refers to. Internal to platform/word.
//
// Ownership: the application owns its open documents; every other object holds its
// document (and through it nothing else) strongly, and its application weakly, so
// an application nobody holds goes away and closes its documents. Calls on a quit
// application fail with kErrApplicationQuit, on a closed document or its objects
// with kErrDocumentClosed.
#ifndef CORVANE_PLATFORM_WORD_WORD_IMPL_H_
#define CORVANE_PLATFORM_WORD_WORD_IMPL_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/automation/shared.h"
#include "platform/word/package.h"
#include "platform/word/part_fields.h"
#include "platform/word/story.h"
#include "platform/word/word.h"

namespace corvane::word {

class AppImpl;

class DocImpl : public Document, public EnableShared<DocImpl> {
 public:
  DocImpl(Weak<AppImpl> app, std::shared_ptr<const TemplatePackage> package, std::string name,
          bool visible);
  ~DocImpl() override;

  Ref<word::MailMerge> MailMerge() override;
  std::vector<Ref<word::StoryRange>> StoryRanges() override;
  Ref<word::Tables> Tables() override;
  Ref<word::Range> Range(int32_t start, int32_t end) override;
  void SaveAs(const std::string& file_name) override;
  void Close() override;

  // Throws unless the document is open in a running application.
  void CheckOpen() const;
  Story& story() {
    CheckOpen();
    return *story_;
  }
  // Story without the check, for releasing pins: null once closed.
  Story* story_if_open() { return story_.get(); }
  Shared<AppImpl> app() const { return app_.lock(); }
  const std::string& name() const { return name_; }
  // Whether Documents.Add asked for a visible document; there is no window to show.
  bool visible() const { return visible_; }
  // Frees the story; the application's list is the caller's business.
  void MarkClosed();

  // The parts whose fields StoryRanges reaches, opened on first use: the main
  // part (the story's own tree) first, then the template's story parts.
  struct StoryPart {
    std::string type;
    std::string name;
    pugi::xml_document tree;  // empty for the main part
    std::unique_ptr<PartFields> fields;
  };
  std::vector<std::unique_ptr<StoryPart>>& story_parts();
  // The story parts other than the main part that edits changed, serialized.
  std::vector<ReplacedPart> ChangedStoryParts();
  // Tells the story that the main part was edited through StoryRanges.
  void MainPartEdited() { story_->WordModeEdited(); }

 private:
  Weak<AppImpl> app_;
  std::shared_ptr<const TemplatePackage> package_;
  std::unique_ptr<Story> story_;
  std::vector<std::unique_ptr<StoryPart>> story_parts_;
  bool story_parts_open_ = false;
  std::string name_;
  bool visible_;
};

// An extent held by an object: pins the story's nodes while it holds any.
class Anchor {
 public:
  Anchor() = default;
  Anchor(Shared<DocImpl> doc, Extent extent);
  Anchor(const Anchor& other) : Anchor(other.doc_, other.extent_) {}
  Anchor& operator=(const Anchor& other);
  ~Anchor();

  DocImpl& doc() const { return *doc_; }
  const Shared<DocImpl>& doc_ptr() const { return doc_; }
  const Extent& extent() const { return extent_; }
  bool empty() const { return doc_ == nullptr; }
  void Set(Extent extent);
  // Same document and same extent.
  bool Same(const Anchor& other) const;

 private:
  void PinIfNeeded();
  void Release();

  Shared<DocImpl> doc_;
  Extent extent_;
  bool pinned_ = false;
};

class AppImpl : public Application, public EnableShared<AppImpl> {
 public:
  explicit AppImpl(FileSystem* files = nullptr);
  ~AppImpl() override;

  Ref<word::Documents> Documents() override;
  Ref<word::Selection> Selection() override;
  bool Visible() override;
  void SetVisible(bool visible) override;
  void Quit() override;

  void CheckRunning() const;
  bool quit() const { return quit_; }

  Ref<Document> AddDocument(const std::string& template_path, bool visible);
  void CloseDocument(DocImpl* doc);
  void SaveDocument(DocImpl& doc, const TemplatePackage& package, const std::string& file_name);
  void NumberNextDocument(int32_t number) { documents_made_ = number - 1; }

  // The one selection.
  Anchor& selection() { return selection_; }

 private:
  TemplateCache cache_;
  PackageWriter writer_;
  std::vector<Shared<DocImpl>> docs_;
  Anchor selection_;
  int documents_made_ = 0;
  bool visible_ = false;
  bool quit_ = false;
};

// Objects made by the other units.
Ref<word::Range> MakeRange(Shared<DocImpl> doc, Extent extent);
Ref<word::Selection> MakeSelection(Shared<AppImpl> app);
Ref<word::MailMerge> MakeMailMerge(Shared<DocImpl> doc);
Ref<word::Tables> MakeTables(Shared<DocImpl> doc);
// The anchor of a range made by MakeRange; throws for a none or foreign range.
const Anchor& AnchorOf(const Ref<word::Range>& range);

}  // namespace corvane::word

#endif  // CORVANE_PLATFORM_WORD_WORD_IMPL_H_
