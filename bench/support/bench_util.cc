#include "bench/support/bench_util.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace corvane::bench {

namespace fs = std::filesystem;

namespace {
const char* program_name = "bench";
}  // namespace

void SetProgramName(const char* name) { program_name = name; }

void Die(const std::string& message) {
  std::cerr << program_name << ": " << message << "\n";
  std::exit(1);
}

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) Die("command failed: " + command);
}

double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void ResetFolder(const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
}

Options ParseOptions(int argc, char** argv, const ExtraOption& extra) {
  Options o;
  o.shared = CORVANE_SHARED_BENCH_DIR;
  o.floor = CORVANE_FLOOR_PROGRAM;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::function<std::string()> value = [&]() -> std::string {
      if (i + 1 >= argc) Die("missing value for " + a);
      return argv[++i];
    };
    if (a == "--shared")
      o.shared = value();
    else if (a == "--floor")
      o.floor = value();
    else if (a == "--work")
      o.work = value();
    else if (a == "--repeat")
      o.repeat = std::max(1, std::atoi(value().c_str()));
    else if (a == "--no-process-tuning")
      o.process_tuning = false;
    else if (!extra(a, value))
      Die("unknown option " + a);
  }
  return o;
}

void CheckOptions(Options& o, bool need_floor, const char* shared_holds, const char* work_pattern) {
  if (o.shared.empty() || !fs::exists(fs::path(o.shared) / "gen" / "gen_data.py")) {
    Die(std::string("no workload generators: pass --shared DIR (the folder holding ") +
        shared_holds + ")");
  }
  if (need_floor && (o.floor.empty() || !fs::exists(o.floor))) {
    Die("no floor program: pass --floor PATH");
  }
  if (o.work.empty()) {
    std::string pattern = work_pattern;
    if (!mkdtemp(pattern.data())) Die("cannot make a work folder");
    o.work = pattern;
  }
}

Generated GenerateWorkloads(const Options& o) {
  fs::path work = o.work;
  Generated g{work / "data", work / "templates"};
  Run("python3 " + Quote(o.shared + "/gen/gen_data.py") + " " + Quote(g.data.string()) +
      " >/dev/null");
  Run("python3 " + Quote(o.shared + "/gen/gen_templates.py") + " " + Quote(g.templates.string()) +
      " >/dev/null");
  return g;
}

double TimeFloor(const Options& o, const fs::path& floor_template, const fs::path& tsv,
                 const fs::path& dir) {
  ResetFolder(dir);
  std::string command = Quote(o.floor) + " " + Quote(floor_template.string()) + " " +
                        Quote(tsv.string()) + " " + Quote(dir.string()) + " 2>/dev/null";
  auto start = Clock::now();
  Run(command);
  return Ms(start, Clock::now());
}

}  // namespace corvane::bench
