#include "authoring/merge_run.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <thread>

#include "authoring/parallel_merge.h"
#include "authoring/progress_line.h"
#include "authoring/recording_env.h"
#include "authoring/reports.h"
#include "component/merge_word_xml_env.h"
#include "engine/merge_run_control.h"
#include "platform/automation/error.h"
#include "platform/word/word.h"
#include "platform/xml/xml_dom.h"

namespace corvane::authoring {

namespace {

// A positive number of at most 18 digits, nothing but digits.
std::optional<int64_t> ParseOrdinal(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
  return value;
}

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

// Follows one run for the command through the merge's own events: prints each
// saved document's path as it is written and keeps the progress line up to
// date, counting the records of `span`.
class MergeProgress {
 public:
  MergeProgress(std::ostream& out, ProgressLine& progress, RecordSpan span)
      : out_(out), progress_(progress), span_(span) {}

  void Follow(MergeWordXML& merge) {
    merge.SubscribeRecordDone([this](int32_t, int32_t records) {
      if (done_++ == 0) progress_.SetTotal(RecordsIn(span_, records));
      progress_.Update(done_, saved_);
    });
    merge.SubscribeDocumentSaved([this](const std::string& path) {
      progress_.Clear();
      out_ << PathLine(path) << '\n' << std::flush;
      progress_.Update(done_, ++saved_);
    });
  }

 private:
  std::ostream& out_;
  ProgressLine& progress_;
  RecordSpan span_;
  int64_t done_ = 0;
  int64_t saved_ = 0;
};

// The records of `span`, each document numbered by the engine as the run over
// every record numbers it.
class SpanControl : public RecordRange {
 public:
  SpanControl(RecordSpan span, const RecordingEnv& env, LossTally* losses)
      : RecordRange(span.first, span.last), env_(env), losses_(losses) {}

  bool CountsLosses() const override { return losses_ != nullptr; }
  void RecordLosses(int32_t, int32_t nRemoved, int32_t nLeft) override {
    losses_->Add(nRemoved, nLeft);
  }

  RecordChoice Choose(int32_t nOrdinal) override {
    RecordChoice choice = RecordRange::Choose(nOrdinal);
    if (choice == RecordChoice::kMerge) word::NumberNextDocument(env_.engine(), nOrdinal);
    return choice;
  }

 private:
  const RecordingEnv& env_;
  LossTally* losses_;
};

struct SpanOutcome {
  int64_t events = 0;
  // The run merged a record and went through: the later records are merged as
  // the run over every record merges them.
  bool went_through = false;
  int64_t records_in_data = 0;
  // The data loaded and has no record: no document was made.
  bool no_records = false;
};

// One run over `span` on the calling thread, writing as it goes; the progress
// line counts the records of `counted`.
SpanOutcome MergeSpan(const MergeRequest& request, RecordSpan span, RecordSpan counted,
                      std::ostream& out, std::ostream& err, ProgressLine& progress,
                      LossTally* losses) {
  RunObserver unobserved;
  RecordingEnv env(&unobserved, FilesFor(request));
  env.set_max_data_size(request.max_data_size);
  SpanControl control(span, env, losses);
  MergeProgress follower(out, progress, counted);
  SpanOutcome outcome;
  {
    MergeWordXML merge = MergeWordXMLOn(&env, &control);
    Configure(merge, request);
    follower.Follow(merge);
    merge.SubscribeExecutionError([&](const std::string& text) {
      ++outcome.events;
      progress.Clear();
      err << text << '\n' << std::flush;
      progress.Redraw();
    });
    merge.ExecuteMergeXML(request.data_path, request.template_path);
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

// One line per kind of loss, after the run; the exit status stays the events'.
void Warn(std::ostream& err, const LossTally& tally, bool no_records) {
  if (tally.removed() > 0) {
    err << "corvane: warning: the clean-up removed "
        << Counted(tally.removed(), "merge field", "merge fields")
        << " from every document, as no node of the first record matches "
        << (tally.removed() == 1 ? "it" : "them")
        << "; run corvane check with the same data and template to see which and why\n";
  }
  if (tally.documents_with_left() > 0) {
    err << "corvane: warning: " << Counted(tally.documents_with_left(), "document", "documents")
        << " kept " << Counted(tally.fields_left(), "merge field", "merge fields")
        << " unfilled, as their records lack the node; run corvane check with the same data "
           "and template to see which\n";
  }
  if (no_records) {
    err << "corvane: warning: the data has no records (its root element has no element "
           "children), so no document was made\n";
  }
}

}  // namespace

std::optional<RecordSpan> ParseRecords(std::string_view text) {
  size_t dash = text.find('-');
  std::optional<int64_t> first = ParseOrdinal(text.substr(0, dash));
  if (!first) return std::nullopt;
  if (dash == std::string_view::npos) return RecordSpan{*first, *first};
  std::string_view rest = text.substr(dash + 1);
  if (rest.empty()) return RecordSpan{*first, RecordSpan::kNoEnd};
  std::optional<int64_t> last = ParseOrdinal(rest);
  if (!last || *last < *first) return std::nullopt;
  return RecordSpan{*first, *last};
}

std::optional<int> ParseJobs(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 ||
      value > kMaxJobs) {
    return std::nullopt;
  }
  return value;
}

std::optional<uint64_t> ParseDataSize(std::string_view text) {
  uint64_t unit = 1;
  if (!text.empty()) {
    switch (text.back()) {
      case 'K':
      case 'k':
        unit = uint64_t{1} << 10;
        break;
      case 'M':
      case 'm':
        unit = uint64_t{1} << 20;
        break;
      case 'G':
      case 'g':
        unit = uint64_t{1} << 30;
        break;
      default:
        break;
    }
    if (unit != 1) text.remove_suffix(1);
  }
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1 ||
      value > UINT64_MAX / unit) {
    return std::nullopt;
  }
  return value * unit;
}

int CoresAvailable() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

FileSystem* FilesFor(const MergeRequest& request) {
  return request.sync ? FileSystem::Durable() : FileSystem::Default();
}

void Configure(MergeWordXML& merge, const MergeRequest& request) {
  merge.saveAuto(request.save_auto);
  merge.OutputFileName(request.output_name);
  merge.displayEmptyFields(request.display_empty_fields);
}

int64_t RunMerge(const MergeRequest& request, std::ostream& out, std::ostream& err,
                 bool err_is_terminal) {
  ProgressLine progress(err, err_is_terminal);
  const RecordSpan all = request.records;
  LossTally tally;
  LossTally* losses = request.warn ? &tally : nullptr;
  if (request.jobs <= 1) {
    SpanOutcome run = MergeSpan(request, all, all, out, err, progress, losses);
    if (losses) Warn(err, tally, run.no_records);
    return run.events;
  }

  // Whatever would stop the run over every record, or change what it does with
  // the later ones, shows at the first: no word processor, no template, data
  // that does not load, the shared-cell cancel.
  SpanOutcome first =
      MergeSpan(request, RecordSpan{all.first, all.first}, all, out, err, progress, losses);
  int64_t events = first.events;
  if (first.went_through) {
    // No run gets past the record whose 16-bit count overflows.
    const int64_t last = std::min({all.last, first.records_in_data, int64_t{kLastOrdinal} + 1});
    if (last > all.first) {
      const int64_t left = last - all.first;
      const int jobs = static_cast<int>(std::min<int64_t>(request.jobs, left));
      events += MergeInParallel(request, RecordSpan{all.first + 1, last}, jobs, out, err, progress,
                                1, losses);
    }
  }
  progress.Clear();
  if (losses) Warn(err, tally, first.no_records);
  return events;
}

}  // namespace corvane::authoring
