// Tables, Table, Columns, Rows and Cell.
#include <algorithm>

#include "platform/word/word_errors.h"
#include "platform/word/word_impl.h"

namespace corvane::word {

namespace {

// Only the type and start node are set. Every other field keeps its default.
Extent NodeExtent(Extent::Type type, pugi::xml_node n) {
  Extent x;
  x.type = type;
  x.a = n;
  return x;
}

// A table object: the w:tbl, pinned, checked on every use.
class TableHandle {
 public:
  TableHandle(Shared<DocImpl> doc, pugi::xml_node tbl)
      : anchor_(std::move(doc), NodeExtent(Extent::kTable, tbl)) {}

  // Every use goes through here, so any table operation on a table that is no longer live throws
  // "object deleted" and names the document.
  Story& story() {
    Story& s = anchor_.doc().story();
    if (!s.IsLive(anchor_.extent())) {
      ThrowWordError(kErrObjectDeleted, "The table is no longer in " + anchor_.doc().name());
    }
    return s;
  }
  // Returns the pinned node without checking that it is still live.
  pugi::xml_node tbl() const { return anchor_.extent().a; }
  const Shared<DocImpl>& doc() const { return anchor_.doc_ptr(); }

 private:
  Anchor anchor_;
};

class CellImpl : public Cell {
 public:
  CellImpl(Shared<DocImpl> doc, pugi::xml_node tc)
      : anchor_(std::move(doc), NodeExtent(Extent::kCell, tc)) {}
  // A cell checks that it is still live before each Range, as a table handle does.
  Ref<word::Range> Range() override {
    if (!anchor_.doc().story().IsLive(anchor_.extent())) {
      ThrowWordError(kErrObjectDeleted, "The cell is no longer in " + anchor_.doc().name());
    }
    return MakeRange(anchor_.doc_ptr(), anchor_.extent());
  }

 private:
  Anchor anchor_;
};

class ColumnsImpl : public Columns {
 public:
  explicit ColumnsImpl(TableHandle table) : table_(std::move(table)) {}
  // Counts the gridCol entries. If there are none, it counts the cells of the widest row.
  int32_t Count() override { return table_.story().GridWidth(table_.tbl()); }

 private:
  TableHandle table_;
};

class RowsImpl : public Rows {
 public:
  explicit RowsImpl(TableHandle table) : table_(std::move(table)) {}
  int32_t Count() override {
    // Table() builds the row record on the first call and reuses it afterwards.
    return static_cast<int32_t>(table_.story().Table(table_.tbl()).rows.size());
  }
  void Add() override {
    Story& s = table_.story();
    // The new row is modeled on the table's last row.
    s.AddRow(s.Table(table_.tbl()));
  }

 private:
  TableHandle table_;
};

class TableImpl : public Table {
 public:
  TableImpl(Shared<DocImpl> doc, pugi::xml_node tbl) : table_(std::move(doc), tbl) {}

  Ref<word::Range> Range() override {
    // The call is made only for its liveness check. Its result is not used.
    table_.story();
    return MakeRange(table_.doc(), NodeExtent(Extent::kTable, table_.tbl()));
  }
  Ref<word::Columns> Columns() override {
    table_.story();
    return MakeRef<ColumnsImpl>(table_);
  }
  Ref<word::Rows> Rows() override {
    table_.story();
    return MakeRef<RowsImpl>(table_);
  }
  // Row and column are 1-based. On failure, the message names the table by its 1-based place in
  // the document, e.g. "table 3", or as "the table" if it is no longer listed.
  Ref<word::Cell> Cell(int32_t row, int32_t column) override {
    Story& s = table_.story();
    pugi::xml_node tc = s.Cell(s.Table(table_.tbl()), row, column);
    if (!tc) {
      const auto& tables = s.Tables();
      auto it = std::find(tables.begin(), tables.end(), table_.tbl());
      std::string which = it == tables.end() ? std::string("the table")
                                             : "table " + std::to_string(it - tables.begin() + 1);
      ThrowWordError(kErrNoSuchMember, "The requested cell (row " + std::to_string(row) +
                                           ", cell " + std::to_string(column) + ") of " + which +
                                           " does not exist");
    }
    return MakeRef<CellImpl>(table_.doc(), tc);
  }

 private:
  TableHandle table_;
};

class TableEnumerator : public Enumerator<Table> {
 public:
  // Enumerates a snapshot of the table list. The story is pinned for the enumerator's life and
  // unpinned only if it is still open when the enumerator ends.
  TableEnumerator(Shared<DocImpl> doc, std::vector<pugi::xml_node> tables)
      : doc_(std::move(doc)), tables_(std::move(tables)) {
    doc_->story().Pin();  // the snapshot's nodes stay testable
  }
  ~TableEnumerator() override {
    if (Story* s = doc_->story_if_open()) s->Unpin();
  }

  // Tables detached since the snapshot are skipped. At the end, it sets the item to null and
  // returns false.
  bool Next(Ref<Table>* item) override {
    Story& s = doc_->story();
    while (next_ < tables_.size()) {
      pugi::xml_node tbl = tables_[next_++];
      if (s.IsAttached(tbl)) {
        *item = MakeRef<TableImpl>(doc_, tbl);
        return true;
      }
    }
    *item = nullptr;
    return false;
  }

 private:
  Shared<DocImpl> doc_;
  std::vector<pugi::xml_node> tables_;
  size_t next_ = 0;
};

class TablesImpl : public Tables {
 public:
  explicit TablesImpl(Shared<DocImpl> doc) : doc_(std::move(doc)) {}

  Ref<Enumerator<Table>> NewEnum() override {
    return MakeRef<TableEnumerator>(doc_, doc_->story().Tables());
  }
  int32_t Count() override { return static_cast<int32_t>(doc_->story().Tables().size()); }
  Ref<Table> Item(int32_t index) override {
    const auto& tables = doc_->story().Tables();
    // Indexes are 1-based, so 0 or anything past the count throws.
    if (index < 1 || static_cast<size_t>(index) > tables.size()) {
      ThrowWordError(kErrNoSuchMember,
                     "The requested member of the collection does not exist: "
                     "table " +
                         std::to_string(index) + " of " + std::to_string(tables.size()) + " in " +
                         doc_->name());
    }
    return MakeRef<TableImpl>(doc_, tables[static_cast<size_t>(index - 1)]);
  }

 private:
  Shared<DocImpl> doc_;
};

}  // namespace

Ref<word::Tables> MakeTables(Shared<DocImpl> doc) { return MakeRef<TablesImpl>(std::move(doc)); }

}  // namespace corvane::word
