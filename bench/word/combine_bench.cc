// The combined document against separate documents on the w1 letters
// workload, its records repeated to N letters: each letter made from the
// template and its fields filled, then either saved alone (SaveAs) or added to
// one combined document.
//
//   word_combine_bench [--shared DIR] [--repeat R] [--work DIR] [--letters N]
//
// Each run is a child process of its own, so that its peak resident memory is
// its own; times are wall times, the median of R runs, the two ways
// alternately. Prints both times, their ratio (target: combined at most 3x
// separate) and the peak memory of a combined document of N/10 and of N
// letters (flat in letters: the package is written as the records come).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/bench_util.h"
#include "platform/process_tuning.h"
#include "platform/word/combined_document.h"
#include "platform/word/word.h"

namespace {

namespace fs = std::filesystem;
using corvane::Ref;
using corvane::bench::Clock;
using corvane::bench::Die;
using corvane::bench::Median;
using corvane::bench::Ms;
using corvane::bench::ResetFolder;
namespace word = corvane::word;

using Record = std::map<std::string, std::string>;

std::vector<Record> ReadTsv(const fs::path& tsv) {
  std::ifstream in(tsv, std::ios::binary);
  if (!in) Die("cannot read " + tsv.string());
  std::vector<std::string> header;
  std::vector<Record> records;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cols;
    std::istringstream s(line);
    for (std::string col; std::getline(s, col, '\t');) cols.push_back(col);
    if (cols.empty()) continue;
    if (cols[0] == "H") header.assign(cols.begin() + 1, cols.end());
    if (cols[0] != "R") continue;
    Record record;
    for (size_t i = 0; i + 1 < cols.size() && i < header.size(); ++i) {
      record[header[i]] = cols[i + 1];
    }
    records.push_back(std::move(record));
  }
  if (records.empty()) Die("no records in " + tsv.string());
  return records;
}

std::string FieldName(const std::string& code) {
  size_t item = 0, start = 0;
  for (size_t i = 0; i <= code.size(); ++i) {
    if (i == code.size() || code[i] == ' ') {
      if (item++ == 2) return code.substr(start, i - start);
      start = i + 1;
    }
  }
  return {};
}

// One run in this process: `letters` letters, saved alone or combined.
void Work(const fs::path& model, const std::vector<Record>& records, size_t letters,
          const fs::path& dir, bool combine) {
  Ref<word::Application> app = word::NewApplication();
  Ref<word::Documents> documents = app->Documents();
  word::CombinedDocument combined;
  if (combine) combined.Begin((dir / "Letters.docx").string());
  for (size_t k = 0; k < letters; ++k) {
    const Record& record = records[k % records.size()];
    Ref<word::Document> doc = documents->Add(model.string(), false);
    Ref<word::Enumerator<word::MailMergeField>> fields = doc->MailMerge()->Fields()->NewEnum();
    Ref<word::MailMergeField> field;
    while (fields->Next(&field)) {
      auto it = record.find(FieldName(field->Code()->Text()));
      if (it == record.end()) continue;
      field->Select();
      app->Selection()->Range()->SetText(it->second);
    }
    if (combine) {
      combined.Add(doc);
    } else {
      doc->SaveAs((dir / ("Out" + std::to_string(k + 1) + ".doc")).string());
    }
    doc->Close();
  }
  if (combine) combined.Finish();
}

struct Figures {
  double ms = 0;
  long peak_kib = 0;
};

// A run in a child process: its wall time and peak resident memory.
Figures Child(const fs::path& model, const std::vector<Record>& records, size_t letters,
              const fs::path& dir, bool combine) {
  ResetFolder(dir);
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid < 0) Die("cannot fork");
  if (pid == 0) {
    try {
      Work(model, records, letters, dir, combine);
    } catch (...) {
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Die(std::string("a ") + (combine ? "combined" : "separate") + " run failed");
  }
  return {Ms(start, Clock::now()), usage.ru_maxrss};
}

}  // namespace

int main(int argc, char** argv) {
  namespace bench = corvane::bench;
  bench::SetProgramName("word_combine_bench");
  size_t letters = 10000;
  bench::Options o = bench::ParseOptions(
      argc, argv, [&](const std::string& a, const std::function<std::string()>& value) {
        if (a != "--letters") return false;
        letters = std::stoul(value());
        return true;
      });
  if (o.process_tuning) corvane::TuneProcessMemory();
  bench::CheckOptions(o, false, "gen/", "/tmp/corvane-combine-bench-XXXXXX");
  fs::path work = o.work;
  bench::Generated generated = bench::GenerateWorkloads(o);
  std::vector<Record> records = ReadTsv(generated.data / "w1/floor.tsv");
  fs::path model = work / "model" / "corvane.dotx";
  fs::create_directories(model.parent_path());
  fs::copy_file(generated.templates / "w1/corvane.dotx", model,
                fs::copy_options::overwrite_existing);

  std::vector<double> separate, combined, ratios;
  long separate_peak = 0, combined_peak = 0;
  for (int r = 0; r < o.repeat; ++r) {
    Figures s = Child(model, records, letters, work / "separate", false);
    Figures c = Child(model, records, letters, work / "combined", true);
    separate.push_back(s.ms);
    combined.push_back(c.ms);
    ratios.push_back(c.ms / s.ms);
    separate_peak = std::max(separate_peak, s.peak_kib);
    combined_peak = std::max(combined_peak, c.peak_kib);
  }
  double file_mib = fs::file_size(work / "combined" / "Letters.docx") / 1048576.0;
  Figures tenth = Child(model, records, letters / 10, work / "combined", true);
  double s = Median(separate), c = Median(combined);
  std::printf("w1 letters x %zu, median of %d\n", letters, o.repeat);
  std::printf("  separate  %9.1f ms  peak %6ld KiB\n", s, separate_peak);
  std::printf("  combined  %9.1f ms  peak %6ld KiB  (%.1f MiB file)\n", c, combined_peak, file_mib);
  std::printf("  ratio     %9.2f  (combined / separate, target at most 3)\n", Median(ratios));
  std::printf("  combined of %zu letters: peak %ld KiB (memory flat in letters: %ld -> %ld)\n",
              letters / 10, tenth.peak_kib, tenth.peak_kib, combined_peak);
  return 0;
}
