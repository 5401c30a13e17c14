#include "engine/merge_word_xml_impl.h"
#include "platform/automation/error.h"

namespace corvane {

void MergeWordXML::Impl::TrapError(std::string_view sProcedure) noexcept {
  try {
    m_sExecutionError = FormatTrappedError(sProcedure, CurrentExceptionAsError());
  } catch (...) {
    // No memory for the text: keep the previous one rather than lose the trap.
    return;
  }
  if (!m_bCancel) RaiseExecutionError(m_sExecutionError);
}

}  // namespace corvane
