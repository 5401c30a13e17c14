#include "platform/word/word_errors.h"
#include "platform/word/word_impl.h"

namespace corvane::word {

DocImpl::DocImpl(Weak<AppImpl> app, std::shared_ptr<const TemplatePackage> package,
                 std::string name, bool visible)
    : app_(std::move(app)),
      package_(std::move(package)),
      story_(std::make_unique<Story>(package_->main_document(), package_->main_source(),
                                     kStoryParseFlags)),
      name_(std::move(name)),
      visible_(visible) {}

DocImpl::~DocImpl() = default;

void DocImpl::CheckOpen() const {
  // An open document is in its application's list, and the application closes
  // every listed document when it quits or goes: no need to reach it.
  if (story_) return;
  Shared<AppImpl> app = app_.lock();
  if (app && app->quit()) {
    ThrowWordError(kErrApplicationQuit, "The application has quit and takes no more calls");
  }
  if (!story_ || !app) {
    ThrowWordError(kErrDocumentClosed, "The document " + name_ + " has been closed");
  }
}

void DocImpl::MarkClosed() {
  story_parts_.clear();
  story_.reset();
}

Ref<word::MailMerge> DocImpl::MailMerge() {
  CheckOpen();
  return MakeMailMerge(shared_from_this());
}

Ref<word::Tables> DocImpl::Tables() {
  CheckOpen();
  return MakeTables(shared_from_this());
}

Ref<word::Range> DocImpl::Range(int32_t start, int32_t end) {
  CheckOpen();
  if (start < 0 || end < 0) {
    ThrowWordError(kErrNoSuchMember, "The range " + std::to_string(start) + " to " +
                                         std::to_string(end) + " of " + name_ +
                                         " has a negative position");
  }
  if (end < start) end = start;
  return MakeRange(shared_from_this(), Extent::Positions(start, end));
}

void DocImpl::SaveAs(const std::string& file_name) {
  CheckOpen();
  app()->SaveDocument(*this, *package_, file_name);
}

void DocImpl::Close() {
  CheckOpen();
  app()->CloseDocument(this);
}

}  // namespace corvane::word
