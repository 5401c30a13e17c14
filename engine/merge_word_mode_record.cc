// The run's step for one record in Word mode: MergeRecordWordMode with the run's
// context, its failures raised as the run's own errors.
#include <functional>
#include <string>
#include <utility>

#include "engine/merge_record_word_mode.h"
#include "engine/merge_run_control.h"
#include "engine/merge_word_xml_impl.h"
#include "platform/automation/error.h"

namespace corvane {

namespace {

class RunEvents : public WordModeEvents {
 public:
  RunEvents(std::function<void(const Error&)> raise, RunControl& control, int32_t nOrdinal)
      : raise_(std::move(raise)), control_(control), ordinal_(nOrdinal) {}

  void OnError(const Error& error) override { raise_(error); }
  void OnWarning(const std::string& text) override {
    if (control_.CountsLosses()) control_.RecordWarning(ordinal_, text);
  }
  void OnNodeLacking(const std::string&, const std::string&, const std::string&,
                     const std::string&) override {
    ++lacking_;
  }
  int32_t lacking() const { return lacking_; }

 private:
  std::function<void(const Error&)> raise_;
  RunControl& control_;
  int32_t ordinal_;
  int32_t lacking_ = 0;
};

}  // namespace

void MergeWordXML::Impl::MergeWordModeRecord(const Ref<word::Document>& oDoc,
                                             const Ref<xml::Node>& oRoot,
                                             const Ref<xml::Node>& oRecord, int32_t nOrdinal) {
  WordModeContext ctx;
  ctx.root = oRoot;
  ctx.record_number = nOrdinal;
  ctx.merged_count = m_oRunControl->MergeSequence(nOrdinal);
  ctx.language = m_oRunControl->FormatLanguage();
  ctx.display_empty_fields = m_bDisplayEmptyFields;
  // A field left unmerged is reported as the run reports what it traps, under
  // the procedure's name, and the run goes on.
  RunEvents events(
      [this](const Error& error) {
        try {
          m_sExecutionError = FormatTrappedError("MergeRecordWordMode", error);
        } catch (...) {
          return;
        }
        if (!m_bCancel) RaiseExecutionError(m_sExecutionError);
      },
      *m_oRunControl, nOrdinal);
  MergeRecordWordMode(oDoc, oRecord, ctx, events);
  if (m_oRunControl->CountsLosses()) m_oRunControl->RecordLosses(nOrdinal, 0, events.lacking());
}

}  // namespace corvane
