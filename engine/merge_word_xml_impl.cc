#include "engine/merge_word_xml_impl.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/env.h"

namespace corvane {

MergeWordXML::Impl::Impl(Env* env) : m_oEnv(env != nullptr ? env : Env::Default()) {}

void MergeWordXML::Impl::CancelMerge() {
  m_oWord.reset();
  m_bCancel = true;
}

MergeWordXML::HandlerToken MergeWordXML::Impl::SubscribeExecutionError(
    ExecutionErrorHandler handler) {
  HandlerToken token = ++m_nLastHandlerToken;
  m_aHandlers.emplace_back(token, std::move(handler));
  return token;
}

void MergeWordXML::Impl::UnsubscribeExecutionError(HandlerToken token) {
  for (auto it = m_aHandlers.begin(); it != m_aHandlers.end(); ++it) {
    if (it->first == token) {
      m_aHandlers.erase(it);
      return;
    }
  }
}

void MergeWordXML::Impl::RaiseExecutionError(const std::string& sText) noexcept {
  // Handlers may subscribe, unsubscribe or change the text's source while the
  // event runs: work from a copy of the text and of the subscriber list, and
  // skip a subscriber that left meanwhile.
  try {
    const std::string text = sText;
    std::vector<HandlerToken> tokens;
    tokens.reserve(m_aHandlers.size());
    for (const auto& [token, handler] : m_aHandlers) tokens.push_back(token);
    for (HandlerToken token : tokens) {
      ExecutionErrorHandler handler;
      for (const auto& entry : m_aHandlers) {
        if (entry.first == token) handler = entry.second;
      }
      if (!handler) continue;
      try {
        handler(text);
      } catch (...) {
        // A client's failure is not the merge's: the merge goes on.
      }
    }
  } catch (...) {
    // Out of memory while copying: the event is lost, the merge goes on.
  }
}

Ref<word::Application> MergeWordXML::Impl::WordApplication() const {
  return Ref<word::Application>(m_oWord);
}

}  // namespace corvane
