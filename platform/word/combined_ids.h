// The identifiers a record's content brings into a combined document, made
// unique there: every record after the first has its annotation ids (bookmarks,
// revisions, move ranges), drawing ids, shape ids, note and comment ids shifted
// past those of the records before it, its bookmark names given the record's
// ordinal, its numbered lists pointed at list instances of their own, and the
// optional ids a copy may not repeat (paragraph and text ids, content-control
// ids) removed. Internal to platform/word.
#ifndef CORVANE_PLATFORM_WORD_COMBINED_IDS_H_
#define CORVANE_PLATFORM_WORD_COMBINED_IDS_H_

#include <functional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace corvane::word::combine {

// The qualified names to look for in one part, from the prefixes its root
// element binds (files from other tools may use other prefixes).
struct PartNames {
  explicit PartNames(pugi::xml_node root);
  PartNames() = default;

  std::string w = "w:";  // with the colon; "" for a default namespace
  std::string v = "v:";
  std::string docpr = "wp:docPr";
  std::string spid = "o:spid";
  std::string ole = "o:OLEObject";
  std::string para_id = "w14:paraId";
  std::string text_id = "w14:textId";
  std::string anchor_id = "wp14:anchorId";
  std::string edit_id = "wp14:editId";

  // "w:" + local.
  std::string W(std::string_view local) const { return w + std::string(local); }
  // The local name of a WordprocessingML element, or "" for another namespace's.
  std::string_view WordLocal(const char* qualified) const;
};

// The highest ids of each kind seen; -1 for none.
struct IdMaxima {
  long long annotation = -1;
  long long drawing = -1;
  long long shape = -1;  // the number that ends a VML shape id
  long long footnote = -1;
  long long endnote = -1;
  long long comment = -1;

  void Merge(const IdMaxima& other);
};

// Scans a tree for its highest ids.
void ScanIds(pugi::xml_node root, const PartNames& names, IdMaxima* maxima);

// How one record's ids change: each numeric id gains the shift of its kind.
struct RecordShift {
  int ordinal = 1;  // the record's place, 1 for the first
  long long annotation = 0;
  long long drawing = 0;
  long long shape = 0;
  long long footnote = 0;
  long long endnote = 0;
  long long comment = 0;
  // The list instance a numbering id of the record's content becomes (called
  // with the id as written, "0" never).
  std::function<std::string(const std::string& num_id)> renumber_list;
};

// Notes and comments a record's content refers to, by their ids before the
// shift, each once, in the order first met.
struct NoteReferences {
  std::vector<long long> footnotes;
  std::vector<long long> endnotes;
  std::vector<long long> comments;
};

// The name a bookmark of record `ordinal` (2 or more) takes: its own with
// "_<ordinal>", the first part cut so that the whole stays within the 40
// characters a bookmark name may have.
std::string RecordBookmarkName(std::string_view name, int ordinal);

// Applies `shift` to every element under `root` (itself included): ids shifted,
// bookmark names renamed together with the hyperlink anchors and field codes
// that name them, list instances renumbered, paragraph, text, drawing-edit and
// content-control ids dropped. `maxima` receives the highest ids written;
// `refs`, when given, the notes and comments referred to.
class RecordRenumberer {
 public:
  RecordRenumberer(const PartNames& names, const RecordShift& shift);
  void Apply(pugi::xml_node root, NoteReferences* refs);
  // Rewrites the field codes met by Apply that name a bookmark of the record;
  // call once every tree of the record went through Apply.
  void FinishFieldCodes();
  const IdMaxima& maxima() const { return maxima_; }

 private:
  void Visit(pugi::xml_node e, NoteReferences* refs);
  void ShiftId(pugi::xml_node e, const char* attribute, long long shift, long long* max,
               std::vector<long long>* seen);
  std::string ShapeId(const char* value);

  const PartNames& n_;
  const RecordShift& shift_;
  IdMaxima maxima_;
  std::string id_attr_, name_attr_, val_attr_, anchor_attr_, instr_attr_;
  std::string num_id_, instr_text_, sdt_pr_;
  std::unordered_set<std::string> bookmarks_;  // names before the rename
  std::vector<pugi::xml_node> field_codes_;    // w:instrText and w:fldSimple
};

}  // namespace corvane::word::combine

#endif  // CORVANE_PLATFORM_WORD_COMBINED_IDS_H_
