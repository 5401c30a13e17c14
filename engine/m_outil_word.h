// mOutilWORD: finding or starting the word processor, sharing it, and quitting
// it.
#ifndef CORVANE_ENGINE_M_OUTIL_WORD_H_
#define CORVANE_ENGINE_M_OUTIL_WORD_H_

#include <vector>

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

// One merge object's use of the word processor. The objects of a thread share
// its running application; each is a user of it from its run's start until its
// documents there are closed, and only the last user quits it, so that no
// object quits the application under another one's run or open documents.
// Belongs to the object's thread, as the application does.
class WordUse {
 public:
  WordUse() = default;
  WordUse(const WordUse&) = delete;
  WordUse& operator=(const WordUse&) = delete;
  // Closes the documents still kept and leaves the application, quitting it
  // when this was its last user: nothing the object made outlives it. Never
  // throws.
  ~WordUse();

  // Becomes a user of `oWord` (none: of nothing), leaving first the
  // application used before when that is another one.
  void Use(const Ref<word::Application>& oWord);
  // A document the object made, closed when the use ends unless Closed first.
  void Keep(const Ref<word::Document>& oDoc);
  void Closed(const Ref<word::Document>& oDoc);
  // Ends the use: closes the kept documents, then quits the application when
  // `bQuit` and no other object uses it. Errors of Quit reach the caller; the
  // use has ended all the same.
  void Leave(bool bQuit);

 private:
  Ref<word::Application> m_oApp;
  std::vector<Ref<word::Document>> m_aDocs;
};

}  // namespace corvane::mOutilWORD

#endif  // CORVANE_ENGINE_M_OUTIL_WORD_H_
