#include "corvane/merge_job.h"

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "component/merge_word_xml_env.h"
#include "engine/merge_run_control.h"
#include "job/document_names.h"
#include "job/merge_run.h"
#include "job/parallel_merge.h"
#include "job/recording_env.h"
#include "platform/automation/error.h"
#include "platform/word/word.h"
#include "platform/word/word_errors.h"
#include "platform/xml/xml_dom.h"

namespace corvane {

namespace job {

namespace {

int64_t CountRecords(const Ref<xml::Document>& data) {
  try {
    Ref<xml::NodeList> children = data->documentElement()->childNodes();
    int64_t records = 0;
    const int32_t n = children->length();
    for (int32_t i = 0; i < n; ++i) records += children->item(i)->nodeType() == xml::kElementNode;
    return records;
  } catch (const Error&) {
    return 0;  // no data, or no root
  }
}

int64_t RecordsIn(RecordSpan span, int64_t records) {
  return std::max<int64_t>(0, std::min(span.last, records) - span.first + 1);
}

// Follows one run through the merge's own events: reports each saved document
// as it is written and how far the run has come, counting the records of `span`.
class MergeProgress {
 public:
  MergeProgress(RunSink& sink, RecordSpan span, const int32_t* current)
      : sink_(sink), span_(span), current_(current) {}

  void Follow(MergeWordXML& merge) {
    merge.SubscribeRecordDone([this](int32_t, int32_t records) {
      if (done_++ == 0) sink_.SetTotal(RecordsIn(span_, records));
      sink_.Progress(done_, saved_);
    });
    merge.SubscribeDocumentSaved([this](const std::string& path) {
      sink_.Saved(path, *current_);
      sink_.Progress(done_, ++saved_);
    });
  }

 private:
  RunSink& sink_;
  RecordSpan span_;
  const int32_t* current_;
  int64_t done_ = 0;
  int64_t saved_ = 0;
};

// The records of `span`, each document numbered by the engine as the run over
// every record numbers it.
class SpanControl : public RecordRange, public RunObserver {
 public:
  SpanControl(RecordSpan span, const RunSetup& setup, RunSink& sink)
      : RecordRange(span.first, span.last), setup_(setup), sink_(sink) {}

  void set_engine(const Ref<word::Application>* engine) { engine_ = engine; }

  bool CountsLosses() const override { return setup_.losses != nullptr; }
  void RecordLosses(int32_t, int32_t nRemoved, int32_t nLeft) override {
    setup_.losses->Add(nRemoved, nLeft);
  }
  const std::string* OutputFolder() const override { return setup_.output_folder; }
  std::string DocumentName(int32_t nOrdinal) override { return setup_.DocumentName(nOrdinal); }
  bool SaveElsewhere(const Ref<word::Document>& doc, const std::string&) override {
    return setup_.SaveElsewhere(doc);
  }
  bool WordMode() const override { return setup_.word_mode(); }
  int32_t MergeSequence(int32_t nOrdinal) const override { return setup_.MergeSequence(nOrdinal); }
  void RecordWarning(int32_t nOrdinal, const std::string& sText) override {
    setup_.Warn(nOrdinal, sText);
  }

  RecordChoice Choose(int32_t nOrdinal) override {
    RecordChoice choice = RecordRange::Choose(nOrdinal);
    if (choice == RecordChoice::kMerge) {
      current_ = nOrdinal;
      word::NumberNextDocument(*engine_, nOrdinal);
    }
    return choice;
  }
  // The record being merged, 0 before the first.
  const int32_t* current() const { return &current_; }

  void DocumentSaving(const std::string& file_name) override { sink_.Saving(file_name); }

 private:
  const RunSetup& setup_;
  RunSink& sink_;
  const Ref<word::Application>* engine_ = nullptr;
  int32_t current_ = 0;
};

struct SpanOutcome {
  // The run merged a record and went through: the later records are merged as
  // the run over every record merges them.
  bool went_through = false;
  int64_t records_in_data = 0;
  // The data loaded and has no record: no document was made.
  bool no_records = false;
};

// One run over `span` on the calling thread, reporting as it goes; the progress
// counts the records of `counted`.
SpanOutcome MergeSpan(const RunSetup& setup, RecordSpan span, RecordSpan counted, RunSink& sink) {
  const MergeOptions& options = setup.options;
  SpanControl control(span, setup, sink);
  RecordingEnv env(&control, FilesFor(options));
  env.set_max_data_size(options.max_data_size);
  env.set_shared_data(setup.data);
  control.set_engine(&env.engine());
  MergeProgress follower(sink, counted, control.current());
  SpanOutcome outcome;
  {
    MergeWordXML merge = MergeWordXMLOn(&env, &control);
    Configure(merge, options);
    follower.Follow(merge);
    merge.SubscribeExecutionError(
        [&](const std::string& text) { sink.Error(text, *control.current()); });
    merge.ExecuteMergeXML(options.data_path, options.template_path);
  }
  outcome.went_through = control.merged() && control.end() == RunEnd::kFinished;
  if (outcome.went_through) outcome.records_in_data = CountRecords(env.data());
  outcome.no_records = !control.merged() && control.end() == RunEnd::kFinished && env.data() &&
                       CountRecords(env.data()) == 0;
  return outcome;
}

std::string Counted(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Word mode's warnings told after the run; past them, how many more there were.
constexpr size_t kWordModeWarnings = 20;

// One line per kind of loss, after the run.
void Warn(const LossTally& tally, const WarningTally& notes, bool word_mode, bool no_records,
          MergeResult* result) {
  result->fields_removed = tally.removed();
  result->documents_with_unfilled = tally.documents_with_left();
  result->fields_unfilled = tally.fields_left();
  result->no_records = no_records;
  if (word_mode) {
    if (tally.documents_with_left() > 0) {
      result->warnings.push_back(
          Counted(tally.documents_with_left(), "document", "documents") + " left " +
          Counted(tally.fields_left(), "merge field", "merge fields") +
          " empty, as their records lack the node; run corvane check --mode word with the same "
          "data and template to see which");
    }
    std::vector<std::string> texts = notes.Distinct();
    for (size_t i = 0; i < texts.size() && i < kWordModeWarnings; ++i) {
      result->warnings.push_back(texts[i]);
    }
    if (texts.size() > kWordModeWarnings) {
      result->warnings.push_back(Counted(static_cast<int64_t>(texts.size() - kWordModeWarnings),
                                         "more warning", "more warnings") +
                                 "; run corvane check --mode word to see them all");
    }
  }
  if (tally.removed() > 0) {
    result->warnings.push_back(
        "the clean-up removed " + Counted(tally.removed(), "merge field", "merge fields") +
        " from every document, as no node of the first record matches " +
        (tally.removed() == 1 ? "it" : "them") +
        "; run corvane check with the same data and template to see which and why");
  }
  if (tally.documents_with_left() > 0 && !word_mode) {
    result->warnings.push_back(
        Counted(tally.documents_with_left(), "document", "documents") + " kept " +
        Counted(tally.fields_left(), "merge field", "merge fields") +
        " unfilled, as their records lack the node; run corvane check with the same data and "
        "template to see which");
  }
  if (no_records) {
    result->warnings.push_back(
        "the data has no records (its root element has no element children), so no document "
        "was made");
  }
}

// What the job itself could not do, in the merge's own form of error text.
std::string JobError(int32_t number, const std::string& description) {
  return "Error in MergeJob;" + std::to_string(number) + ";" + description;
}

// Makes `folder` and the folders above it; "" when it stands, else why not.
std::string MakeFolders(const std::string& folder) {
  std::string path;
  size_t start = 0;
  while (start < folder.size()) {
    size_t slash = folder.find('/', start);
    if (slash == std::string::npos) slash = folder.size();
    path = folder.substr(0, slash);
    start = slash + 1;
    if (path.empty() || path == "." || path == "..") continue;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return "\"" + path + "\" is not a folder";
      continue;
    }
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
      return "cannot make the folder \"" + path + "\" (" + std::strerror(errno) + ")";
    }
  }
  return "";
}

// Whether `file` is the data file or the template, under any spelling.
bool IsInput(const MergeOptions& options, const std::string& file) {
  struct stat target {};
  if (stat(file.c_str(), &target) != 0) return false;
  for (const std::string* input : {&options.data_path, &options.template_path}) {
    struct stat st {};
    if (stat(input->c_str(), &st) == 0 && st.st_dev == target.st_dev &&
        st.st_ino == target.st_ino) {
      return true;
    }
  }
  return false;
}

// Whether the data and the template load, asked after a run that made nothing.
bool InputsLoad(const MergeOptions& options, const std::shared_ptr<const xml::SharedData>& data) {
  try {
    Ref<xml::Document> document = xml::OpenShared(data);
    document->load(options.data_path);
    if (document->documentElement().IsNothing()) return false;
  } catch (const Error&) {
    return false;
  }
  Ref<word::Application> word = word::NewApplication(FileSystem::Default());
  bool loads = true;
  try {
    Ref<word::Document> doc = word->Documents()->Add(options.template_path, false);
    doc->Close();
  } catch (const Error&) {
    loads = false;
  }
  try {
    word->Quit();
  } catch (const Error&) {  // nothing left to close
  }
  return loads;
}

}  // namespace

std::vector<std::string> WarningTally::Distinct() const {
  std::vector<std::pair<int32_t, std::string>> notes;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    notes = notes_;
  }
  // A record's own warnings are added in its merge's order by one thread.
  std::stable_sort(notes.begin(), notes.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> texts;
  std::set<std::string> seen;
  for (auto& [ordinal, text] : notes) {
    if (seen.insert(text).second) texts.push_back(std::move(text));
  }
  return texts;
}

FileSystem* FilesFor(const MergeOptions& options) {
  return options.sync ? FileSystem::Durable() : FileSystem::Default();
}

void Configure(MergeWordXML& merge, const MergeOptions& options) {
  merge.saveAuto(options.save);
  merge.OutputFileName(options.output_name);
  merge.displayEmptyFields(options.display_empty_fields);
}

}  // namespace job

int CoresAvailable() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

struct MergeJob::Impl {
  MergeOptions options;
};

MergeJob::MergeJob(MergeOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
}
MergeJob::~MergeJob() = default;
MergeJob::MergeJob(MergeJob&&) noexcept = default;
MergeJob& MergeJob::operator=(MergeJob&&) noexcept = default;

const MergeOptions& MergeJob::options() const { return impl_->options; }

MergeResult MergeJob::Run(MergeEvents* events) {
  using job::RecordSpan;
  const MergeOptions& options = impl_->options;
  if (options.language) SetThreadLanguage(*options.language);
  MergeResult result;
  job::RunSink sink(events, &result);
  const int cores = CoresAvailable();
  int threads = options.threads <= 0 ? cores : options.threads;
  if (!options.force_threads) threads = std::min(threads, cores);
  result.threads = threads;

  if (options.make_output_folder && options.save && !options.output_folder.empty()) {
    std::string failure = job::MakeFolders(options.output_folder);
    if (!failure.empty()) {
      sink.Error(job::JobError(
          word::kErrSaveFailed,
          "Cannot make the output folder \"" + options.output_folder + "\": " + failure + "."));
      return result;
    }
  }

  job::LossTally tally;
  job::WarningTally notes;
  std::string folder = options.output_folder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  job::RunSetup setup{options, xml::LoadShared(options.data_path, options.max_data_size),
                      options.warn ? &tally : nullptr, folder.empty() ? nullptr : &folder,
                      options.warn ? &notes : nullptr};
  const RecordSpan all{std::max<int64_t>(1, options.first_record), options.last_record};
  std::unique_ptr<const job::DocumentNames> names =
      job::DocumentNames::For(options, setup.data, all.last);
  setup.names = names.get();
  std::unique_ptr<job::Combiner> combiner;
  std::string combined_name;
  if (options.combine && options.save) {
    combined_name = CombinedDocumentName(options);
    if (job::IsInput(options, combined_name)) {
      sink.Error(job::JobError(word::kErrSaveFailed, "Cannot save \"" + combined_name +
                                                         "\": it is one of the merge's "
                                                         "inputs."));
      return result;
    }
    combiner = std::make_unique<job::Combiner>(job::FilesFor(options));
    try {
      combiner->document().Begin(combined_name);
    } catch (const Error& e) {
      sink.Error(job::JobError(e.number(), e.description()));
      return result;
    }
    setup.combiner = combiner.get();
    sink.set_combining(true);
  }
  bool no_records = false;
  if (threads <= 1) {
    job::SpanOutcome run = job::MergeSpan(setup, all, all, sink);
    no_records = run.no_records;
  } else {
    // Whatever would stop the run over every record, or change what it does
    // with the later ones, shows at the first: no word processor, no template,
    // data that does not load, the shared-cell cancel.
    job::SpanOutcome first = job::MergeSpan(setup, RecordSpan{all.first, all.first}, all, sink);
    no_records = first.no_records;
    if (first.went_through) {
      // No run gets past the record whose 16-bit count overflows.
      const int64_t last = std::min({all.last, first.records_in_data, int64_t{kLastOrdinal} + 1});
      if (last > all.first) {
        const int64_t left = last - all.first;
        const int jobs = static_cast<int>(std::min<int64_t>(threads, left));
        job::MergeInParallel(setup, RecordSpan{all.first + 1, last}, jobs, sink, 1);
      }
    }
  }
  if (combiner && combiner->document().count() > 0) {
    sink.CombinedSaving(combined_name);
    try {
      combiner->document().Finish();
      sink.CombinedSaved(combined_name);
    } catch (const Error& e) {
      sink.Error(job::JobError(e.number(), e.description()));
    }
  }
  if (result.documents.empty() && result.errors > 0) {
    result.inputs_failed = !job::InputsLoad(options, setup.data);
  }
  if (options.warn) {
    job::Warn(tally, notes, options.mode == MergeMode::kWord, no_records, &result);
  }
  if (events) {
    for (const std::string& warning : result.warnings) events->Warning(warning);
  }
  return result;
}

}  // namespace corvane
