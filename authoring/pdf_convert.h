// PDFs of a run's documents at the speed of the machine: documents are handed
// over as they are saved and converted meanwhile, on several LibreOffice
// processes side by side, each with a profile of its own.
#ifndef CORVANE_AUTHORING_PDF_CONVERT_H_
#define CORVANE_AUTHORING_PDF_CONVERT_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "authoring/pdf_output.h"

namespace corvane::authoring {

// One document's conversion, done or failed.
struct PdfConversion {
  size_t index = 0;  // its place among the documents added, from 0
  std::string document;
  std::string pdf;  // where its PDF is (or was to be) written
  bool ok = false;
  std::string error;  // why it has no PDF, on one line
};

struct PdfProgress {
  size_t added = 0;      // documents handed over so far
  size_t converted = 0;  // PDFs in place
  size_t failed = 0;
};

struct PdfConverterOptions {
  // LibreOffice processes at most at a time; 0: one per processor.
  int processes = 0;
  std::string program = kOfficeProgram;
  // Files never written over (the run's inputs, compared by identity).
  std::vector<std::string> inputs;
  // Most documents one process is given at a time (never more than 200, as
  // LibreOffice ignores the documents of its command line past about 250).
  // Waiting documents are
  // shared evenly among the processes that wait for work, each share in one
  // go: a start of LibreOffice costs seconds (tens of seconds on a loaded
  // machine), and PDFs are moved into place as the process goes on anyway.
  size_t max_batch = 100000;
  // Called for each conversion as it ends, from a converting thread, one call
  // at a time; must not call back into the converter.
  std::function<void(const PdfConversion&, const PdfProgress&)> on_conversion;
};

// Writes <folder>/<name without its extension>.pdf beside each document added.
// Each process converts a batch of documents (`program --headless
// --convert-to pdf`, no shell) into a folder of its own, and each PDF is moved
// beside its document once written, replacing an older PDF whole or not at all.
// A document LibreOffice could not convert is tried once more on its own (a
// batch stops where LibreOffice crashes); if that fails too, it is reported and
// the others are kept. Profiles and staging folders are made under $TMPDIR
// (else /tmp) and removed by Finish.
class PdfConverter {
 public:
  explicit PdfConverter(PdfConverterOptions options);
  // Waits as Finish does.
  ~PdfConverter();
  PdfConverter(const PdfConverter&) = delete;
  PdfConverter& operator=(const PdfConverter&) = delete;

  // Hands over a saved document; returns at once. Any thread.
  void Add(const std::string& document);
  // No more documents: waits for every conversion and stops the processes.
  // `written` lists the PDFs in the order of their documents; `error` says
  // what went wrong with the first document that has none ("" when all have
  // one), with how many failed.
  PdfOutcome Finish();
  // Every conversion in the order of the documents; valid after Finish.
  const std::vector<PdfConversion>& conversions() const { return done_; }

  // The processes `jobs` asks for: 0 gives one per processor.
  static int ProcessesFor(int jobs);

 private:
  struct Item {
    size_t index;
    bool alone;  // a second try, on its own
  };
  class Worker;

  bool TakeBatch(std::vector<Item>* batch);
  void Report(PdfConversion conversion);
  void Retry(const Item& item);
  // LibreOffice cannot run: what waits fails with `error`.
  void Stop(const std::string& error);
  std::string DocumentAt(size_t index);

  PdfConverterOptions options_;
  std::vector<std::pair<unsigned long long, unsigned long long>> input_ids_;  // device, inode
  std::mutex report_mu_;  // one on_conversion call at a time
  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<Item> queue_;
  std::vector<std::string> documents_;
  std::vector<PdfConversion> done_;
  PdfProgress progress_;
  size_t busy_ = 0;  // processes converting a batch
  bool closed_ = false;
  bool finished_ = false;
  std::string fatal_;  // set when LibreOffice cannot run at all
  std::vector<std::unique_ptr<Worker>> workers_;
  std::vector<std::thread> threads_;
};

}  // namespace corvane::authoring

#endif  // CORVANE_AUTHORING_PDF_CONVERT_H_
