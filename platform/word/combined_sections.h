// Sections of a record in a combined document: each record keeps its own
// section properties (page setup, headers, footers) and starts on a new page.
// Internal to platform/word.
#ifndef CORVANE_PLATFORM_WORD_COMBINED_SECTIONS_H_
#define CORVANE_PLATFORM_WORD_COMBINED_SECTIONS_H_

#include <pugixml.hpp>

#include "platform/word/combined_ids.h"

namespace corvane::word::combine {

// A record followed by another: the section properties that close its body
// (the body's own w:sectPr) move into the properties of its last paragraph,
// where a section break holds them; a body that does not end in a paragraph
// gets an empty one for the break. A body without closing properties gets
// empty ones, so that the next record's do not reach back over it.
void EndWithSectionBreak(pugi::xml_node body, const PartNames& names);

// A record after the first: its first section starts on a new page (a
// continuous or next-column start becomes a next-page one; odd and even page
// starts stay) and numbers its pages from 1 unless it says where to start.
void StartOnNewPage(pugi::xml_node body, const PartNames& names);

}  // namespace corvane::word::combine

#endif  // CORVANE_PLATFORM_WORD_COMBINED_SECTIONS_H_
