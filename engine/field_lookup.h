// Lookups the merge procedures repeat for every node: the first merge field of a
// document that a node's name (and path) names, and the field-table entries with
// a given name and path. Both give exactly what the plain scans give.
#ifndef CORVANE_ENGINE_FIELD_LOOKUP_H_
#define CORVANE_ENGINE_FIELD_LOOKUP_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/automation/ref.h"
#include "platform/word/word.h"

namespace corvane::engine {

// The first field of `fields`, in collection order, whose code names `name` at
// item 2 and, when `match_path`, has `path` between its first "<" and ">".
// Fails as the scan that reads every code in turn would: error 9 at a code with
// fewer than three items before the match, error 6 at an unreadable bracket path
// (only when `match_path`, since only then is the path read). None when no field
// matches.
Ref<word::MailMergeField> FirstFieldNamed(const Ref<word::MailMergeFields>& fields,
                                          const std::string& name, const std::string& path,
                                          bool match_path);

// Whether the document has a table at 1-based `position`: what counting its
// tables from the first until the count reaches `position` finds, from the count
// alone.
bool HasTable(const Ref<word::Document>& doc, int16_t position);

// Entries of the field table by (name, path), rebuilt once per record after the
// inventory. Lists hold entry indexes in ascending order.
class FieldIndex {
 public:
  void Clear();
  void Add(const std::string& name, const std::string& path, int16_t entry);
  // Marks the index unusable (it could not be built); callers then scan.
  void Invalidate() { valid_ = false; }
  void Validate() { valid_ = true; }
  bool valid() const { return valid_; }
  const std::vector<int16_t>* Find(const std::string& name, const std::string& path) const;

 private:
  // Looked up from views of the name and path, without copying them.
  using KeyView = std::pair<std::string_view, std::string_view>;
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(const KeyView& k) const noexcept;
    size_t operator()(const std::pair<std::string, std::string>& k) const noexcept {
      return (*this)(KeyView(k.first, k.second));
    }
  };
  struct KeyEq {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const noexcept {
      return std::string_view(a.first) == std::string_view(b.first) &&
             std::string_view(a.second) == std::string_view(b.second);
    }
  };
  std::unordered_map<std::pair<std::string, std::string>, std::vector<int16_t>, KeyHash, KeyEq>
      entries_;
  // The last lookup: the procedures ask for the same name and path several times
  // in a row.
  mutable std::string last_name_, last_path_;
  mutable const std::vector<int16_t>* last_found_ = nullptr;
  mutable bool last_valid_ = false;
  bool valid_ = false;
};

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_FIELD_LOOKUP_H_
