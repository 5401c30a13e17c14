#include "platform/word/combined_sections.h"

#include <cstring>
#include <string_view>

namespace corvane::word::combine {

namespace {

// The children of w:sectPr in the order the schema fixes.
constexpr const char* kSectionOrder[] = {
    "headerReference", "footerReference", "footnotePr",      "endnotePr",   "type",          "pgSz",
    "pgMar",           "paperSrc",        "pgBorders",       "lnNumType",   "pgNumType",     "cols",
    "formProt",        "vAlign",          "noEndnote",       "titlePg",     "textDirection", "bidi",
    "rtlGutter",       "docGrid",         "printerSettings", "sectPrChange"};
constexpr int kUnranked = sizeof kSectionOrder / sizeof kSectionOrder[0];

int Rank(std::string_view local) {
  for (int i = 0; i < kUnranked; ++i) {
    if (local == kSectionOrder[i]) return i;
  }
  return kUnranked;
}

pugi::xml_node InsertInOrder(pugi::xml_node sect, const PartNames& n, const char* local) {
  const int rank = Rank(local);
  for (pugi::xml_node c = sect.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && Rank(n.WordLocal(c.name())) > rank) {
      return sect.insert_child_before(n.W(local).c_str(), c);
    }
  }
  return sect.append_child(n.W(local).c_str());
}

pugi::xml_node LastElement(pugi::xml_node parent, pugi::xml_node before) {
  pugi::xml_node c = before ? before.previous_sibling() : parent.last_child();
  while (c && c.type() != pugi::node_element) c = c.previous_sibling();
  return c;
}

// The properties of the record's first section: those of the first paragraph
// that ends a section, else the body's own.
pugi::xml_node FirstSection(pugi::xml_node body, const PartNames& n) {
  const std::string ppr = n.W("pPr");
  const std::string sect = n.W("sectPr");
  for (pugi::xml_node c = body.first_child(); c; c = c.next_sibling()) {
    std::string_view local = n.WordLocal(c.name());
    if (local == "sectPr") return c;
    if (local == "p") {
      if (pugi::xml_node s = c.child(ppr.c_str()).child(sect.c_str())) return s;
      continue;
    }
    if (local == "tbl") continue;
    // Paragraphs inside block-level content controls and custom XML.
    pugi::xml_node found = c.find_node([&](pugi::xml_node x) {
      return std::strcmp(x.name(), sect.c_str()) == 0 &&
             std::strcmp(x.parent().name(), ppr.c_str()) == 0;
    });
    if (found) return found;
  }
  return {};
}

}  // namespace

void EndWithSectionBreak(pugi::xml_node body, const PartNames& n) {
  const std::string p = n.W("p");
  const std::string ppr_name = n.W("pPr");
  const std::string sect_name = n.W("sectPr");
  pugi::xml_node sect = LastElement(body, pugi::xml_node());
  if (sect && n.WordLocal(sect.name()) != "sectPr") sect = pugi::xml_node();
  pugi::xml_node last = LastElement(body, sect);
  if (!last || n.WordLocal(last.name()) != "p") {
    last = sect ? body.insert_child_before(p.c_str(), sect) : body.append_child(p.c_str());
  }
  pugi::xml_node ppr = last.child(ppr_name.c_str());
  if (!ppr) ppr = last.prepend_child(ppr_name.c_str());
  // In a paragraph's properties the section comes last but for their revision.
  pugi::xml_node change = ppr.child(n.W("pPrChange").c_str());
  if (sect) {
    if (change) {
      ppr.insert_move_before(sect, change);
    } else {
      ppr.append_move(sect);
    }
  } else if (change) {
    ppr.insert_child_before(sect_name.c_str(), change);
  } else {
    ppr.append_child(sect_name.c_str());
  }
}

void StartOnNewPage(pugi::xml_node body, const PartNames& n) {
  pugi::xml_node sect = FirstSection(body, n);
  if (!sect) return;
  const std::string val = n.W("val");
  const std::string start = n.W("start");
  if (pugi::xml_attribute type = sect.child(n.W("type").c_str()).attribute(val.c_str())) {
    if (std::strcmp(type.value(), "continuous") == 0 ||
        std::strcmp(type.value(), "nextColumn") == 0) {
      type.set_value("nextPage");
    }
  }
  pugi::xml_node numbering = sect.child(n.W("pgNumType").c_str());
  if (!numbering) numbering = InsertInOrder(sect, n, "pgNumType");
  if (!numbering.attribute(start.c_str())) numbering.append_attribute(start.c_str()) = "1";
}

}  // namespace corvane::word::combine
