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

// The *left-th element child of kind `wanted`, counting through the same
// wrappers, or empty; stops at it.
pugi::xml_node NthWrapped(const Names& names, pugi::xml_node parent, Kind wanted, int32_t* left) {
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
    Kind k = names.Classify(c);
    if (k == wanted) {
      if (--*left == 0) return c;
    } else if (k == Kind::kSdt || k == Kind::kCustomXml) {
      pugi::xml_node in = k == Kind::kSdt ? ContentOf(names, c, Kind::kSdtContent) : c;
      if (pugi::xml_node found = NthWrapped(names, in, wanted, left)) return found;
    }
  }
  return pugi::xml_node();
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
  int32_t left = column;
  return NthWrapped(names_, table.rows[static_cast<size_t>(row - 1)], Kind::kTc, &left);
}

void Story::AddRow(TableRec& table) {
  WriteAddedField();
  // The new row is built from the last one's frame alone (row and cell
  // properties, each cell's first paragraph without its content): copying the
  // whole row would copy the content it then throws away.
  pugi::xml_node last = table.rows.back();
  if (table.frame && table.frame_of == last && table.frame_generation == frame_generation_) {
    // Built from the row this one was built as: the same row again.
    pugi::xml_node tr = last.parent().insert_copy_after(table.frame, last);
    table.rows.push_back(tr);
    table.frame_of = tr;
    Touch();
    return;
  }
  const Names& n = names_;
  // The row, its cells and their paragraphs start as copies of the last row's,
  // emptied: a copy shares the names and values parsed with the document, where
  // an element made from a name allocates its own, and so would every row copied
  // from the frame.
  auto emptied = [](pugi::xml_node copy) {
    while (pugi::xml_node c = copy.first_child()) copy.remove_child(c);
    return copy;
  };
  auto drop_ids = [&](pugi::xml_node x) {
    for (const std::string* id : {&n.para_id(), &n.text_id()}) {
      if (id->empty()) continue;
      while (pugi::xml_attribute a = x.attribute(id->c_str())) x.remove_attribute(a);
    }
  };
  pugi::xml_node tr = emptied(last.parent().insert_copy_after(last, last));
  drop_ids(tr);
  auto add_cell = [&](pugi::xml_node src) {
    pugi::xml_node tc = emptied(tr.append_copy(src));
    pugi::xml_node src_tcpr = src.child(q_.tcPr.c_str());
    pugi::xml_node src_para;
    ForEachWrapped(n, src, Kind::kP, [&](pugi::xml_node p) {
      if (!src_para) src_para = p;
    });
    // A paragraph standing before the cell properties keeps that place.
    bool para_first = false;
    if (src_para && src_tcpr && src_para.parent() == src) {
      for (pugi::xml_node c = src.first_child(); c && c != src_tcpr; c = c.next_sibling()) {
        if (c == src_para) para_first = true;
      }
    }
    auto add_para = [&] {
      if (!src_para) return tc.append_child(q_.p.c_str());
      pugi::xml_node para = tc.append_copy(src_para);
      drop_ids(para);
      for (pugi::xml_node c = para.first_child(); c;) {
        pugi::xml_node next = c.next_sibling();
        if (n.Classify(c) != Kind::kPPr) para.remove_child(c);
        c = next;
      }
      return para;
    };
    pugi::xml_node para;
    if (para_first) para = add_para();
    if (src_tcpr) {
      pugi::xml_node tcpr = tc.append_copy(src_tcpr);
      RemoveChildren(n, tcpr, {"vMerge", "cellIns", "cellDel", "cellMerge", "tcPrChange"});
    }
    if (!para_first) para = add_para();
    pugi::xml_node ppr = para.child(q_.pPr.c_str());
    RemoveChildren(n, ppr, {"pPrChange", "sectPr"});
    RemoveChildren(n, ppr.child(q_.rPr.c_str()), {"ins", "del", "moveFrom", "moveTo", "rPrChange"});
  };
  for (pugi::xml_node c = last.first_child(); c; c = c.next_sibling()) {
    Kind k = n.Classify(c);
    if (k == Kind::kTc) {
      add_cell(c);
    } else if (k == Kind::kTrPr || k == Kind::kTblPrEx) {
      tr.append_copy(c);
    }
  }
  // Cells wrapped in content controls or custom XML come out of their wrappers,
  // after the others: a copied wrapper would repeat its identifiers.
  ForEachWrapped(n, last, Kind::kTc, [&](pugi::xml_node tc) {
    if (tc.parent() != last) add_cell(tc);
  });
  RemoveChildren(n, tr.child(n.WName("trPr").c_str()), {"ins", "del", "trPrChange"});
  table.rows.push_back(tr);
  // Building a row from this one gives this one's frame again, so the next row
  // can be a copy of it as it stands now, before content goes in.
  if (table.frame) table.frame.parent().remove_child(table.frame);
  table.frame = SpareArea().append_copy(tr);
  table.frame_of = tr;
  table.frame_generation = frame_generation_;
  Touch();
}

}  // namespace corvane::word
