#include "engine/m_outil_word.h"

namespace corvane::mOutilWORD {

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

}  // namespace corvane::mOutilWORD
