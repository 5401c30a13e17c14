// Shared by the XML DOM tests: loading bytes through a file, and a one-line picture
// of a tree.
#ifndef CORVANE_TESTS_XML_XML_TEST_UTIL_H_
#define CORVANE_TESTS_XML_XML_TEST_UTIL_H_

#include <string>
#include <string_view>

#include "platform/xml/xml_dom.h"

namespace corvane::xml::test {

// Writes `bytes` to a fresh file and returns its path.
std::string WriteFile(std::string_view bytes);

// One line for a subtree: an element as name[@attr=value ...](children), text as 'v',
// CDATA as <[v]>, a comment as <!v>, a processing instruction as <?target v>; values
// are what text() returns. On the way it checks, as gtest failures, that sibling
// links, item(), hasChildNodes and attributes agree with the child lists.
std::string Dump(const Ref<Node>& node);

}  // namespace corvane::xml::test

#endif  // CORVANE_TESTS_XML_XML_TEST_UTIL_H_
