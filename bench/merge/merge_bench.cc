// The merge against the floor program on the invoice workloads: w2 (200 invoices
// of 20 lines) and w3 (one statement of 5,000 lines), with w3 also cut to 1,250
// and 2,500 lines to show how time grows with the lines of one record.
//
//   corvane_merge_bench [--shared DIR] [--floor PATH] [--repeat N] [--work DIR]
//                       [--merge-only NAME]
//
// DIR holds the workload generators (gen/) and the floor's source; PATH is the
// built floor. Both default to what the build found. --merge-only runs only the
// merge of one workload (w2, w3-1250, w3-2500, w3-5000), for a profiler. Times are wall times, the
// median of N runs each, merge and floor measured alternately in this process.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "corvane/merge_word_xml.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
  std::string shared = CORVANE_SHARED_BENCH_DIR;
  std::string floor = CORVANE_FLOOR_PROGRAM;
  std::string work;
  std::string merge_only;
  int repeat = 5;
};

[[noreturn]] void Die(const std::string& message) {
  std::cerr << "corvane_merge_bench: " << message << "\n";
  std::exit(1);
}

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void Run(const std::string& command) {
  int rc = std::system(command.c_str());
  if (rc != 0) Die("command failed: " + command);
}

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

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void ResetFolder(const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
}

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
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!events.empty()) Die(w.name + ": the merge reported " + events.front());
  for (size_t i = 1; i <= w.documents; ++i) {
    if (!fs::exists(dir / ("Out" + std::to_string(i) + ".doc"))) {
      Die(w.name + ": Out" + std::to_string(i) + ".doc was not written");
    }
  }
  return ms;
}

double TimeFloor(const Options& o, const Workload& w, const fs::path& dir) {
  ResetFolder(dir);
  std::string command = Quote(o.floor) + " " + Quote(w.floor_template.string()) + " " +
                        Quote(w.floor_tsv.string()) + " " + Quote(dir.string()) + " 2>/dev/null";
  auto start = Clock::now();
  Run(command);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Die("missing value for " + a);
      return argv[++i];
    };
    if (a == "--shared")
      o.shared = value();
    else if (a == "--floor")
      o.floor = value();
    else if (a == "--work")
      o.work = value();
    else if (a == "--merge-only")
      o.merge_only = value();
    else if (a == "--repeat")
      o.repeat = std::max(1, std::atoi(value().c_str()));
    else
      Die("unknown option " + a);
  }
  if (o.shared.empty() || !fs::exists(fs::path(o.shared) / "gen" / "gen_data.py")) {
    Die("no workload generators: pass --shared DIR (the folder holding gen/ and floor/)");
  }
  if (o.merge_only.empty() && (o.floor.empty() || !fs::exists(o.floor)))
    Die("no floor program: pass --floor PATH");
  if (o.work.empty()) {
    char pattern[] = "/tmp/corvane-merge-bench-XXXXXX";
    if (!mkdtemp(pattern)) Die("cannot make a work folder");
    o.work = pattern;
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  Options o = Parse(argc, argv);
  fs::path work = o.work;
  fs::path data = work / "data", templates = work / "templates";
  Run("python3 " + Quote(o.shared + "/gen/gen_data.py") + " " + Quote(data.string()) +
      " >/dev/null");
  Run("python3 " + Quote(o.shared + "/gen/gen_templates.py") + " " + Quote(templates.string()) +
      " >/dev/null");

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

  if (!o.merge_only.empty()) {
    for (const Workload& w : workloads) {
      if (w.key != o.merge_only) continue;
      for (int r = 0; r < o.repeat; ++r) {
        std::printf("%s: %.1f ms\n", w.name.c_str(), TimeMerge(w, work / "out-merge"));
      }
      return 0;
    }
    Die("no workload " + o.merge_only);
  }

  std::printf("%-22s %12s %12s %8s\n", "workload", "merge ms", "floor ms", "ratio");
  double w3_ms[3] = {0, 0, 0};
  for (size_t i = 0; i < workloads.size(); ++i) {
    const Workload& w = workloads[i];
    std::vector<double> merge, floor;
    for (int r = 0; r < o.repeat; ++r) {
      merge.push_back(TimeMerge(w, work / "out-merge"));
      floor.push_back(TimeFloor(o, w, work / "out-floor"));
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
