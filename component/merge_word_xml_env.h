// A MergeWordXML on a platform of the caller's choosing, for the library's own
// callers: the command watches a run through its Env, tests inject failures.
#ifndef CORVANE_COMPONENT_MERGE_WORD_XML_ENV_H_
#define CORVANE_COMPONENT_MERGE_WORD_XML_ENV_H_

#include "corvane/merge_word_xml.h"

namespace corvane {

class Env;
class RunControl;

// As the default constructor, with the XML parser, the word processor and file
// lookups taken from `env`, which must outlive the object. Null means
// Env::Default().
//
//   MergeWordXML merge = MergeWordXMLOn(&env);
MergeWordXML MergeWordXMLOn(Env* env);

// As MergeWordXMLOn(env), with every run asking `control` which records to
// merge. `env` and `control` must outlive the object; null `control` merges
// every record.
MergeWordXML MergeWordXMLOn(Env* env, RunControl* control);

}  // namespace corvane

#endif  // CORVANE_COMPONENT_MERGE_WORD_XML_ENV_H_
