// Fields of a story and the live merge-field collection with its lookup index.
// Internal to platform/word.
#ifndef CORVANE_PLATFORM_WORD_FIELD_COLLECTION_H_
#define CORVANE_PLATFORM_WORD_FIELD_COLLECTION_H_

#include <cstdint>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/automation/shared.h"
#include "platform/word/field_code.h"

namespace corvane::word {

// One field of the main story. Complex fields hold their w:fldChar marks (sep may
// be empty: a field without result); simple fields hold their w:fldSimple.
struct FieldRec : EnableShared<FieldRec> {
  pugi::xml_node begin, sep, end;
  pugi::xml_node simple;
  // A field added but not yet written (Story::AddField): the placeholder that
  // stands where its runs go. Empty once they are written.
  pugi::xml_node unwritten;
  Weak<FieldRec> parent;        // the field this one is nested in
  bool in_parent_code = false;  // nested in the parent's instruction text
  bool alive = true;
  bool merge = false;  // first word of the code is MERGEFIELD
  bool in_collection = false;
  std::string code;     // the instruction text as stored
  FieldKey key;         // ParseFieldKey(code)
  uint64_t order = 0;   // document order among collection members
  uint64_t serial = 0;  // creation order, for enumerations
  // Where the collection's index holds it (FieldCollection's own bookkeeping): a
  // bucket by name and one by path, each a list in document order.
  void* name_bucket = nullptr;
  void* path_bucket = nullptr;
  FieldRec* name_prev = nullptr;
  FieldRec* name_next = nullptr;
  FieldRec* path_prev = nullptr;
  FieldRec* path_next = nullptr;

  bool is_simple() const { return static_cast<bool>(simple); }
  pugi::xml_node first_mark() const { return is_simple() ? simple : begin ? begin : unwritten; }
};

// True when the first word of `code` is MERGEFIELD in any case.
bool IsMergeFieldCode(std::string_view code);

// The live merge fields in document order, indexed by the key the merge looks
// them up by. Order keys are spaced so that an insertion rarely renumbers.
class FieldCollection {
 public:
  // Appends a field that follows every member (the initial scan).
  void Append(const Shared<FieldRec>& f);
  // Inserts a field before the member at `index` (size() appends).
  void InsertAt(size_t index, const Shared<FieldRec>& f);
  void Remove(FieldRec* f);
  // Re-reads f's key after its code changed (f stays where it is).
  void Rekey(FieldRec* f);

  size_t size() const { return live_.size() - removed_; }
  const std::vector<Shared<FieldRec>>& members() {
    Compact();
    return live_;
  }

  // The first member, in document order, that a scan reading each code would stop
  // at: a code the merge cannot read, or the name (and path) asked for.
  FieldRec* FindFirst(const std::string& name, const std::string& path, bool match_path) const;

 private:
  // Members of one key, linked through the fields themselves in document order:
  // indexing and unindexing a field allocate nothing.
  struct Bucket {
    FieldRec* head = nullptr;
    FieldRec* tail = nullptr;
  };
  // Buckets by name, or by name and path joined by a NUL; looked up from the parts
  // without joining them. Buckets stay when they empty, so that the fields can
  // keep pointers to theirs.
  struct KeyParts {
    std::string_view name, path;
    bool with_path;
  };
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view joined) const noexcept;
    size_t operator()(const KeyParts& k) const noexcept;
  };
  struct KeyEq {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
    bool operator()(const KeyParts& k, std::string_view joined) const noexcept;
    bool operator()(std::string_view joined, const KeyParts& k) const noexcept {
      return (*this)(k, joined);
    }
  };
  using BucketMap = std::unordered_map<std::string, Bucket, KeyHash, KeyEq>;

  Bucket& BucketFor(BucketMap& map, const KeyParts& k);
  const Bucket* FindBucket(const BucketMap& map, const KeyParts& k) const;
  void Index(FieldRec* f);
  void Unindex(FieldRec* f);
  void Renumber();
  size_t IndexOf(const FieldRec* f) const;
  // Drops the slots of removed members.
  void Compact();

  // The members in document order, with their order keys beside them. A removal
  // empties the member's slot and leaves its key, so that removing the fields of a
  // large story one by one is not quadratic; the slots go at the next positional
  // access or once they are half the table.
  std::vector<Shared<FieldRec>> live_;
  std::vector<uint64_t> orders_;
  size_t removed_ = 0;
  BucketMap by_path_;
  BucketMap by_name_;
  Bucket unreadable_name_;  // error 9: fewer than three items
  Bucket unreadable_path_;  // error 6: bracket positions past 32767
};

}  // namespace corvane::word

#endif  // CORVANE_PLATFORM_WORD_FIELD_COLLECTION_H_
