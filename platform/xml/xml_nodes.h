// DOM nodes over a pugixml tree. Internal to platform/xml.
#ifndef CORVANE_PLATFORM_XML_XML_NODES_H_
#define CORVANE_PLATFORM_XML_XML_NODES_H_

#include <memory>
#include <pugixml.hpp>

#include "platform/automation/shared.h"
#include "platform/xml/xml_dom.h"

namespace corvane::xml::internal {

// The parser options the nodes are built for. parse_embed_pcdata keeps an element's
// leading text in the element itself instead of a node of its own, which saves
// memory and time on data files; the nodes show it as the text child it is.
// parse_fragment keeps text outside the root element as nodes (otherwise dropped
// without a word), so that the load can refuse it.
inline constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments |
                                          pugi::parse_pi | pugi::parse_ws_pcdata_single |
                                          pugi::parse_embed_pcdata | pugi::parse_fragment;

using Tree = Shared<const pugi::xml_document>;

// A node handle that keeps `tree` alive. `node` is an element, text, CDATA section,
// comment or processing instruction of the tree.
Ref<Node> WrapNode(Tree tree, pugi::xml_node node);

}  // namespace corvane::xml::internal

#endif  // CORVANE_PLATFORM_XML_XML_NODES_H_
