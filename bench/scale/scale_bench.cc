// How the merge scales with the number of records: w1's letter merged from 1,000,
// 10,000 and 30,000 records, saving automatically, each run in a fresh child process.
// Reports the time per document (wall time of the merge, and the child's processor
// time, which a busy machine disturbs less) and the peak memory of each size beside
// the peak of a process that only loads the same data, so that what the merge adds on
// top of the loaded data shows as one figure per size (flat when nothing grows per
// record).
//
//   corvane_scale_bench [--shared DIR] [--work DIR] [--repeat N] [--sizes N,N,...]
//                       [--comments] [--no-process-tuning]
//
// DIR holds the workload generators (gen/); it defaults to what the build found. The
// data of a size is w1's 1,000 letters repeated, with their references numbered on,
// so every size has the same records' content. --comments puts a comment before each
// letter, so that every letter starts a run of its own and the first-node walk reaches
// all of them. Times are wall times of the merge call alone (the data load included),
// median of N runs (default 3). Both kinds of child tune malloc as the corvane command
// does, unless --no-process-tuning. The documents go to a folder under the work folder
// and are deleted after each run; a work folder the bench made itself goes at the end.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/bench_util.h"
#include "corvane/merge_word_xml.h"
#include "platform/automation/ref.h"
#include "platform/process_tuning.h"
#include "platform/xml/xml_dom.h"

extern char** environ;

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

// w1's data with its records repeated up to `records`. Each copy keeps its letter's
// content; the reference (the one value unique to a letter) gets the copy's number
// appended, so no two letters are alike. With `comments`, a comment precedes each.
std::string ScaleRecords(const std::string& xml, size_t records, bool comments) {
  const std::string open = "<Letter>", close = "</Letter>";
  std::vector<std::string> letters;
  size_t after_first = 0, last_end = 0;
  for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, last_end)) {
    last_end = xml.find(close, at);
    if (last_end == std::string::npos) Die("w1's data has an unclosed <Letter>");
    last_end += close.size();
    if (letters.empty()) after_first = last_end;
    letters.push_back(xml.substr(at, last_end - at));
  }
  if (letters.size() < 2) Die("w1's data has fewer than two letters");
  const size_t first = xml.find(open);
  // What stands between two letters (a line break and the indentation).
  const std::string between = xml.substr(after_first, xml.find(open, after_first) - after_first);
  std::string out = xml.substr(0, first);
  for (size_t i = 0; i < records; ++i) {
    std::string letter = letters[i % letters.size()];
    if (size_t copy = i / letters.size(); copy > 0) {
      size_t ref = letter.find("</Reference>");
      if (ref != std::string::npos) letter.insert(ref, "/" + std::to_string(copy));
    }
    if (i > 0) out += between;
    if (comments) out += "<!-- letter " + std::to_string(i + 1) + " -->" + between;
    out += letter;
  }
  return out + xml.substr(last_end);
}

// Child process, "--merge DATA MODEL RECORDS TUNE": merges and prints the merge's time in
// milliseconds. The documents land beside MODEL.
int MergeChild(const std::string& data, const std::string& model, size_t records) {
  corvane::MergeWordXML merge;
  std::vector<std::string> events;
  merge.SubscribeExecutionError([&](const std::string& e) { events.push_back(e); });
  merge.saveAuto(true);
  merge.OutputFileName("Out");
  auto start = Clock::now();
  merge.ExecuteMergeXML(data, model);
  double ms = Ms(start, Clock::now());
  if (!events.empty()) Die("the merge reported " + events.front());
  fs::path dir = fs::path(model).parent_path();
  for (size_t i : {size_t{1}, records}) {
    if (!fs::exists(dir / ("Out" + std::to_string(i) + ".doc"))) {
      Die("Out" + std::to_string(i) + ".doc was not written");
    }
  }
  if (fs::exists(dir / ("Out" + std::to_string(records + 1) + ".doc"))) {
    Die("more documents than records");
  }
  std::printf("%.3f\n", ms);
  return 0;
}

// Child process, "--load DATA TUNE": loads the data through the DOM and keeps it, as the
// merge does; prints the load's time in milliseconds.
int LoadChild(const std::string& data) {
  corvane::Ref<corvane::xml::Document> doc = corvane::xml::NewDocument();
  auto start = Clock::now();
  if (!doc->load(data)) Die("cannot load " + data + ": " + doc->parseError().reason);
  double ms = Ms(start, Clock::now());
  if (doc->documentElement().IsNothing()) Die("no root in " + data);
  std::printf("%.3f\n", ms);
  return 0;
}

struct Measured {
  double ms = 0;      // as the child printed it
  double cpu_ms = 0;  // the child's user and system time, its start included
  double peak_mib = 0;
};

double Ms(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; }

// Runs this program again with `args`; its printed time and its peak resident size.
Measured Measure(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"/proc/self/exe"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) Die("cannot make a pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  pid_t pid = 0;
  if (posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ) != 0) {
    Die("cannot start a measurement");
  }
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty()) {
    Die("measurement " + args.front() + " failed");
  }
  return {std::atof(text.c_str()), Ms(usage.ru_utime) + Ms(usage.ru_stime),
          usage.ru_maxrss / 1024.0};
}

std::vector<size_t> ParseSizes(const std::string& list) {
  std::vector<size_t> sizes;
  std::istringstream in(list);
  for (std::string item; std::getline(in, item, ',');) {
    long n = std::atol(item.c_str());
    // The run numbers its documents with a 16-bit counter.
    if (n < 1 || n > 32767) Die("a size must lie in 1..32767: " + item);
    sizes.push_back(static_cast<size_t>(n));
  }
  if (sizes.empty()) Die("no sizes");
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  namespace bench = corvane::bench;
  bench::SetProgramName("corvane_scale_bench");
  // The children: "--merge DATA MODEL RECORDS TUNE" and "--load DATA TUNE".
  if (argc >= 3 && (std::string(argv[1]) == "--merge" || std::string(argv[1]) == "--load")) {
    if (std::string(argv[argc - 1]) == "tune") corvane::TuneProcessMemory();
    if (argc == 6) return MergeChild(argv[2], argv[3], std::strtoul(argv[4], nullptr, 10));
    if (argc == 4) return LoadChild(argv[2]);
    Die("bad arguments for a measurement");
  }

  std::string sizes_option = "1000,10000,30000";
  bool comments = false;
  bool repeat_given = false;
  for (int i = 1; i < argc; ++i) repeat_given |= std::string(argv[i]) == "--repeat";
  bench::Options o = bench::ParseOptions(
      argc, argv, [&](const std::string& a, const std::function<std::string()>& value) {
        if (a == "--comments") {
          comments = true;
          return true;
        }
        if (a != "--sizes") return false;
        sizes_option = value();
        return true;
      });
  if (!repeat_given) o.repeat = 3;
  std::vector<size_t> sizes = ParseSizes(sizes_option);
  const bool made_work = o.work.empty();
  bench::CheckOptions(o, false, "gen/", "/tmp/corvane-scale-bench-XXXXXX");
  fs::path work = o.work;
  bench::Generated generated = bench::GenerateWorkloads(o);
  const std::string w1 = ReadFile(generated.data / "w1/corvane.xml");

  std::printf("w1's letter by number of records%s, saving automatically; median of %d, %ld cores\n",
              comments ? ", a comment before each" : "", o.repeat, sysconf(_SC_NPROCESSORS_ONLN));
  std::printf("%8s %9s %9s %9s %11s %9s %9s %9s %11s\n", "records", "data MiB", "ms/doc",
              "vs first", "cpu ms/doc", "vs first", "peak MiB", "load MiB", "peak - load");
  double first_per_doc = 0, first_cpu_per_doc = 0;
  for (size_t records : sizes) {
    fs::path data = work / ("letters-" + std::to_string(records) + ".xml");
    WriteFile(data, ScaleRecords(w1, records, comments));
    fs::path out = work / "out";
    fs::path model = out / "corvane.dotx";
    std::vector<double> per_doc, cpu_per_doc, peak, load;
    for (int r = 0; r < o.repeat; ++r) {
      ResetFolder(out);
      fs::copy_file(generated.templates / "w1/corvane.dotx", model);
      const std::string tune = o.process_tuning ? "tune" : "no-tune";
      Measured m =
          Measure({"--merge", data.string(), model.string(), std::to_string(records), tune});
      per_doc.push_back(m.ms / static_cast<double>(records));
      cpu_per_doc.push_back(m.cpu_ms / static_cast<double>(records));
      peak.push_back(m.peak_mib);
      load.push_back(Measure({"--load", data.string(), tune}).peak_mib);
    }
    fs::remove_all(out);
    double t = Median(per_doc), c = Median(cpu_per_doc), p = Median(peak), l = Median(load);
    if (first_per_doc == 0) first_per_doc = t;
    if (first_cpu_per_doc == 0) first_cpu_per_doc = c;
    std::printf("%8zu %9.1f %9.3f %8.2fx %11.3f %8.2fx %9.1f %9.1f %11.1f\n", records,
                static_cast<double>(fs::file_size(data)) / (1024.0 * 1024.0), t, t / first_per_doc,
                c, c / first_cpu_per_doc, p, l, p - l);
    std::fflush(stdout);
    fs::remove(data);
  }
  if (made_work) fs::remove_all(work);
  return 0;
}
