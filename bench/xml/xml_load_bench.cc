// Load time and peak memory of the XML DOM's load against pugixml parsing the same
// file alone. Each measurement runs in a fresh child process so that peaks do not mix.
//
//   xml_load_bench [--mb N] [--runs N] [FILE]
//
// FILE (default /tmp/corvane-bench/xml-<N>mb.xml) is generated when it does not
// exist: N megabytes (default 100) of customer records with attributes and nested
// elements, pretty-printed.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "platform/xml/xml_dom.h"
#include "platform/xml/xml_nodes.h"

namespace {

// Deterministic: the same size gives the same bytes.
class Random {
 public:
  uint32_t Next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state_ >> 33);
  }
  template <size_t N>
  const char* Pick(const char* const (&items)[N]) {
    return items[Next() % N];
  }

 private:
  uint64_t state_ = 42;
};

void Generate(const std::string& path, uint64_t bytes) {
  const char* const first[] = {"Jean", "Marie", "Lukas", "Sofia", "Ahmed", "Chen", "Olga", "Pedro"};
  const char* const last[] = {"Dupont", "Schmidt", "Rossi", "Garcia", "Nowak", "Li", "Jensen"};
  const char* const streets[] = {"12 rue des Lilas", "Hauptstrasse 5", "Via Roma 221",
                                 "Calle Mayor 3",    "ul. Dluga 17",   "4 Harbour Road"};
  const char* const cities[] = {"Lyon", "Berlin", "Milano", "Madrid", "Gdansk", "Aarhus"};
  const char* const products[] = {"Recycled paper, A4, 500 sheets", "Ink cartridge, black",
                                  "Stapler & 1000 staples",         "Desk lamp, LED, warm white",
                                  "Notebook, squared, 96 pages",    "Ballpoint pens (box of 50)"};
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* out = fopen(path.c_str(), "wb");
  if (!out) {
    perror(path.c_str());
    exit(1);
  }
  Random random;
  fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Customers generated=\"2024-06-01\">\n", out);
  for (uint64_t id = 1; static_cast<uint64_t>(ftell(out)) < bytes; ++id) {
    const char* given = random.Pick(first);
    const char* family = random.Pick(last);
    fprintf(out,
            "  <Customer id=\"C%07llu\" since=\"20%02u-%02u-%02u\" status=\"active\">\n"
            "    <Name>%s %s</Name>\n"
            "    <Email>%s.%s%llu@example.com</Email>\n"
            "    <Address type=\"billing\">\n"
            "      <Street>%s</Street>\n"
            "      <City>%s</City>\n"
            "      <Zip>%05u</Zip>\n"
            "    </Address>\n"
            "    <Orders>\n",
            static_cast<unsigned long long>(id), 10 + random.Next() % 14, 1 + random.Next() % 12,
            1 + random.Next() % 28, family, given, given, family,
            static_cast<unsigned long long>(id), random.Pick(streets), random.Pick(cities),
            random.Next() % 100000);
    for (uint32_t order = 0, orders = 1 + random.Next() % 3; order < orders; ++order) {
      fprintf(out, "      <Order ref=\"O%07llu-%u\" date=\"2024-%02u-%02u\">\n",
              static_cast<unsigned long long>(id), order, 1 + random.Next() % 12,
              1 + random.Next() % 28);
      for (uint32_t line = 0, lines = 1 + random.Next() % 4; line < lines; ++line) {
        std::string product = random.Pick(products);
        size_t amp = product.find('&');
        if (amp != std::string::npos) product.replace(amp, 1, "&amp;");
        fprintf(out,
                "        <Line sku=\"SKU-%04u\" qty=\"%u\"><Desc>%s</Desc>"
                "<Price currency=\"EUR\">%u.%02u</Price></Line>\n",
                random.Next() % 10000, 1 + random.Next() % 20, product.c_str(),
                1 + random.Next() % 200, random.Next() % 100);
      }
      fputs("      </Order>\n", out);
    }
    fputs("    </Orders>\n  </Customer>\n", out);
  }
  fputs("</Customers>\n", out);
  fclose(out);
}

// One measurement, in the child: prints the load time in nanoseconds.
int Measure(const std::string& what, const std::string& path) {
  auto start = std::chrono::steady_clock::now();
  bool ok = true;
  if (what == "corvane") {
    corvane::Ref<corvane::xml::Document> doc = corvane::xml::NewDocument();
    ok = doc->load(path) && !doc->documentElement().IsNothing();
    if (!ok) fprintf(stderr, "%s\n", doc->parseError().reason.c_str());
    std::chrono::nanoseconds took = std::chrono::steady_clock::now() - start;
    printf("%lld\n", static_cast<long long>(took.count()));
    fflush(stdout);
    _exit(ok ? 0 : 1);  // the tree stays: its teardown is not part of the load
  }
  if (what == "pugixml" || what == "pugixml-same-options") {
    unsigned options =
        what == "pugixml" ? pugi::parse_default : corvane::xml::internal::kParseOptions;
    auto* doc = new pugi::xml_document;
    pugi::xml_parse_result result = doc->load_file(path.c_str(), options);
    ok = result && doc->document_element();
    if (!ok) fprintf(stderr, "%s\n", result.description());
  }
  std::chrono::nanoseconds took = std::chrono::steady_clock::now() - start;
  printf("%lld\n", static_cast<long long>(took.count()));
  fflush(stdout);
  _exit(ok ? 0 : 1);
}

struct Sample {
  double seconds;      // wall time of the load, as the child measured it
  double cpu_seconds;  // user + system time of the whole child
  long peak_kb;
};

double Seconds(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

Sample RunChild(const char* self, const std::string& what, const std::string& path) {
  int out[2];
  if (pipe(out) != 0) exit(1);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl(self, self, "--measure", what.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  char text[64] = {};
  ssize_t n = read(out[0], text, sizeof text - 1);
  close(out[0]);
  int status = 0;
  struct rusage usage = {};
  wait4(pid, &status, 0, &usage);
  if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "measurement '%s' failed\n", what.c_str());
    exit(1);
  }
  return {atoll(text) / 1e9, Seconds(usage.ru_utime) + Seconds(usage.ru_stime), usage.ru_maxrss};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "--measure") == 0) return Measure(argv[2], argv[3]);

  uint64_t mb = 100;
  int runs = 3;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--mb") == 0 && i + 1 < argc) {
      mb = strtoull(argv[++i], nullptr, 10);
    } else if (strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, atoi(argv[++i]));
    } else {
      path = argv[i];
    }
  }
  if (path.empty()) path = "/tmp/corvane-bench/xml-" + std::to_string(mb) + "mb.xml";
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    printf("generating %s (%llu MB)\n", path.c_str(), static_cast<unsigned long long>(mb));
    Generate(path, mb << 20);
    stat(path.c_str(), &st);
  }
  double file_mb = st.st_size / 1048576.0;
  printf("file %s: %.1f MB, median of %d runs, each in its own process\n\n", path.c_str(), file_mb,
         runs);

  const char* self = "/proc/self/exe";
  long base_kb = RunChild(self, "nothing", path).peak_kb;
  // CPU time is shown beside wall time: on a busy machine it is the steadier figure.
  printf("%-22s %8s %8s %8s %8s %12s %8s\n", "load", "wall s", "vs pugi", "CPU s", "vs pugi",
         "peak RSS MB", "x file");
  double pugi_seconds = 0;
  double pugi_cpu = 0;
  for (const char* what : {"pugixml", "pugixml-same-options", "corvane"}) {
    std::vector<Sample> samples;
    for (int i = 0; i < runs; ++i) samples.push_back(RunChild(self, what, path));
    std::sort(samples.begin(), samples.end(),
              [](const Sample& a, const Sample& b) { return a.seconds < b.seconds; });
    double seconds = samples[samples.size() / 2].seconds;
    std::sort(samples.begin(), samples.end(),
              [](const Sample& a, const Sample& b) { return a.cpu_seconds < b.cpu_seconds; });
    double cpu = samples[samples.size() / 2].cpu_seconds;
    long peak_kb = 0;
    for (const Sample& s : samples) peak_kb = std::max(peak_kb, s.peak_kb);
    if (pugi_seconds == 0) pugi_seconds = seconds, pugi_cpu = cpu;
    printf("%-22s %8.3f %7.2fx %8.3f %7.2fx %12.1f %7.2fx\n", what, seconds, seconds / pugi_seconds,
           cpu, cpu / pugi_cpu, peak_kb / 1024.0, peak_kb / 1024.0 / file_mb);
  }
  printf("\npeak RSS of a process that loads nothing: %.1f MB\n", base_kb / 1024.0);
  return 0;
}
