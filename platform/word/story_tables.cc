// Tables of the story: rows kept in a vector per table so that row counts, cell
// lookups and appended rows cost nothing in the size of the table.
#include <algorithm>
#include <initializer_list>

#include "platform/word/story.h"
#include "platform/word/story_edit.h"
#include "platform/word/story_walk.h"

namespace corvane::word {

namespace {

// Calls f for each element child of `parent` of kind `wanted`, looking through
// w:sdt and w:customXml wrappers.
template <class F>
void ForEachWrapped(const Names& names, pugi::xml_node parent, Kind wanted, F&& f) {
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
    Kind k = names.Classify(c);
    if (k == wanted) {
      f(c);
    } else if (k == Kind::kSdt) {
      ForEachWrapped(names, ContentOf(names, c, Kind::kSdtContent), wanted, f);
    } else if (k == Kind::kCustomXml) {
      ForEachWrapped(names, c, wanted, f);
    }
  }
}

}  // namespace

TableRec& Story::Table(pugi::xml_node tbl) {
  auto& rec = table_recs_[tbl.internal_object()];
  if (!rec) {
    rec = std::make_unique<TableRec>();
    rec->tbl = tbl;
    ForEachWrapped(names_, tbl, Kind::kTr, [&](pugi::xml_node tr) { rec->rows.push_back(tr); });
  }
  return *rec;
}

int32_t Story::GridWidth(pugi::xml_node tbl) {
  int32_t width = 0;
  for (pugi::xml_node c = tbl.first_child(); c; c = c.next_sibling()) {
    if (names_.Classify(c) != Kind::kTblGrid) continue;
    for (pugi::xml_node g = c.first_child(); g; g = g.next_sibling()) {
      if (names_.Classify(g) == Kind::kGridCol) ++width;
    }
  }
  if (width > 0) return width;
  // No grid: the widest row.
  for (pugi::xml_node tr : Table(tbl).rows) {
    int32_t cells = 0;
    ForEachWrapped(names_, tr, Kind::kTc, [&](pugi::xml_node) { ++cells; });
    width = std::max(width, cells);
  }
  return width;
}

pugi::xml_node Story::Cell(TableRec& table, int32_t row, int32_t column) {
  if (row < 1 || static_cast<size_t>(row) > table.rows.size() || column < 1) {
    return pugi::xml_node();
  }
  pugi::xml_node found;
  int32_t seen = 0;
  ForEachWrapped(names_, table.rows[static_cast<size_t>(row - 1)], Kind::kTc,
                 [&](pugi::xml_node tc) {
                   if (++seen == column) found = tc;
                 });
  return found;
}

void Story::AddRow(TableRec& table) {
  pugi::xml_node last = table.rows.back();
  pugi::xml_node tr = last.parent().insert_copy_after(last, last);
  const Names& n = names_;
  auto drop_ids = [&](pugi::xml_node e) {
    if (!n.para_id().empty()) e.remove_attribute(n.para_id().c_str());
    if (!n.text_id().empty()) e.remove_attribute(n.text_id().c_str());
  };
  drop_ids(tr);
  // Cells wrapped in content controls or custom XML come out of their wrappers:
  // a copied wrapper would repeat its identifiers.
  std::vector<pugi::xml_node> cells;
  ForEachWrapped(n, tr, Kind::kTc, [&](pugi::xml_node tc) { cells.push_back(tc); });
  for (pugi::xml_node tc : cells) {
    if (tc.parent() != tr) tr.append_move(tc);
  }
  for (pugi::xml_node c = tr.first_child(); c;) {
    pugi::xml_node next = c.next_sibling();
    Kind k = n.Classify(c);
    if (k != Kind::kTrPr && k != Kind::kTblPrEx && k != Kind::kTc) tr.remove_child(c);
    c = next;
  }
  RemoveChildren(n, tr.child(n.WName("trPr").c_str()), {"ins", "del", "trPrChange"});
  for (pugi::xml_node tc : cells) {
    pugi::xml_node tcpr = tc.child(q_.tcPr.c_str());
    RemoveChildren(n, tcpr, {"vMerge", "cellIns", "cellDel", "cellMerge", "tcPrChange"});
    pugi::xml_node para;
    ForEachWrapped(n, tc, Kind::kP, [&](pugi::xml_node p) {
      if (!para) para = p;
    });
    pugi::xml_node top = para;  // para, or the wrapper under tc that holds it
    while (top && top.parent() != tc) top = top.parent();
    for (pugi::xml_node c = tc.first_child(); c;) {
      pugi::xml_node next = c.next_sibling();
      if (c != tcpr && c != top) tc.remove_child(c);
      c = next;
    }
    if (top != para) {
      tc.append_move(para);
      tc.remove_child(top);
    }
    if (!para) para = tc.append_child(q_.p.c_str());
    drop_ids(para);
    for (pugi::xml_node c = para.first_child(); c;) {
      pugi::xml_node next = c.next_sibling();
      if (n.Classify(c) != Kind::kPPr) para.remove_child(c);
      c = next;
    }
    pugi::xml_node ppr = para.child(q_.pPr.c_str());
    RemoveChildren(n, ppr, {"pPrChange", "sectPr"});
    RemoveChildren(n, ppr.child(q_.rPr.c_str()), {"ins", "del", "moveFrom", "moveTo", "rPrChange"});
  }
  table.rows.push_back(tr);
  Touch();
}

}  // namespace corvane::word
