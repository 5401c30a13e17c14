// The parallel PDF converter, driven through a stand-in for LibreOffice (a
// script that converts in argument order, fails on "broken" documents and
// crashes once on "crash" ones), and once through LibreOffice itself where it
// is installed.
#include "authoring/pdf_convert.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/word/word.h"
#include "tests/support/docx_builder.h"
#include "tests/support/test_files.h"

namespace corvane::authoring {
namespace {

namespace fs = std::filesystem;

constexpr char kStandIn[] = R"(#!/bin/sh
# Converts like soffice --convert-to pdf, in argument order, and like it
# ignores the documents of its command line past the 246th.
log="$(dirname "$0")/office.log"
outdir=""
documents=0
while [ $# -gt 0 ]; do
  case "$1" in
    -env:UserInstallation=*) echo "profile ${1#*=}" >> "$log" ;;
    --outdir) outdir="$2"; shift ;;
    --convert-to) shift ;;
    --*) ;;
    *) base=$(basename "$1"); stem="${base%.*}"
       documents=$((documents + 1))
       [ "$documents" -gt 246 ] && exit 0
       case "$base" in
         *broken*) echo "Error: source file could not be loaded" ;;
         *crash*) if [ ! -e "$1.crashed" ]; then : > "$1.crashed"; kill -SEGV $$; fi
                  printf '%%PDF-1.4 %s\n' "$base" > "$outdir/$stem.pdf" ;;
         *) printf '%%PDF-1.4 %s\n' "$base" > "$outdir/$stem.pdf" ;;
       esac ;;
  esac
  shift
done
)";

class PdfConvertTest : public ::testing::Test {
 protected:
  PdfConvertTest() : dir_(test::MakeTempDir("pdf")) {
    office_ = dir_ + "/office";
    test::WriteFile(office_, kStandIn);
    chmod(office_.c_str(), 0755);
  }

  std::vector<std::string> Documents(const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    for (const std::string& name : names) {
      paths.push_back(dir_ + "/" + name);
      test::WriteFile(paths.back(), "document " + name);
    }
    return paths;
  }

  std::string dir_;
  std::string office_;
};

TEST_F(PdfConvertTest, SeveralProcessesConvertEveryDocumentAndReportTheOneThatFails) {
  std::vector<std::string> names;
  for (int i = 1; i <= 20; ++i) {
    names.push_back(i == 4    ? "Out4-crash.doc"
                    : i == 13 ? "Out13-broken.doc"
                              : "Out" + std::to_string(i) + ".doc");
  }
  std::vector<std::string> documents = Documents(names);
  test::WriteFile(dir_ + "/Out1.pdf", "an older PDF");
  std::vector<size_t> reported;
  PdfProgress last;
  PdfConverterOptions options;
  options.processes = 2;
  options.program = office_;
  options.on_conversion = [&](const PdfConversion& c, const PdfProgress& p) {
    reported.push_back(c.index);
    EXPECT_EQ(p.converted + p.failed, reported.size());
    last = p;
  };
  PdfConverter converter(options);
  for (const std::string& d : documents) converter.Add(d);
  PdfOutcome outcome = converter.Finish();

  EXPECT_EQ(outcome.written.size(), 19u);
  EXPECT_NE(outcome.error.find("LibreOffice made no PDF of " + dir_ + "/Out13-broken.doc"),
            std::string::npos)
      << outcome.error;
  EXPECT_NE(outcome.error.find("could not be loaded"), std::string::npos) << outcome.error;
  EXPECT_EQ(std::set<size_t>(reported.begin(), reported.end()).size(), 20u);
  EXPECT_EQ(last.added, 20u);
  EXPECT_EQ(last.converted, 19u);
  EXPECT_EQ(last.failed, 1u);
  for (size_t i = 0; i < documents.size(); ++i) {
    const PdfConversion& c = converter.conversions()[i];
    EXPECT_EQ(c.document, documents[i]);
    EXPECT_EQ(c.ok, i != 12) << c.document;
    if (!c.ok) continue;
    std::string pdf = test::ReadFile(c.pdf);
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u) << c.pdf;
    EXPECT_NE(pdf.find(names[i]), std::string::npos) << c.pdf;
  }
  EXPECT_FALSE(fs::exists(dir_ + "/Out13-broken.pdf"));
  // Each process has a profile of its own; every run of one process reuses it.
  std::ifstream log(dir_ + "/office.log");
  std::set<std::string> profiles;
  for (std::string line; std::getline(log, line);) profiles.insert(line);
  EXPECT_EQ(profiles.size(), 2u);
}

TEST_F(PdfConvertTest, ManyDocumentsGoInRunsLibreOfficeConvertsWhole) {
  std::vector<std::string> names;
  for (int i = 1; i <= 500; ++i) names.push_back("Many" + std::to_string(i) + ".doc");
  std::vector<std::string> documents = Documents(names);
  PdfConverterOptions options;
  options.processes = 1;
  options.program = office_;
  PdfConverter converter(options);
  for (const std::string& d : documents) converter.Add(d);
  PdfOutcome outcome = converter.Finish();
  EXPECT_EQ(outcome.written.size(), 500u) << outcome.error;
  std::ifstream log(dir_ + "/office.log");
  size_t runs = 0;
  for (std::string line; std::getline(log, line);) ++runs;
  // At least 3 runs of at most 200 (the stand-in, like LibreOffice, drops what
  // lies past the 246th document, so 500 written shows no run was longer).
  // Documents added while a run is under way wait for a later one, so on a slow
  // machine or under a sanitizer there may be more.
  EXPECT_GE(runs, 3u);
}

TEST_F(PdfConvertTest, WhatCannotBeWrittenIsReportedAndNothingElseIsLost) {
  std::vector<std::string> documents = Documents({"a.doc", "b.doc", "data.doc"});
  test::WriteFile(dir_ + "/data.pdf", "the run's input");
  struct Case {
    const char* what;
    std::string program;
    size_t written;
    const char* error;
  } cases[] = {
      {"a PDF that would overwrite an input", office_, 2, "data.pdf is one of the merge's inputs"},
      {"no LibreOffice", dir_ + "/missing/soffice", 0, "is not installed or not on the PATH"},
  };
  for (const Case& c : cases) {
    PdfConverterOptions options;
    options.processes = 3;
    options.program = c.program;
    options.inputs = {dir_ + "/data.pdf"};
    PdfConverter converter(options);
    for (const std::string& d : documents) converter.Add(d);
    PdfOutcome outcome = converter.Finish();
    EXPECT_EQ(outcome.written.size(), c.written) << c.what;
    EXPECT_NE(outcome.error.find(c.error), std::string::npos) << c.what << ": " << outcome.error;
    EXPECT_EQ(test::ReadFile(dir_ + "/data.pdf"), "the run's input") << c.what;
  }
  PdfConverter nothing(PdfConverterOptions{});
  EXPECT_TRUE(nothing.Finish().written.empty());
}

bool HasOffice() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (access((dir + "/soffice").c_str(), X_OK) == 0) return true;
  }
  return false;
}

TEST_F(PdfConvertTest, LibreOfficeProcessesSideBySide) {
  if (!HasOffice()) GTEST_SKIP() << "soffice is not installed (scripts/install-deps pdf)";
  test::WriteTemplate(dir_ + "/t.dotx", test::Para(test::TextRun("A letter")));
  Ref<word::Application> app = word::NewApplication();
  std::vector<std::string> documents;
  for (int i = 1; i <= 4; ++i) {
    documents.push_back(dir_ + "/Letter" + std::to_string(i) + ".doc");
    Ref<word::Document> doc = app->Documents()->Add(dir_ + "/t.dotx", false);
    doc->SaveAs(documents.back());
    doc->Close();
  }
  documents.push_back(dir_ + "/Gone.doc");  // removed before its turn: no PDF
  PdfConverterOptions options;
  options.processes = 2;
  PdfConverter converter(options);
  for (const std::string& d : documents) converter.Add(d);
  PdfOutcome outcome = converter.Finish();
  EXPECT_EQ(outcome.written.size(), 4u);
  EXPECT_NE(outcome.error.find("Gone.doc"), std::string::npos) << outcome.error;
  for (const std::string& pdf : outcome.written) {
    EXPECT_EQ(test::ReadFile(pdf).rfind("%PDF-", 0), 0u) << pdf;
  }
}

}  // namespace
}  // namespace corvane::authoring
