// The names a job's documents are saved under when its options change them
// (another extension, names from the data): one per record ordinal, decided in
// record order from the data alone, so that every thread and every record
// range gives a record the name the run over every record gives it.
#ifndef CORVANE_JOB_DOCUMENT_NAMES_H_
#define CORVANE_JOB_DOCUMENT_NAMES_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvane/merge_job.h"
#include "platform/xml/xml_dom.h"

namespace corvane::job {

// The most bytes a file name may have on the file systems we write to.
inline constexpr size_t kMaxFileNameBytes = 255;

// `text` cut to at most `bytes` bytes, at a character boundary of its UTF-8.
std::string CutUtf8(const std::string& text, size_t bytes);

class DocumentNames {
 public:
  // Null when the options keep the run's own names (".doc", numbered). `data`
  // is the job's data; names are decided for the records up to `last`.
  static std::unique_ptr<const DocumentNames> For(
      const MergeOptions& options, const std::shared_ptr<const xml::SharedData>& data,
      int64_t last);

  // The file name of record `ordinal`'s document, folder included.
  std::string Name(int64_t ordinal) const;

 private:
  std::string folder_;
  std::string prefix_;
  std::string extension_;
  // By ordinal from 1, when named from the data; a record past them is numbered.
  std::vector<std::string> names_;
};

// The node `path` (MergeOptions::name_from) names in `record`, none when the
// record lacks it.
Ref<xml::Node> NodeAt(const Ref<xml::Node>& root, const Ref<xml::Node>& record,
                      const std::string& path);

}  // namespace corvane::job

#endif  // CORVANE_JOB_DOCUMENT_NAMES_H_
