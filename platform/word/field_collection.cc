#include "platform/word/field_collection.h"

#include <algorithm>

#include "platform/automation/error.h"

namespace corvane::word {

namespace {

constexpr uint64_t kOrderGap = uint64_t{1} << 24;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool IsMergeFieldCode(std::string_view code) {
  size_t i = 0;
  while (i < code.size() && IsBlank(code[i])) ++i;
  constexpr std::string_view kKeyword = "MERGEFIELD";
  if (code.size() - i < kKeyword.size()) return false;
  for (size_t k = 0; k < kKeyword.size(); ++k) {
    char c = code[i + k];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kKeyword[k]) return false;
  }
  size_t after = i + kKeyword.size();
  return after == code.size() || IsBlank(code[after]);
}

void FieldCollection::Append(const std::shared_ptr<FieldRec>& f) {
  f->order = (live_.empty() ? 0 : live_.back()->order) + kOrderGap;
  f->in_collection = true;
  live_.push_back(f);
  Index(f.get());
}

void FieldCollection::InsertAt(size_t index, const std::shared_ptr<FieldRec>& f) {
  if (index >= live_.size()) {
    Append(f);
    return;
  }
  uint64_t before = index == 0 ? 0 : live_[index - 1]->order;
  uint64_t after = live_[index]->order;
  f->in_collection = true;
  live_.insert(live_.begin() + static_cast<std::ptrdiff_t>(index), f);
  if (after - before < 2) {
    Renumber();  // indexes every member, f included
    return;
  }
  f->order = before + (after - before) / 2;
  Index(f.get());
}

void FieldCollection::Remove(FieldRec* f) {
  if (!f->in_collection) return;
  size_t i = IndexOf(f);
  Unindex(f);
  live_.erase(live_.begin() + static_cast<std::ptrdiff_t>(i));
  f->in_collection = false;
}

void FieldCollection::Rekey(FieldRec* f) {
  if (!f->in_collection) return;
  Unindex(f);
  f->key = ParseFieldKey(f->code);
  Index(f);
}

size_t FieldCollection::IndexOf(const FieldRec* f) const {
  auto it = std::lower_bound(
      live_.begin(), live_.end(), f->order,
      [](const std::shared_ptr<FieldRec>& m, uint64_t order) { return m->order < order; });
  return static_cast<size_t>(it - live_.begin());
}

void FieldCollection::Index(FieldRec* f) {
  Ord ord{f->order, f};
  switch (f->key.error) {
    case 0:
      by_path_[PathKey(f->key.name, f->key.path)].insert(ord);
      by_name_[f->key.name].insert(ord);
      break;
    case kErrOverflow:
      by_name_[f->key.name].insert(ord);
      unreadable_path_.insert(ord);
      break;
    default:
      unreadable_name_.insert(ord);
      break;
  }
}

void FieldCollection::Unindex(FieldRec* f) {
  Ord ord{f->order, f};
  auto erase = [&](std::unordered_map<std::string, std::set<Ord>>& map, const std::string& k) {
    auto it = map.find(k);
    if (it == map.end()) return;
    it->second.erase(ord);
    if (it->second.empty()) map.erase(it);
  };
  switch (f->key.error) {
    case 0:
      erase(by_path_, PathKey(f->key.name, f->key.path));
      erase(by_name_, f->key.name);
      break;
    case kErrOverflow:
      erase(by_name_, f->key.name);
      unreadable_path_.erase(ord);
      break;
    default:
      unreadable_name_.erase(ord);
      break;
  }
}

void FieldCollection::Renumber() {
  by_path_.clear();
  by_name_.clear();
  unreadable_name_.clear();
  unreadable_path_.clear();
  uint64_t order = 0;
  for (auto& f : live_) {
    order += kOrderGap;
    f->order = order;
    Index(f.get());
  }
}

FieldRec* FieldCollection::FindFirst(const std::string& name, const std::string& path,
                                     bool match_path) const {
  const Ord* best = nullptr;
  auto consider = [&](const std::set<Ord>& s) {
    if (!s.empty() && (best == nullptr || s.begin()->first < best->first)) best = &*s.begin();
  };
  consider(unreadable_name_);
  if (match_path) {
    consider(unreadable_path_);
    auto it = by_path_.find(PathKey(name, path));
    if (it != by_path_.end()) consider(it->second);
  } else {
    auto it = by_name_.find(name);
    if (it != by_name_.end()) consider(it->second);
  }
  return best == nullptr ? nullptr : best->second;
}

}  // namespace corvane::word
