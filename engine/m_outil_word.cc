#include "engine/m_outil_word.h"

#include <unordered_map>

namespace corvane::mOutilWORD {

namespace {

// How many objects of this thread use each application.
std::unordered_map<const word::Application*, int>& Users() {
  thread_local std::unordered_map<const word::Application*, int> users;
  return users;
}

}  // namespace

Ref<word::Application> GetWordApplication(Env* env) {
  Ref<word::Application> result;
  bool failed = false;
  try {
    result = env->GetActiveApplication(word::kApplicationProgId);
  } catch (...) {
    failed = true;
  }
  if (failed) {
    try {
      result = env->CreateApplication(word::kApplicationProgId);
    } catch (...) {
      // Not installed or cannot start: the caller gets none.
    }
  }
  return result;
}

void QuitWord(Ref<word::Application>& oWord) {
  if (oWord.IsNothing()) return;
  oWord->Quit();
}

WordUse::~WordUse() {
  try {
    Leave(true);
  } catch (...) {
    // A failed quit leaves the application to the thread's end.
  }
}

void WordUse::Use(const Ref<word::Application>& oWord) {
  if (m_oApp.shared() == oWord.shared()) return;
  Leave(false);
  if (oWord.IsNothing()) return;
  ++Users()[oWord.shared().get()];
  m_oApp = oWord;
}

void WordUse::Keep(const Ref<word::Document>& oDoc) { m_aDocs.push_back(oDoc); }

void WordUse::Closed(const Ref<word::Document>& oDoc) {
  for (auto it = m_aDocs.rbegin(); it != m_aDocs.rend(); ++it) {
    if (it->shared() == oDoc.shared()) {
      m_aDocs.erase(std::next(it).base());
      return;
    }
  }
}

void WordUse::Leave(bool bQuit) {
  std::vector<Ref<word::Document>> aDocs = std::move(m_aDocs);
  m_aDocs.clear();
  for (Ref<word::Document>& oDoc : aDocs) {
    try {
      oDoc->Close();
    } catch (...) {
      // Closed already, with its application: nothing left to free.
    }
  }
  if (m_oApp.IsNothing()) return;
  Ref<word::Application> oApp = std::move(m_oApp);
  m_oApp = nullptr;
  auto& users = Users();
  auto at = users.find(oApp.shared().get());
  bool bLast = at == users.end() || --at->second == 0;
  if (at != users.end() && at->second == 0) users.erase(at);
  if (bQuit && bLast) QuitWord(oApp);
}

}  // namespace corvane::mOutilWORD
