// Converts saved documents to PDF with the parallel converter, as the command
// will while it merges: bench/pdf/run times it beside one LibreOffice call.
//
//   corvane_pdf_driver [--jobs N] [--batch N] DOCUMENT...
//   corvane_pdf_driver --combine OUT TEMPLATE DOCUMENT...
//
// --jobs 0 (the default) runs one LibreOffice process per processor. Prints a
// progress line on stderr now and then and, on stdout, "converted=N failed=N
// seconds=S processes=P". Exit status 0 when every document got its PDF, 1 when
// one did not, 2 for a usage error. --combine instead writes OUT, the combined
// document of the documents (each made from TEMPLATE, in the order given), and
// prints "combined=N seconds=S".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "authoring/pdf_convert.h"
#include "platform/automation/error.h"
#include "platform/word/combined_document.h"
#include "platform/word/package.h"
#include "platform/word/zip_reader.h"

namespace {

// The combined document of saved documents, from their main parts.
int Combine(const std::string& out, const std::string& dotx,
            const std::vector<std::string>& documents) {
  namespace word = corvane::word;
  auto start = std::chrono::steady_clock::now();
  try {
    std::shared_ptr<const word::TemplatePackage> package = word::TemplatePackage::Open(dotx);
    word::CombinedDocument combined;
    combined.Begin(out);
    for (const std::string& path : documents) {
      std::FILE* f = std::fopen(path.c_str(), "rb");
      if (!f) throw corvane::Error(53, "cannot read " + path);
      std::string bytes;
      char block[65536];
      for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) bytes.append(block, n);
      std::fclose(f);
      std::string main;
      for (const word::zip::Entry& e : word::zip::ReadEntries(bytes, path)) {
        if (e.name == package->main_part_name()) main = word::zip::Inflate(e, path);
      }
      combined.AddMainPart(package, main);
    }
    combined.Finish();
  } catch (const corvane::Error& e) {
    std::fprintf(stderr, "combine: %s\n", e.description().c_str());
    return 1;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("combined=%zu seconds=%.2f\n", documents.size(), seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using corvane::authoring::PdfConversion;
  using corvane::authoring::PdfConverter;
  using corvane::authoring::PdfConverterOptions;
  using corvane::authoring::PdfProgress;
  PdfConverterOptions options;
  std::vector<std::string> documents;
  if (argc >= 4 && !std::strcmp(argv[1], "--combine")) {
    return Combine(argv[2], argv[3], std::vector<std::string>(argv + 4, argv + argc));
  }
  for (int i = 1; i < argc; ++i) {
    if ((!std::strcmp(argv[i], "--jobs") || !std::strcmp(argv[i], "--batch")) && i + 1 < argc) {
      int value = std::atoi(argv[i + 1]);
      if (!std::strcmp(argv[i], "--jobs")) {
        options.processes = value;
      } else {
        options.max_batch = static_cast<size_t>(value);
      }
      ++i;
    } else if (argv[i][0] == '-') {
      std::fprintf(stderr, "usage: corvane_pdf_driver [--jobs N] [--batch N] DOCUMENT...\n");
      return 2;
    } else {
      documents.emplace_back(argv[i]);
    }
  }
  const int processes = PdfConverter::ProcessesFor(options.processes);
  options.on_conversion = [](const PdfConversion& c, const PdfProgress& p) {
    size_t ended = p.converted + p.failed;
    if (!c.ok) std::fprintf(stderr, "pdf: %s\n", c.error.c_str());
    if (ended % 50 == 0 || ended == p.added) {
      std::fprintf(stderr, "pdf: %zu of %zu\n", ended, p.added);
    }
  };
  auto start = std::chrono::steady_clock::now();
  PdfConverter converter(options);
  for (const std::string& d : documents) converter.Add(d);
  corvane::authoring::PdfOutcome outcome = converter.Finish();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  size_t failed = documents.size() - outcome.written.size();
  std::printf("converted=%zu failed=%zu seconds=%.2f processes=%d\n", outcome.written.size(),
              failed, seconds, processes);
  if (!outcome.error.empty()) std::fprintf(stderr, "pdf: %s\n", outcome.error.c_str());
  return failed == 0 ? 0 : 1;
}
