#include "authoring/merge_output.h"

#include <cstdio>
#include <utility>

#include "authoring/reports.h"

namespace corvane::authoring {

namespace {

// The length of the UTF-8 character starting at `s[i]`, 0 when none starts there.
size_t Utf8Length(const std::string& s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  }
  return n;
}

std::string RecordValue(int64_t record) { return record > 0 ? std::to_string(record) : "null"; }

}  // namespace

bool SplitErrorText(const std::string& text, ErrorParts* parts) {
  static const std::string kLead = "Error in ";
  if (text.compare(0, kLead.size(), kLead) != 0) return false;
  const size_t first = text.find(';', kLead.size());
  if (first == std::string::npos) return false;
  const size_t second = text.find(';', first + 1);
  if (second == std::string::npos || second == first + 1) return false;
  int64_t number = 0;
  size_t i = first + 1;
  const bool negative = text[i] == '-';
  if (negative) ++i;
  if (i == second) return false;
  for (; i < second; ++i) {
    if (text[i] < '0' || text[i] > '9' || number > (int64_t{1} << 40)) return false;
    number = number * 10 + (text[i] - '0');
  }
  parts->procedure = text.substr(kLead.size(), first - kLead.size());
  parts->number = negative ? -number : number;
  parts->description = text.substr(second + 1);
  return true;
}

std::string JsonString(const std::string& text) {
  std::string json = "\"";
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const size_t n = Utf8Length(text, i);
    if (n == 0) {
      json += "\\ufffd";
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      json += escaped;
    } else {
      json.append(text, i, n);
    }
    i += n;
  }
  return json + "\"";
}

MergeOutput::MergeOutput(std::ostream& out, std::ostream& err, MergeOutputOptions options)
    : out_(out),
      err_(err),
      options_(std::move(options)),
      progress_(err, options_.terminal && !options_.json),
      start_(std::chrono::steady_clock::now()) {
  if (!options_.pdf) return;
  PdfConverterOptions pdf;
  pdf.processes = options_.pdf_processes;
  pdf.program = options_.office_program;
  pdf.inputs = options_.inputs;
  pdf.on_conversion = [this](const PdfConversion& conversion, const PdfProgress& progress) {
    Conversion(conversion, progress);
  };
  converter_ = std::make_unique<PdfConverter>(std::move(pdf));
}

MergeOutput::~MergeOutput() = default;

void MergeOutput::RecordError(int64_t record, const std::string& text) {
  std::lock_guard<std::mutex> lock(io_);
  if (!options_.json) {
    progress_.Clear();
    err_ << text << '\n' << std::flush;
    progress_.Redraw();
    return;
  }
  ErrorParts parts;
  const bool split = SplitErrorText(text, &parts);
  out_ << "{\"type\":\"error\",\"record\":" << RecordValue(record)
       << ",\"text\":" << JsonString(text)
       << ",\"procedure\":" << (split ? JsonString(parts.procedure) : "null")
       << ",\"number\":" << (split ? std::to_string(parts.number) : "null")
       << ",\"description\":" << (split ? JsonString(parts.description) : "null") << "}\n"
       << std::flush;
}

void MergeOutput::Progress(int64_t done, int64_t saved, int64_t total) {
  std::lock_guard<std::mutex> lock(io_);
  progress_.SetTotal(total);
  progress_.Update(done, saved);
}

void MergeOutput::RecordDocumentSaved(int64_t record, const std::string& path) {
  std::lock_guard<std::mutex> lock(io_);
  saved_.push_back(Saved{record, path});
  if (converter_) converter_->Add(path);
  if (options_.json) {
    // With --pdf the line waits for the document's PDF.
    if (!options_.pdf) {
      out_ << "{\"type\":\"document\",\"record\":" << RecordValue(record)
           << ",\"path\":" << JsonString(path) << ",\"pdf\":null}\n"
           << std::flush;
    }
    return;
  }
  progress_.Clear();
  out_ << PathLine(path) << '\n' << std::flush;
}

void MergeOutput::StrictProblem(const std::string& text) { WriteStrict("strict", text); }

void MergeOutput::StrictRefusal(const std::string& text) { WriteStrict("--strict", text); }

void MergeOutput::WriteStrict(const char* prefix, const std::string& text) {
  std::lock_guard<std::mutex> lock(io_);
  if (options_.json) {
    out_ << "{\"type\":\"strict\",\"text\":" << JsonString(text) << "}\n";
  } else {
    err_ << "corvane: " << prefix << ": " << text << '\n';
  }
}

void MergeOutput::Conversion(const PdfConversion& conversion, const PdfProgress& progress) {
  std::lock_guard<std::mutex> lock(io_);
  if (options_.json || !options_.terminal || merging_) return;
  err_ << "\r\033[KPDF: " << progress.converted << " of " << saved_.size() << " converted";
  if (progress.failed > 0) err_ << ", " << progress.failed << " failed";
  err_ << std::flush;
  (void)conversion;
}

bool MergeOutput::Finish(const MergeResult& result) {
  {
    std::lock_guard<std::mutex> lock(io_);
    progress_.Clear();
    merging_ = false;
  }
  PdfOutcome pdf;
  if (converter_) pdf = converter_->Finish();
  std::lock_guard<std::mutex> lock(io_);
  if (converter_ && options_.terminal && !options_.json && !saved_.empty()) {
    err_ << "\r\033[K" << std::flush;
  }
  int64_t pdfs = 0;
  if (options_.json) {
    for (size_t i = 0; converter_ && i < saved_.size(); ++i) {
      const PdfConversion* conversion =
          i < converter_->conversions().size() ? &converter_->conversions()[i] : nullptr;
      const bool made = conversion && conversion->ok;
      pdfs += made;
      out_ << "{\"type\":\"document\",\"record\":" << RecordValue(saved_[i].record)
           << ",\"path\":" << JsonString(saved_[i].path)
           << ",\"pdf\":" << (made ? JsonString(conversion->pdf) : "null") << "}\n";
      if (conversion && !conversion->ok) {
        out_ << "{\"type\":\"pdf_error\",\"record\":" << RecordValue(saved_[i].record)
             << ",\"path\":" << JsonString(saved_[i].path)
             << ",\"text\":" << JsonString(conversion->error) << "}\n";
      }
    }
    if (options_.warn) {
      for (const std::string& warning : result.warnings) {
        out_ << "{\"type\":\"warning\",\"text\":" << JsonString(warning) << "}\n";
      }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    char figure[32];
    std::snprintf(figure, sizeof figure, "%.3f", seconds);
    out_ << "{\"type\":\"summary\",\"records\":" << result.records
         << ",\"documents\":" << result.documents.size() << ",\"errors\":" << result.errors
         << ",\"pdfs\":" << pdfs << ",\"loaded\":" << (result.inputs_failed ? "false" : "true")
         << ",\"seconds\":" << figure << "}\n"
         << std::flush;
    return pdf.error.empty();
  }
  for (const std::string& path : pdf.written) out_ << PathLine(path) << '\n';
  out_ << std::flush;
  if (!pdf.error.empty()) err_ << "corvane: " << pdf.error << '\n';
  if (options_.warn) {
    for (const std::string& warning : result.warnings) {
      err_ << "corvane: warning: " << warning << '\n';
    }
  }
  return pdf.error.empty();
}

}  // namespace corvane::authoring
