// The merge against the floor program on the invoice workloads: w2 (200 invoices
// of 20 lines) and w3 (one statement of 5,000 lines), with w3 also cut to 1,250
// and 2,500 lines to show how time grows with the lines of one record.
//
//   corvane_merge_bench [--shared DIR] [--floor PATH] [--repeat N] [--work DIR]
//                       [--merge-only NAME] [--no-process-tuning]
//
// DIR holds the workload generators (gen/) and the floor's source; PATH is the
// built floor. Both default to what the build found. --merge-only runs only the
// merge of one workload (w2, w3-1250, w3-2500, w3-5000), for a profiler. Times are wall times, the
// median of N runs each, merge and floor measured alternately in this process.
// The process's malloc is tuned as the corvane command tunes it, unless
// --no-process-tuning.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/bench_util.h"
#include "corvane/merge_word_xml.h"
#include "platform/process_tuning.h"

namespace {

namespace fs = std::filesystem;
using corvane::bench::Clock;
using corvane::bench::Die;
using corvane::bench::Median;
using corvane::bench::Ms;
using corvane::bench::ResetFolder;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Die("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) Die("cannot write " + path.string());
}

// Keeps the first `lines` lines that start with `prefix` (after indentation),
// drops the others, keeps every other line. The generators write one <Line>
// element, and one floor "L" row, per line of text.
std::string KeepLines(const std::string& text, const std::string& prefix, size_t lines) {
  std::string out;
  size_t kept = 0;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    size_t first = line.find_first_not_of(' ');
    bool is_line = first != std::string::npos && line.compare(first, prefix.size(), prefix) == 0;
    if (is_line && kept++ >= lines) continue;
    out += line;
    out += '\n';
  }
  return out;
}

struct Workload {
  std::string key;
  std::string name;
  fs::path data;       // corvane.xml
  fs::path model;      // corvane.dotx
  fs::path floor_tsv;  // floor.tsv
  fs::path floor_template;
  size_t documents;
};

double TimeMerge(const Workload& w, const fs::path& dir) {
  ResetFolder(dir);
  fs::path model = dir / "corvane.dotx";
  fs::copy_file(w.model, model);
  corvane::MergeWordXML merge;
  std::vector<std::string> events;
  merge.SubscribeExecutionError([&](const std::string& e) { events.push_back(e); });
  merge.saveAuto(true);
  merge.OutputFileName("Out");
  auto start = Clock::now();
  merge.ExecuteMergeXML(w.data.string(), model.string());
  double ms = Ms(start, Clock::now());
  if (!events.empty()) Die(w.name + ": the merge reported " + events.front());
  for (size_t i = 1; i <= w.documents; ++i) {
    if (!fs::exists(dir / ("Out" + std::to_string(i) + ".doc"))) {
      Die(w.name + ": Out" + std::to_string(i) + ".doc was not written");
    }
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  namespace bench = corvane::bench;
  bench::SetProgramName("corvane_merge_bench");
  std::string merge_only;
  bench::Options o = bench::ParseOptions(
      argc, argv, [&](const std::string& a, const std::function<std::string()>& value) {
        if (a != "--merge-only") return false;
        merge_only = value();
        return true;
      });
  if (o.process_tuning) corvane::TuneProcessMemory();
  bench::CheckOptions(o, merge_only.empty(), "gen/ and floor/", "/tmp/corvane-merge-bench-XXXXXX");
  fs::path work = o.work;
  bench::Generated generated = bench::GenerateWorkloads(o);
  const fs::path &data = generated.data, &templates = generated.templates;

  std::vector<Workload> workloads;
  workloads.push_back({"w2", "w2 (200 x 20 lines)", data / "w2/corvane.xml",
                       templates / "w2/corvane.dotx", data / "w2/floor.tsv",
                       templates / "w2/docxtemplater.docx", 200});
  for (size_t lines : {1250, 2500, 5000}) {
    fs::path dir = work / ("w3-" + std::to_string(lines));
    fs::create_directories(dir);
    WriteFile(dir / "corvane.xml", KeepLines(ReadFile(data / "w3/corvane.xml"), "<Line>", lines));
    WriteFile(dir / "floor.tsv", KeepLines(ReadFile(data / "w3/floor.tsv"), "L\t", lines));
    workloads.push_back({"w3-" + std::to_string(lines), "w3 (" + std::to_string(lines) + " lines)",
                         dir / "corvane.xml", templates / "w3/corvane.dotx", dir / "floor.tsv",
                         templates / "w3/docxtemplater.docx", 1});
  }

  if (!merge_only.empty()) {
    for (const Workload& w : workloads) {
      if (w.key != merge_only) continue;
      for (int r = 0; r < o.repeat; ++r) {
        std::printf("%s: %.1f ms\n", w.name.c_str(), TimeMerge(w, work / "out-merge"));
      }
      return 0;
    }
    Die("no workload " + merge_only);
  }

  std::printf("%-22s %12s %12s %8s\n", "workload", "merge ms", "floor ms", "ratio");
  double w3_ms[3] = {0, 0, 0};
  for (size_t i = 0; i < workloads.size(); ++i) {
    const Workload& w = workloads[i];
    std::vector<double> merge, floor;
    for (int r = 0; r < o.repeat; ++r) {
      merge.push_back(TimeMerge(w, work / "out-merge"));
      floor.push_back(bench::TimeFloor(o, w.floor_template, w.floor_tsv, work / "out-floor"));
    }
    double m = Median(merge), f = Median(floor);
    if (i >= 1) w3_ms[i - 1] = m;
    std::printf("%-22s %12.1f %12.1f %8.2f\n", w.name.c_str(), m, f, m / f);
  }
  std::printf("w3 growth: 2,500/1,250 lines %.2fx, 5,000/2,500 lines %.2fx (linear: 2.00x)\n",
              w3_ms[1] / w3_ms[0], w3_ms[2] / w3_ms[1]);
  fs::remove_all(work / "out-merge");
  fs::remove_all(work / "out-floor");
  return 0;
}
