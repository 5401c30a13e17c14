// Fault-injecting wrappers over the XML DOM, in the manner of faulty_word.h. DOM
// calls go through the plan as "XmlDocument.load", "Node.text", "NodeList.item",
// ...; the detail of a node's calls is its base name.
#ifndef CORVANE_TESTS_SUPPORT_FAULTY_XML_H_
#define CORVANE_TESTS_SUPPORT_FAULTY_XML_H_

#include "platform/automation/ref.h"
#include "platform/xml/xml_dom.h"
#include "tests/support/fault_plan.h"

namespace corvane::test {

// `doc` wrapped; none stays none. `plan` must outlive every wrapper.
Ref<xml::Document> WrapXmlDocument(Ref<xml::Document> doc, FaultPlan* plan);

}  // namespace corvane::test

#endif  // CORVANE_TESTS_SUPPORT_FAULTY_XML_H_
