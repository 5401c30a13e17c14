#include "job/recording_env.h"

namespace corvane::job {

namespace {

class RecordingDocument : public word::Document {
 public:
  RecordingDocument(Ref<word::Document> target, RunObserver* observer)
      : target_(std::move(target)), observer_(observer) {}

  Ref<word::MailMerge> MailMerge() override { return target_->MailMerge(); }
  std::vector<Ref<word::StoryRange>> StoryRanges() override { return target_->StoryRanges(); }
  Ref<word::Tables> Tables() override { return target_->Tables(); }
  Ref<word::Range> Range(int32_t start, int32_t end) override { return target_->Range(start, end); }
  void SaveAs(const std::string& file_name) override {
    observer_->DocumentSaving(file_name);
    target_->SaveAs(file_name);
    observer_->DocumentSaved(file_name);
  }
  void Close() override {
    target_->Close();
    observer_->DocumentClosed(target_);
  }

 private:
  Ref<word::Document> target_;
  RunObserver* observer_;
};

class RecordingDocuments : public word::Documents {
 public:
  RecordingDocuments(Ref<word::Documents> target, RunObserver* observer)
      : target_(std::move(target)), observer_(observer) {}

  Ref<word::Document> Add(const std::string& template_path, bool visible) override {
    Ref<word::Document> doc = target_->Add(template_path, visible);
    observer_->DocumentAdded(doc);
    return MakeRef<RecordingDocument>(doc, observer_);
  }

 private:
  Ref<word::Documents> target_;
  RunObserver* observer_;
};

class RecordingApplication : public word::Application {
 public:
  RecordingApplication(Ref<word::Application> target, RunObserver* observer)
      : target_(std::move(target)), observer_(observer) {}

  Ref<word::Documents> Documents() override {
    return MakeRef<RecordingDocuments>(target_->Documents(), observer_);
  }
  Ref<word::Selection> Selection() override { return target_->Selection(); }
  bool Visible() override { return target_->Visible(); }
  void SetVisible(bool visible) override { target_->SetVisible(visible); }
  void Quit() override {
    target_->Quit();
    quit_ = true;
  }
  bool quit() const { return quit_; }

 private:
  Ref<word::Application> target_;
  RunObserver* observer_;
  bool quit_ = false;
};

}  // namespace

RecordingEnv::RecordingEnv(RunObserver* observer, FileSystem* files)
    : EnvWrapper(Env::Default()),
      files_(files ? files : FileSystem::Default()),
      engine_(word::NewApplication(files_)) {
  wrapper_ = Ref<word::Application>(MakeShared<RecordingApplication>(engine_, observer));
}

RecordingEnv::~RecordingEnv() {
  if (!static_cast<RecordingApplication*>(wrapper_.get())->quit()) {
    try {
      engine_->Quit();
    } catch (...) {  // already refusing calls: nothing left to close
    }
  }
}

Ref<xml::Document> RecordingEnv::CreateXmlDocument(const std::string& prog_id) {
  if (prog_id != xml::kDomDocumentProgId) {
    data_ = EnvWrapper::CreateXmlDocument(prog_id);
  } else {
    data_ = shared_ ? xml::OpenShared(shared_) : xml::NewDocument(max_data_size_);
  }
  return data_;
}

Ref<word::Application> RecordingEnv::GetActiveApplication(const std::string& prog_id) {
  return CreateApplication(prog_id);
}

Ref<word::Application> RecordingEnv::CreateApplication(const std::string& prog_id) {
  if (prog_id != word::kApplicationProgId) return EnvWrapper::CreateApplication(prog_id);
  return wrapper_;
}

}  // namespace corvane::job
