#include <atomic>

#include "platform/automation/active_objects.h"
#include "platform/word/node_memory.h"
#include "platform/word/word_errors.h"
#include "platform/word/word_impl.h"

namespace corvane::word {

namespace {

std::atomic<int> g_live_applications{0};

class DocumentsImpl : public Documents {
 public:
  explicit DocumentsImpl(Shared<AppImpl> app) : app_(std::move(app)) {}
  Ref<Document> Add(const std::string& template_path, bool visible) override {
    return app_->AddDocument(template_path, visible);
  }

 private:
  Shared<AppImpl> app_;
};

bool HoldsNodes(const Extent& x) {
  return x.type == Extent::kCell || x.type == Extent::kTable || x.type == Extent::kNodes ||
         x.type == Extent::kPoint;
}

}  // namespace

int LiveApplications() noexcept { return g_live_applications.load(std::memory_order_relaxed); }

Anchor::Anchor(Shared<DocImpl> doc, Extent extent)
    : doc_(std::move(doc)), extent_(std::move(extent)) {
  PinIfNeeded();
}

Anchor& Anchor::operator=(const Anchor& other) {
  if (this == &other) return *this;
  Release();
  doc_ = other.doc_;
  extent_ = other.extent_;
  PinIfNeeded();
  return *this;
}

Anchor::~Anchor() { Release(); }

void Anchor::Set(Extent extent) {
  Release();
  extent_ = std::move(extent);
  PinIfNeeded();
}

bool Anchor::Same(const Anchor& other) const {
  const Extent& a = extent_;
  const Extent& b = other.extent_;
  return doc_ == other.doc_ && a.type == b.type && a.field == b.field && a.a == b.a && a.b == b.b &&
         a.start == b.start && a.end == b.end;
}

void Anchor::PinIfNeeded() {
  if (!doc_ || !HoldsNodes(extent_)) return;
  if (Story* story = doc_->story_if_open()) {
    story->Pin();
    pinned_ = true;
  }
}

void Anchor::Release() {
  if (pinned_) {
    if (Story* story = doc_->story_if_open()) story->Unpin();
    pinned_ = false;
  }
}

AppImpl::AppImpl(FileSystem* files) : writer_(files) {
  TuneNodeMemory();
  g_live_applications.fetch_add(1, std::memory_order_relaxed);
}

AppImpl::~AppImpl() {
  g_live_applications.fetch_sub(1, std::memory_order_relaxed);
  selection_ = Anchor();
  for (auto& doc : docs_) doc->MarkClosed();
}

void AppImpl::CheckRunning() const {
  if (quit_) {
    ThrowWordError(kErrApplicationQuit, "The application has quit and takes no more calls");
  }
}

Ref<word::Documents> AppImpl::Documents() {
  CheckRunning();
  return MakeRef<DocumentsImpl>(shared_from_this());
}

Ref<word::Selection> AppImpl::Selection() {
  CheckRunning();
  return MakeSelection(shared_from_this());
}

bool AppImpl::Visible() {
  CheckRunning();
  return visible_;
}

void AppImpl::SetVisible(bool visible) {
  CheckRunning();
  visible_ = visible;
}

void AppImpl::Quit() {
  CheckRunning();
  selection_ = Anchor();
  for (auto& doc : docs_) doc->MarkClosed();
  docs_.clear();
  cache_.Clear();
  quit_ = true;
  automation::RevokeActiveObject(kApplicationProgId,
                                 static_cast<const void*>(static_cast<const Application*>(this)));
}

Ref<Document> AppImpl::AddDocument(const std::string& template_path, bool visible) {
  CheckRunning();
  std::shared_ptr<const TemplatePackage> package = cache_.Get(template_path);
  auto doc = MakeShared<DocImpl>(weak_from_this(), package,
                                 "Document" + std::to_string(++documents_made_), visible);
  docs_.push_back(doc);
  // A new document opens with the insertion point at its start.
  selection_ = Anchor(doc, Extent::Positions(0, 0));
  return Ref<Document>(std::static_pointer_cast<Document>(doc));
}

void AppImpl::CloseDocument(DocImpl* doc) {
  if (!selection_.empty() && &selection_.doc() == doc) selection_ = Anchor();
  doc->MarkClosed();
  for (auto it = docs_.begin(); it != docs_.end(); ++it) {
    if (it->get() == doc) {
      docs_.erase(it);
      break;
    }
  }
}

void AppImpl::SaveDocument(DocImpl& doc, const TemplatePackage& package,
                           const std::string& file_name) {
  doc.story().Serialize(writer_.StartMainPart());
  std::vector<ReplacedPart> parts = doc.ChangedStoryParts();
  if (parts.empty()) {
    package.SaveDocument(writer_.FinishMainPart(), file_name, writer_);
  } else {
    package.SaveDocument(writer_.FinishMainPart(), parts, file_name, writer_);
  }
}

Ref<Application> NewApplication(FileSystem* files) {
  return Ref<Application>(std::static_pointer_cast<Application>(MakeShared<AppImpl>(files)));
}

void NumberNextDocument(const Ref<Application>& app, int32_t number) {
  if (auto* impl = dynamic_cast<AppImpl*>(app.get())) impl->NumberNextDocument(number);
}

}  // namespace corvane::word
