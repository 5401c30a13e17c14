// A platform for a merge run that tells what the run does with it: the data
// document it loads and the documents it creates, saves and closes. Handed to
// MergeWordXML as its Env, it lets a job learn which files were written and
// how far the run has come without anything added to the merge itself.
#ifndef CORVANE_JOB_RECORDING_ENV_H_
#define CORVANE_JOB_RECORDING_ENV_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/automation/ref.h"
#include "platform/env.h"
#include "platform/word/word.h"

namespace corvane::job {

class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // A document was created for a record. `doc` is the engine's document.
  virtual void DocumentAdded(const Ref<word::Document>& doc) { (void)doc; }
  // SaveAs is about to write `file_name`; throwing refuses the save, and the
  // error is the one SaveAs raises.
  virtual void DocumentSaving(const std::string& file_name) { (void)file_name; }
  // SaveAs returned normally for `file_name`.
  virtual void DocumentSaved(const std::string& file_name) { (void)file_name; }
  virtual void DocumentClosed(const Ref<word::Document>& doc) { (void)doc; }
};

// Env::Default() for everything but the word processor: the run finds one new
// application of the OOXML engine, seen through a wrapper that reports to
// `observer`, whether it looks for a running one or starts one. On destruction
// the application is quit if the run did not quit it. Documents are saved
// through `files` (null: FileSystem::Default()).
class RecordingEnv : public EnvWrapper {
 public:
  explicit RecordingEnv(RunObserver* observer, FileSystem* files = nullptr);
  ~RecordingEnv() override;
  RecordingEnv(const RecordingEnv&) = delete;
  RecordingEnv& operator=(const RecordingEnv&) = delete;

  // The data document of the run, which reads at most max_data_size() bytes.
  Ref<xml::Document> CreateXmlDocument(const std::string& prog_id) override;
  Ref<word::Application> GetActiveApplication(const std::string& prog_id) override;
  Ref<word::Application> CreateApplication(const std::string& prog_id) override;
  FileSystem* Files() override { return files_; }

  // The engine application behind the wrapper, for the command's own reading.
  const Ref<word::Application>& engine() const { return engine_; }
  // The data document of the last run, none before a run; loaded once the run
  // creates its first document.
  const Ref<xml::Document>& data() const { return data_; }
  uint64_t max_data_size() const { return max_data_size_; }
  void set_max_data_size(uint64_t bytes) { max_data_size_ = bytes; }
  // The data file loaded once for the job: the run's load of its path reads
  // nothing again.
  void set_shared_data(std::shared_ptr<const xml::SharedData> data) { shared_ = std::move(data); }

 private:
  FileSystem* files_;
  Ref<word::Application> engine_;
  Ref<word::Application> wrapper_;
  Ref<xml::Document> data_;
  uint64_t max_data_size_ = xml::kDefaultMaxDataSize;
  std::shared_ptr<const xml::SharedData> shared_;
};

}  // namespace corvane::job

#endif  // CORVANE_JOB_RECORDING_ENV_H_
