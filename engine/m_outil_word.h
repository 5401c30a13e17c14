// mOutilWORD: finding or starting the word processor, and quitting it.
#ifndef CORVANE_ENGINE_M_OUTIL_WORD_H_
#define CORVANE_ENGINE_M_OUTIL_WORD_H_

#include "platform/automation/ref.h"
#include "platform/env.h"
#include "platform/word/word.h"

namespace corvane::mOutilWORD {

// The word processor running on this thread, else a new one, else none. Never
// fails: every error is ignored.
Ref<word::Application> GetWordApplication(Env* env);

// Quits `oWord` with its own defaults (documents closed without saving), or does
// nothing when it is none. `oWord` stays set. Errors of Quit reach the caller.
void QuitWord(Ref<word::Application>& oWord);

}  // namespace corvane::mOutilWORD

#endif  // CORVANE_ENGINE_M_OUTIL_WORD_H_
