#include "engine/merge_word_xml_impl.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/env.h"

namespace corvane {

MergeWordXML::Impl::Impl(Env* env, RunControl* control)
    : m_oRunControl(control), m_oEnv(env != nullptr ? env : Env::Default()) {}

void MergeWordXML::Impl::CancelMerge() {
  m_oWord.reset();
  m_bCancel = true;
}

MergeWordXML::HandlerToken MergeWordXML::Impl::SubscribeExecutionError(
    ExecutionErrorHandler handler) {
  HandlerToken token = ++m_nLastHandlerToken;
  m_oExecutionErrorHandlers.Add(token, std::move(handler));
  return token;
}

void MergeWordXML::Impl::UnsubscribeExecutionError(HandlerToken token) {
  m_oExecutionErrorHandlers.Remove(token);
}

MergeWordXML::HandlerToken MergeWordXML::Impl::SubscribeRecordDone(RecordDoneHandler handler) {
  HandlerToken token = ++m_nLastHandlerToken;
  m_oRecordDoneHandlers.Add(token, std::move(handler));
  return token;
}

void MergeWordXML::Impl::UnsubscribeRecordDone(HandlerToken token) {
  m_oRecordDoneHandlers.Remove(token);
}

MergeWordXML::HandlerToken MergeWordXML::Impl::SubscribeDocumentSaved(
    DocumentSavedHandler handler) {
  HandlerToken token = ++m_nLastHandlerToken;
  m_oDocumentSavedHandlers.Add(token, std::move(handler));
  return token;
}

void MergeWordXML::Impl::UnsubscribeDocumentSaved(HandlerToken token) {
  m_oDocumentSavedHandlers.Remove(token);
}

void MergeWordXML::Impl::RaiseExecutionError(const std::string& sText) noexcept {
  // Handlers may change the text's source while the event runs: they get a copy.
  try {
    const std::string text = sText;
    m_oExecutionErrorHandlers.Raise(text);
  } catch (...) {
    // Out of memory while copying: the event is lost, the merge goes on.
  }
}

void MergeWordXML::Impl::RaiseRecordDone(int32_t nRecord, int32_t nRecords) noexcept {
  m_oRecordDoneHandlers.Raise(nRecord, nRecords);
}

void MergeWordXML::Impl::RaiseDocumentSaved(const std::string& sPath) noexcept {
  try {
    const std::string path = sPath;
    m_oDocumentSavedHandlers.Raise(path);
  } catch (...) {
    // Out of memory while copying: the event is lost, the merge goes on.
  }
}

Ref<word::Application> MergeWordXML::Impl::WordApplication() const {
  return Ref<word::Application>(m_oWord);
}

void MergeWordXML::Impl::RequireWordApplication() const { static_cast<void>(*WordApplication()); }

}  // namespace corvane
