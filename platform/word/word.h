// The word-processor object model the merge drives: the objects and operations it
// uses, under the object model's names. Every call may throw corvane::Error (number
// and description); a reference that is none raises error 91 when used.
//
// Strings are UTF-8. Character positions are 32-bit and count UTF-16 code units of
// the main story, with every paragraph mark, end-of-cell mark, end-of-row mark and
// field begin, separator and end mark counting as one position.
#ifndef CORVANE_PLATFORM_WORD_WORD_H_
#define CORVANE_PLATFORM_WORD_WORD_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/automation/ref.h"

namespace corvane {
class FileSystem;
}

namespace corvane::word {

class Application;
class Documents;
class Document;
class MailMerge;
class MailMergeFields;
class MailMergeField;
class Range;
class Selection;
class Tables;
class Table;
class Columns;
class Rows;
class Cell;
class StoryRange;
class Field;
class Row;

// Enumeration over a collection. Next() stores the next item and returns true, or
// returns false at the end.
template <class T>
class Enumerator {
 public:
  virtual ~Enumerator() = default;
  virtual bool Next(Ref<T>* item) = 0;
};

class Range {
 public:
  virtual ~Range() = default;
  // Paragraph marks read as "\r", end-of-cell and end-of-row marks as "\r\a". A
  // field whose begin mark lies inside the range shows its result only; a range
  // that starts inside a field's code shows that code. The Code() range of a field
  // reads its instruction text as stored.
  virtual std::string Text() = 0;
  // Replaces the range's content. "\r" starts a paragraph; "\n", "\r\n" and "\v"
  // are line breaks; "\t" a tab; characters XML cannot hold are dropped. The text
  // takes the formatting of what it replaces (of a field: its displayed result).
  // Afterwards the range spans the text written. A range over part of a field,
  // over a table's edge or a section break, or a table's range, throws
  // kErrBadRange and changes nothing.
  virtual void SetText(const std::string& text) = 0;
  virtual int32_t Start() = 0;
  virtual int32_t End() = 0;
  // True when this range lies within `other` (same story, start and end inside).
  virtual bool InRange(const Ref<word::Range>& other) = 0;
  // As SetText(""). Over a whole cell (its range, with or without the end-of-cell
  // mark) it empties the cell to one paragraph, keeping the cell.
  virtual void Delete() = 0;
};

class Selection {
 public:
  virtual ~Selection() = default;
  virtual Ref<word::Range> Range() = 0;
  // Inserts text in front of / behind the selection and extends the selection
  // over it.
  virtual void InsertBefore(const std::string& text) = 0;
  virtual void InsertAfter(const std::string& text) = 0;
};

class MailMergeField {
 public:
  virtual ~MailMergeField() = default;
  // The range of the field's code: its text is the instruction text as stored.
  virtual Ref<word::Range> Code() = 0;
  // Makes the application's selection span the field, begin mark to end mark.
  virtual void Select() = 0;
  // The field's own range, begin mark to end mark: what Select() makes the
  // selection span, without moving the selection. Setting its text replaces the
  // whole field. The application must be running and the document open.
  virtual Ref<word::Range> Range() = 0;
  // Removes the field, begin mark to end mark; bookmarks inside stay.
  virtual void Delete() = 0;
};

class MailMergeFields {
 public:
  virtual ~MailMergeFields() = default;
  // Visits the fields present when it starts, in document order, skipping those
  // removed since; fields added meanwhile are not visited.
  virtual Ref<Enumerator<MailMergeField>> NewEnum() = 0;
  virtual int32_t Count() = 0;
  // Puts a field with code " MERGEFIELD <name> " and result «name» in place of the
  // range's content (a cell's range keeps its end-of-cell mark).
  virtual Ref<MailMergeField> Add(const Ref<word::Range>& range, const std::string& name) = 0;
  // A service to the merge engine, which looks fields up as it reads their codes
  // (field_code.h); the collection keeps an index by that reading for it.
  // Fast scan: the first field in collection order whose code, split at every
  // single blank, has fewer than three items, or has `name` at item 2 and, when
  // `match_path` is true, `path` between its first "<" and first ">". With
  // `match_path` a code whose bracket path the merge cannot read (error 6 of
  // field_code.h) stops the scan too; without it such a code counts by its name.
  // None when no field qualifies. Gives the field that a scan over NewEnum()
  // reading each code would stop at, without visiting the others. `matched`, when
  // given, tells a field that matches from one whose code stops the scan because
  // the merge cannot read it.
  virtual Ref<MailMergeField> FindFirst(const std::string& name, const std::string& path,
                                        bool match_path, bool* matched = nullptr) = 0;
};

class MailMerge {
 public:
  virtual ~MailMerge() = default;
  virtual Ref<MailMergeFields> Fields() = 0;
};

class Cell {
 public:
  virtual ~Cell() = default;
  // Ends just after the end-of-cell mark.
  virtual Ref<word::Range> Range() = 0;
};

class Columns {
 public:
  virtual ~Columns() = default;
  virtual int32_t Count() = 0;  // the table's grid width
};

class Rows {
 public:
  virtual ~Rows() = default;
  virtual int32_t Count() = 0;
  // Appends a copy of the last row with every cell emptied to one paragraph.
  virtual void Add() = 0;
};

class Table {
 public:
  virtual ~Table() = default;
  virtual Ref<word::Range> Range() = 0;
  virtual Ref<word::Columns> Columns() = 0;
  virtual Ref<word::Rows> Rows() = 0;
  // The column-th cell of row `row` (both 1-based); an error when it does not exist.
  virtual Ref<word::Cell> Cell(int32_t row, int32_t column) = 0;
};

// The top-level tables of the main story, in document order.
class Tables {
 public:
  virtual ~Tables() = default;
  virtual Ref<Enumerator<Table>> NewEnum() = 0;
  virtual int32_t Count() = 0;
  virtual Ref<Table> Item(int32_t index) = 0;  // 1-based
};

// Every story of a document with its fields of every kind, for a merge that fills
// fields where they stand (Word mode), beside the main story's merge fields above.
// While a document's stories are being edited through these objects, the objects
// of the main story above (merge fields, ranges, tables, selection) are not to be
// used on it; edits through them are saved with the document.

// A piece of a field's instruction: text as stored, or a field nested there.
struct FieldCodePiece {
  std::string text;
  Ref<word::Field> field;  // none for text
};

class Field {
 public:
  virtual ~Field() = default;
  // The instruction between the field's begin and separate marks, in document
  // order: its text, and the fields nested in it as pieces of their own.
  virtual std::vector<FieldCodePiece> CodePieces() = 0;
  // False once the field, or a field that holds it, has been replaced.
  virtual bool Exists() = 0;
  // Replaces the whole field, begin mark to end mark, the fields nested in it
  // included, by `text`, formatted as the field's displayed result was (as its
  // begin mark's run when it shows none): "\n", "\r" and "\v" give line breaks,
  // "\t" tabs; characters XML cannot hold are dropped; an empty text leaves
  // nothing. Throws kErrBadRange, changing nothing, for a field whose marks lie in
  // different paragraphs, and kErrObjectDeleted once it no longer exists.
  virtual void ReplaceWith(const std::string& text) = 0;
  // The innermost table row that holds the field (not counting the tables of a
  // text box the field is outside of); none outside tables.
  virtual Ref<word::Row> Row() = 0;
};

class Row {
 public:
  virtual ~Row() = default;
  // Whether `other` is this very row / a row of the same table.
  virtual bool IsSame(const Ref<word::Row>& other) = 0;
  virtual bool InSameTable(const Ref<word::Row>& other) = 0;
  // Inserts a copy of the row just below it, its fields and text as they stand,
  // and gives the copy. Bookmarks and comment anchors are left out of the copy and
  // identifiers that must stay unique are renumbered.
  virtual Ref<word::Row> InsertCopyBelow() = 0;
  // The outermost fields inside the row, in document order (the same objects as
  // the story's for the same fields).
  virtual std::vector<Ref<word::Field>> Fields() = 0;
};

class StoryRange {
 public:
  virtual ~StoryRange() = default;
  // "main", "header", "footer", "footnotes" or "endnotes".
  virtual std::string StoryType() = 0;
  // The part that holds the story, e.g. "word/header1.xml".
  virtual std::string PartName() = 0;
  // The outermost fields of the story, in document order: in tables, content
  // controls and text boxes too (a text box's drawing and its fallback copy each
  // hold their own fields).
  virtual std::vector<Ref<word::Field>> Fields() = 0;
};

class Document {
 public:
  virtual ~Document() = default;
  virtual Ref<word::MailMerge> MailMerge() = 0;
  // The main story, then every header and footer of every section, the footnotes
  // and the endnotes, each part once, in the order the main part relates them.
  // Comments are not among them.
  virtual std::vector<Ref<word::StoryRange>> StoryRanges() = 0;
  virtual Ref<word::Tables> Tables() = 0;
  virtual Ref<word::Range> Range(int32_t start, int32_t end) = 0;
  // Writes an OOXML package under `file_name`, atomically.
  virtual void SaveAs(const std::string& file_name) = 0;
  // Closes without saving.
  virtual void Close() = 0;
};

class Documents {
 public:
  virtual ~Documents() = default;
  // A new document from the template at `template_path`.
  virtual Ref<Document> Add(const std::string& template_path, bool visible) = 0;
};

class Application {
 public:
  virtual ~Application() = default;
  virtual Ref<word::Documents> Documents() = 0;
  virtual Ref<word::Selection> Selection() = 0;
  virtual bool Visible() = 0;
  virtual void SetVisible(bool visible) = 0;
  // Closes every document without saving; later calls fail with an error.
  virtual void Quit() = 0;
};

// The ProgID the merge finds or starts its application under.
inline constexpr const char* kApplicationProgId = "Word.Application";

// A new application of the OOXML document engine. Not registered as active. It
// saves documents through `files` (null: FileSystem::Default()), which must
// outlive it.
Ref<Application> NewApplication(FileSystem* files = nullptr);

// How many applications NewApplication made are alive, on every thread: while
// any is, the library's code is in use.
int LiveApplications() noexcept;

// Makes the next document that `app`, an application NewApplication made, adds
// its document number `number` (1 or more), as if it had added number - 1
// before: the name that error descriptions quote is then the one that document
// has in a single run, when a merge is split among several applications.
void NumberNextDocument(const Ref<Application>& app, int32_t number);

}  // namespace corvane::word

#endif  // CORVANE_PLATFORM_WORD_WORD_H_
