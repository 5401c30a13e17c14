// What the benchmarks that race the floor program share: their common options,
// generating the workloads, running the floor, and timing. Meant for programs
// run by hand: every failure prints "<program>: <message>" and exits with 1.
#ifndef CORVANE_BENCH_SUPPORT_BENCH_UTIL_H_
#define CORVANE_BENCH_SUPPORT_BENCH_UTIL_H_

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace corvane::bench {

using Clock = std::chrono::steady_clock;

// The name failures are reported under; set it first thing in main.
void SetProgramName(const char* name);

// Prints "<program>: message" to stderr and exits with 1.
[[noreturn]] void Die(const std::string& message);

// `s` as one single-quoted shell word.
std::string Quote(const std::string& s);

// Runs `command` through the shell; dies unless it exits with 0.
void Run(const std::string& command);

double Ms(Clock::time_point from, Clock::time_point to);

// The upper median for an even count. `v` must not be empty.
double Median(std::vector<double> v);

// Leaves `dir` existing and empty.
void ResetFolder(const std::filesystem::path& dir);

// The options every such benchmark takes: --shared DIR, --floor PATH, --repeat N,
// --work DIR, --no-process-tuning. The first two default to what the build found.
// The benchmarks tune the process's malloc as the corvane command does
// (platform/process_tuning.h); --no-process-tuning leaves it as a program that
// only loads the library has it.
struct Options {
  std::string shared;
  std::string floor;
  std::string work;
  int repeat = 5;
  bool process_tuning = true;
};

// Offered each argument that is not a common option; `value` takes the next
// argument (dying when there is none). Returns false for an unknown option.
using ExtraOption =
    std::function<bool(const std::string& option, const std::function<std::string()>& value)>;

// Reads the arguments; dies on an unknown option or a missing value.
Options ParseOptions(int argc, char** argv, const ExtraOption& extra);

// Dies unless --shared holds gen/ (the message names `shared_holds` as what the
// folder should hold) and, with `need_floor`, unless the floor program exists.
// Without --work, makes a fresh folder from the mkdtemp `work_pattern`.
void CheckOptions(Options& o, bool need_floor, const char* shared_holds, const char* work_pattern);

struct Generated {
  std::filesystem::path data;       // <work>/data/wN/: corvane.xml, floor.tsv, ...
  std::filesystem::path templates;  // <work>/templates/wN/: corvane.dotx, the floor's template
};

// Runs the data and template generators of --shared into the work folder.
Generated GenerateWorkloads(const Options& o);

// One run of the floor program from `floor_template` and `tsv` into `dir` (emptied
// first); its wall time in milliseconds, the process start included.
double TimeFloor(const Options& o, const std::filesystem::path& floor_template,
                 const std::filesystem::path& tsv, const std::filesystem::path& dir);

}  // namespace corvane::bench

#endif  // CORVANE_BENCH_SUPPORT_BENCH_UTIL_H_
