// The document engine against the floor program on the w1 letters workload:
// 1,000 documents, each made from the letter template (Documents.Add), every
// merge field replaced by its record's value (Code, Select, Selection.Range.Text),
// saved (SaveAs) and closed.
//
//   word_w1_bench [--shared DIR] [--floor PATH] [--repeat N] [--work DIR]
//                 [--engine-only] [--no-process-tuning]
//
// DIR holds the workload generators (gen/); PATH is the built floor program.
// Both default to what the build found. Times are wall times, the median of N
// runs each, engine and floor measured alternately in this process. After the
// comparison one more engine run is timed call by call, and the package layer
// alone (the template's main part saved 1,000 times) shows the share below the
// story layer. --engine-only runs the engine workload N times and nothing else,
// for a profiler. --no-process-tuning runs without the command's malloc settings,
// as a program that only loads the library does.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/bench_util.h"
#include "platform/process_tuning.h"
#include "platform/word/package.h"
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

// The records of floor.tsv: the values of each letter by field name, the same
// values the floor program substitutes.
std::vector<std::map<std::string, std::string>> ReadRecords(const fs::path& tsv) {
  std::ifstream in(tsv, std::ios::binary);
  if (!in) Die("cannot read " + tsv.string());
  std::vector<std::string> header;
  std::vector<std::map<std::string, std::string>> records;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cols;
    std::istringstream s(line);
    for (std::string col; std::getline(s, col, '\t');) cols.push_back(col);
    if (line.size() && line.back() == '\t') cols.push_back("");
    if (cols.empty()) continue;
    if (cols[0] == "H") header.assign(cols.begin() + 1, cols.end());
    if (cols[0] != "R") continue;
    std::map<std::string, std::string> record;
    for (size_t i = 0; i + 1 < cols.size() && i < header.size(); ++i)
      record[header[i]] = cols[i + 1];
    records.push_back(std::move(record));
  }
  if (records.empty()) Die("no records in " + tsv.string());
  return records;
}

// The field's name: the third item of its code split at every blank, as the
// merge reads it (" MERGEFIELD Title <Letters/Letter> ").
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

struct Breakdown {
  double add = 0, fields = 0, save = 0, close = 0;
};

// One run of the workload; with `b`, each call is timed.
double TimeEngine(const fs::path& model,
                  const std::vector<std::map<std::string, std::string>>& records,
                  const fs::path& dir, Breakdown* b) {
  ResetFolder(dir);
  auto start = Clock::now();
  Ref<word::Application> app = word::NewApplication();
  Ref<word::Documents> documents = app->Documents();
  for (size_t k = 0; k < records.size(); ++k) {
    auto t0 = Clock::now();
    Ref<word::Document> doc = documents->Add(model.string(), false);
    auto t1 = Clock::now();
    Ref<word::Enumerator<word::MailMergeField>> fields = doc->MailMerge()->Fields()->NewEnum();
    Ref<word::MailMergeField> field;
    int filled = 0;
    while (fields->Next(&field)) {
      auto it = records[k].find(FieldName(field->Code()->Text()));
      if (it == records[k].end()) continue;
      field->Select();
      app->Selection()->Range()->SetText(it->second);
      ++filled;
    }
    if (filled == 0) Die("no field of the template was filled");
    auto t2 = Clock::now();
    doc->SaveAs((dir / ("Out" + std::to_string(k + 1) + ".doc")).string());
    auto t3 = Clock::now();
    doc->Close();
    auto t4 = Clock::now();
    if (b) {
      b->add += Ms(t0, t1);
      b->fields += Ms(t1, t2);
      b->save += Ms(t2, t3);
      b->close += Ms(t3, t4);
    }
  }
  app->Quit();
  return Ms(start, Clock::now());
}

// The package layer alone: the template's main part saved as each document.
double TimePackage(const fs::path& model, size_t documents, const fs::path& dir) {
  ResetFolder(dir);
  auto start = Clock::now();
  auto package = word::TemplatePackage::Open(model.string());
  word::PackageWriter writer;
  std::ostringstream xml;
  package->main_document().save(xml, "", pugi::format_raw | pugi::format_no_declaration);
  std::string main_xml = xml.str();
  for (size_t k = 0; k < documents; ++k) {
    package->SaveDocument(main_xml, (dir / ("Out" + std::to_string(k + 1) + ".doc")).string(),
                          writer);
  }
  return Ms(start, Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
  namespace bench = corvane::bench;
  bench::SetProgramName("word_w1_bench");
  bool engine_only = false;
  bench::Options o = bench::ParseOptions(
      argc, argv, [&](const std::string& a, const std::function<std::string()>&) {
        if (a != "--engine-only") return false;
        engine_only = true;
        return true;
      });
  if (o.process_tuning) corvane::TuneProcessMemory();
  bench::CheckOptions(o, !engine_only, "gen/", "/tmp/corvane-w1-bench-XXXXXX");
  fs::path work = o.work;
  bench::Generated generated = bench::GenerateWorkloads(o);
  const fs::path &data = generated.data, &templates = generated.templates;
  auto records = ReadRecords(data / "w1/floor.tsv");
  // As a user runs it: the template in a folder of its own.
  fs::path model = work / "model" / "corvane.dotx";
  fs::create_directories(model.parent_path());
  fs::copy_file(templates / "w1/corvane.dotx", model, fs::copy_options::overwrite_existing);

  if (engine_only) {
    for (int r = 0; r < o.repeat; ++r) {
      std::printf("engine: %.1f ms\n", TimeEngine(model, records, work / "out-engine", nullptr));
    }
    return 0;
  }

  std::vector<double> engine, floor;
  TimeEngine(model, records, work / "out-engine", nullptr);  // warm the page cache
  for (int r = 0; r < o.repeat; ++r) {
    engine.push_back(TimeEngine(model, records, work / "out-engine", nullptr));
    floor.push_back(bench::TimeFloor(o, templates / "w1/docxtemplater.docx", data / "w1/floor.tsv",
                                     work / "out-floor"));
  }
  double e = Median(engine), f = Median(floor);
  std::printf("w1 letters, %zu documents, median of %d\n", records.size(), o.repeat);
  std::printf("  engine  %8.1f ms  (%.0f documents/s)\n", e, records.size() * 1000.0 / e);
  std::printf("  floor   %8.1f ms  (%.0f documents/s)\n", f, records.size() * 1000.0 / f);
  std::printf("  ratio   %8.2f  (engine / floor)\n", e / f);

  Breakdown b;
  double total = TimeEngine(model, records, work / "out-engine", &b);
  std::printf("one engine run by call: %.1f ms\n", total);
  std::printf(
      "  Documents.Add %8.1f ms\n  fields        %8.1f ms\n  SaveAs        %8.1f ms\n"
      "  Close         %8.1f ms\n",
      b.add, b.fields, b.save, b.close);
  std::printf("package layer alone (main part saved %zu times): %.1f ms\n", records.size(),
              TimePackage(model, records.size(), work / "out-package"));
  return 0;
}
