// The run options an automation client sets through _MergeWordXML2, and how the
// object's runs obey them: a RunControl that merges the chosen records, and an
// Env that loads the data under the chosen size limit.
#ifndef CORVANE_COMPONENT_AUTOMATION_OPTIONS_H_
#define CORVANE_COMPONENT_AUTOMATION_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>

#include "corvane/language.h"
#include "engine/merge_run_control.h"
#include "platform/env.h"
#include "platform/xml/xml_dom.h"

namespace corvane::automation {

class AutomationOptions : public RunControl, public EnvWrapper {
 public:
  static constexpr int32_t kAllRecords = INT32_MAX;

  AutomationOptions() : EnvWrapper(Env::Default()) {}

  // Read at each record, so a change made during a run (from an event handler)
  // counts from the next record on.
  int32_t first_record = 1;
  int32_t last_record = kAllRecords;
  // Read when the run loads its data.
  uint64_t max_data_size = xml::kDefaultMaxDataSize;
  // The tag as the client gave it ("" for none) and its language.
  std::string language_tag;
  std::optional<LanguageId> language;

  // The folder as the client gave it; "" saves beside the template.
  const std::string& output_folder() const { return output_folder_; }
  void set_output_folder(const std::string& folder) {
    output_folder_ = folder;
    folder_ = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  }
  const std::string* OutputFolder() const override {
    return output_folder_.empty() ? nullptr : &folder_;
  }

  RecordChoice Choose(int32_t nOrdinal) override {
    if (nOrdinal > last_record) return RecordChoice::kStop;
    if (nOrdinal < first_record) return RecordChoice::kSkip;
    return RecordChoice::kMerge;
  }

  Ref<xml::Document> CreateXmlDocument(const std::string& prog_id) override {
    return prog_id == xml::kDomDocumentProgId ? xml::NewDocument(max_data_size)
                                              : EnvWrapper::CreateXmlDocument(prog_id);
  }

 private:
  std::string output_folder_;
  std::string folder_;  // with its separator, as the run joins it to the name
};

// The calling thread's language set to `chosen` (when there is one) for as
// long as it lives, and put back after.
class ScopedLanguage {
 public:
  explicit ScopedLanguage(std::optional<LanguageId> chosen) {
    if (!chosen) return;
    saved_ = ThreadLanguage();
    SetThreadLanguage(*chosen);
  }
  ~ScopedLanguage() {
    if (saved_) SetThreadLanguage(*saved_);
  }
  ScopedLanguage(const ScopedLanguage&) = delete;
  ScopedLanguage& operator=(const ScopedLanguage&) = delete;

 private:
  std::optional<LanguageId> saved_;
};

}  // namespace corvane::automation

#endif  // CORVANE_COMPONENT_AUTOMATION_OPTIONS_H_
