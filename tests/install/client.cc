// A client of the installed library, built outside the tree: once through
// find_package(corvane) and once through pkg-config. Merges DATA into TEMPLATE
// as Out1.doc, Out2.doc, ... and prints the versions it was built with and runs
// against, then each error the merge reports.
//
//   client DATA TEMPLATE
#include <corvane/language.h>
#include <corvane/merge_word_xml.h>
#include <corvane/version.h>

#include <iostream>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: client DATA TEMPLATE\n";
    return 2;
  }
  std::cout << CORVANE_VERSION_STRING << ' ' << corvane::LibraryVersion() << '\n';
  corvane::SetThreadLanguage(corvane::kLanguageEnglishUS);
  int errors = 0;
  corvane::MergeWordXML merge;
  merge.saveAuto(true);
  merge.OutputFileName("Out");
  merge.SubscribeExecutionError([&](const std::string& text) {
    std::cout << text << '\n';
    ++errors;
  });
  merge.ExecuteMergeXML(argv[1], argv[2]);
  return errors == 0 ? 0 : 1;
}
