// Converts saved documents to PDF with the parallel converter, as the command
// will while it merges: bench/pdf/run times it beside one LibreOffice call.
//
//   corvane_pdf_driver [--jobs N] [--batch N] DOCUMENT...
//
// --jobs 0 (the default) runs one LibreOffice process per processor. Prints a
// progress line on stderr now and then and, on stdout, "converted=N failed=N
// seconds=S processes=P". Exit status 0 when every document got its PDF, 1 when
// one did not, 2 for a usage error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "authoring/pdf_convert.h"

int main(int argc, char** argv) {
  using corvane::authoring::PdfConversion;
  using corvane::authoring::PdfConverter;
  using corvane::authoring::PdfConverterOptions;
  using corvane::authoring::PdfProgress;
  PdfConverterOptions options;
  std::vector<std::string> documents;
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
