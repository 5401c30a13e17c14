#include "engine/field_lookup.h"

#include <functional>

#include "platform/word/field_code.h"

namespace corvane::engine {

namespace {

bool Matches(const std::string& code, const std::string& name, const std::string& path,
             bool match_path) {
  // Both parts are read whatever the name gives, as the plain scan reads them.
  std::string_view field_name = word::FieldNameView(code);
  if (!match_path) return field_name == name;
  std::string_view field_path = word::BracketPathView(code);
  return field_name == name && field_path == path;
}

Ref<word::MailMergeField> ScanAll(const Ref<word::MailMergeFields>& fields, const std::string& name,
                                  const std::string& path, bool match_path) {
  Ref<word::Enumerator<word::MailMergeField>> fields_enum = fields->NewEnum();
  Ref<word::MailMergeField> field;
  while (fields_enum->Next(&field)) {
    if (Matches(field->Code()->Text(), name, path, match_path)) return field;
  }
  return nullptr;
}

}  // namespace

Ref<word::MailMergeField> FirstFieldNamed(const Ref<word::MailMergeFields>& fields,
                                          const std::string& name, const std::string& path,
                                          bool match_path) {
  bool matched = false;
  Ref<word::MailMergeField> found = fields->FindFirst(name, path, match_path, &matched);
  if (!found || matched) return found;
  // A code that stopped the fast scan is read as the plain scan would read it, so
  // that a malformed code fails here with the scan's error.
  if (Matches(found->Code()->Text(), name, path, match_path)) return found;
  // FindFirst stops at every code with an unreadable path; a name-only scan reads
  // no path and goes past it.
  return ScanAll(fields, name, path, match_path);
}

bool HasTable(const Ref<word::Document>& doc, int16_t position) {
  return position >= 1 && position <= doc->Tables()->Count();
}

size_t FieldIndex::KeyHash::operator()(const KeyView& k) const noexcept {
  size_t h = std::hash<std::string_view>()(k.first);
  return h ^
         (std::hash<std::string_view>()(k.second) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

void FieldIndex::Clear() {
  entries_.clear();
  valid_ = false;
  last_valid_ = false;
}

void FieldIndex::Add(const std::string& name, const std::string& path, int16_t entry) {
  last_valid_ = false;
  entries_[{name, path}].push_back(entry);
}

const std::vector<int16_t>* FieldIndex::Find(const std::string& name,
                                             const std::string& path) const {
  if (last_valid_ && name == last_name_ && path == last_path_) return last_found_;
  auto it = entries_.find(KeyView(name, path));
  last_found_ = it == entries_.end() ? nullptr : &it->second;
  last_name_ = name;
  last_path_ = path;
  last_valid_ = true;
  return last_found_;
}

}  // namespace corvane::engine
