// A client of the installed merge job and template tools, built outside the tree:
// merges records 2 and 3 of DATA into TEMPLATE on two threads (as Job2.doc and
// Job3.doc), then checks DATA against TEMPLATE. Prints the threads, records and
// errors of the run, each saved path, and a line of the check's figures.
//
//   job_client DATA TEMPLATE
#include <corvane/merge_job.h>
#include <corvane/template_tools.h>

#include <exception>
#include <iostream>

namespace {

class Errors : public corvane::MergeEvents {
 public:
  void Error(const std::string& text) override { std::cerr << text << '\n'; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: job_client DATA TEMPLATE\n";
    return 2;
  }
  corvane::MergeOptions options;
  options.data_path = argv[1];
  options.template_path = argv[2];
  options.output_name = "Job";
  options.first_record = 2;
  options.last_record = 3;
  options.threads = 2;
  options.force_threads = true;
  options.language = corvane::kLanguageEnglishUS;
  Errors errors;
  corvane::MergeResult result = corvane::MergeJob(options).Run(&errors);
  std::cout << "threads " << result.threads << " records " << result.records << " errors "
            << result.errors << '\n';
  for (const std::string& path : result.documents) std::cout << path << '\n';

  try {
    corvane::CheckOptions check;
    check.data_path = argv[1];
    check.template_path = argv[2];
    corvane::CheckReport report = corvane::CheckMerge(check);
    std::cout << "check: " << report.fields.fields.size() << " fields, " << report.data.records
              << " records, " << report.documents << " documents, " << report.problems
              << " problems\n";
  } catch (const std::exception& e) {
    std::cerr << "check failed: " << e.what() << '\n';
    return 1;
  }
  return result.errors == 0 ? 0 : 1;
}
