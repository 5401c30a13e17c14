#include "platform/word/field_collection.h"

#include <algorithm>
#include <bit>
#include <cstring>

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

void FieldCollection::Append(const Shared<FieldRec>& f) {
  f->order = (orders_.empty() ? 0 : orders_.back()) + kOrderGap;
  f->in_collection = true;
  live_.push_back(f);
  orders_.push_back(f->order);
  Index(f.get());
}

void FieldCollection::InsertAt(size_t index, const Shared<FieldRec>& f) {
  Compact();
  if (index >= live_.size()) {
    Append(f);
    return;
  }
  uint64_t before = index == 0 ? 0 : orders_[index - 1];
  uint64_t after = orders_[index];
  f->in_collection = true;
  live_.insert(live_.begin() + static_cast<std::ptrdiff_t>(index), f);
  orders_.insert(orders_.begin() + static_cast<std::ptrdiff_t>(index), 0);
  if (after - before < 2) {
    Renumber();  // indexes every member, f included
    return;
  }
  f->order = orders_[index] = before + (after - before) / 2;
  Index(f.get());
}

void FieldCollection::Remove(FieldRec* f) {
  if (!f->in_collection) return;
  size_t i = IndexOf(f);
  Unindex(f);
  f->in_collection = false;
  live_[i] = nullptr;  // the reference goes now, as it would with the slot
  ++removed_;
  if (removed_ * 2 > live_.size()) Compact();
}

void FieldCollection::Rekey(FieldRec* f) {
  if (!f->in_collection) return;
  Unindex(f);
  f->key = ParseFieldKey(f->code);
  Index(f);
}

size_t FieldCollection::IndexOf(const FieldRec* f) const {
  auto it = std::lower_bound(orders_.begin(), orders_.end(), f->order);
  return static_cast<size_t>(it - orders_.begin());
}

void FieldCollection::Compact() {
  if (removed_ == 0) return;
  size_t kept = 0;
  for (size_t i = 0; i < live_.size(); ++i) {
    if (!live_[i]) continue;
    live_[kept] = std::move(live_[i]);
    orders_[kept] = orders_[i];
    ++kept;
  }
  live_.resize(kept);
  orders_.resize(kept);
  removed_ = 0;
}

namespace {

// Keys hash as the bytes of their join ("name", or "name\0path") whether they
// come whole or in parts: the bytes go in eight at a time, in the order they come,
// a word made of the pieces' bytes where a piece ends inside one.
class KeyHasher {
 public:
  void Add(std::string_view s) {
    const char* p = s.data();
    size_t n = s.size();
    length_ += n;
    for (; fill_ != 0 && n != 0; --n) AddByte(*p++);
    for (; n >= 8; p += 8, n -= 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
      Mix(w);
    }
    for (; n != 0; --n) AddByte(*p++);
  }
  size_t Finish() const {
    uint64_t h = fill_ != 0 ? Step(h_, word_) : h_;
    h ^= length_;
    h ^= h >> 31;
    h *= 0xbf58476d1ce4e5b9ULL;
    return h ^ (h >> 29);
  }

 private:
  static uint64_t Step(uint64_t h, uint64_t w) {
    return (std::rotl(h, 23) ^ w) * 0x9e3779b97f4a7c15ULL;
  }
  void Mix(uint64_t w) { h_ = Step(h_, w); }
  void AddByte(char c) {
    word_ |= uint64_t{static_cast<unsigned char>(c)} << (8 * fill_);
    if (++fill_ == 8) {
      Mix(word_);
      word_ = 0;
      fill_ = 0;
    }
  }

  uint64_t h_ = 0;
  uint64_t word_ = 0;
  unsigned fill_ = 0;
  uint64_t length_ = 0;
};

}  // namespace

size_t FieldCollection::KeyHash::operator()(std::string_view joined) const noexcept {
  KeyHasher h;
  h.Add(joined);
  return h.Finish();
}

size_t FieldCollection::KeyHash::operator()(const KeyParts& k) const noexcept {
  KeyHasher h;
  h.Add(k.name);
  if (k.with_path) {
    h.Add(std::string_view("\0", 1));
    h.Add(k.path);
  }
  return h.Finish();
}

bool FieldCollection::KeyEq::operator()(const KeyParts& k, std::string_view joined) const noexcept {
  if (!k.with_path) return joined == k.name;
  return joined.size() == k.name.size() + 1 + k.path.size() &&
         joined.substr(0, k.name.size()) == k.name && joined[k.name.size()] == '\0' &&
         joined.substr(k.name.size() + 1) == k.path;
}

FieldCollection::Bucket& FieldCollection::BucketFor(BucketMap& map, const KeyParts& k) {
  auto it = map.find(k);
  if (it != map.end()) return it->second;
  std::string joined(k.name);
  if (k.with_path) {
    joined += '\0';
    joined += k.path;
  }
  return map.emplace(std::move(joined), Bucket()).first->second;
}

const FieldCollection::Bucket* FieldCollection::FindBucket(const BucketMap& map,
                                                           const KeyParts& k) const {
  auto it = map.find(k);
  return it == map.end() ? nullptr : &it->second;
}

namespace {

// Links f into a bucket kept in document order; new members mostly come last.
template <FieldRec* FieldRec::*Prev, FieldRec* FieldRec::*Next, class Bucket>
void Link(Bucket& b, FieldRec* f) {
  FieldRec* after = b.tail;
  if (b.head && f->order < b.head->order) {
    after = nullptr;
  } else {
    while (after && after->order > f->order) after = after->*Prev;
  }
  f->*Prev = after;
  f->*Next = after ? after->*Next : b.head;
  if (f->*Next) {
    (f->*Next)->*Prev = f;
  } else {
    b.tail = f;
  }
  if (after) {
    after->*Next = f;
  } else {
    b.head = f;
  }
}

template <FieldRec* FieldRec::*Prev, FieldRec* FieldRec::*Next, class Bucket>
void Unlink(Bucket& b, FieldRec* f) {
  if (f->*Prev) {
    (f->*Prev)->*Next = f->*Next;
  } else {
    b.head = f->*Next;
  }
  if (f->*Next) {
    (f->*Next)->*Prev = f->*Prev;
  } else {
    b.tail = f->*Prev;
  }
  f->*Prev = f->*Next = nullptr;
}

}  // namespace

void FieldCollection::Index(FieldRec* f) {
  Bucket* by_name = nullptr;
  Bucket* by_path = nullptr;
  switch (f->key.error) {
    case 0:
      by_path = &BucketFor(by_path_, KeyParts{f->key.name, f->key.path, true});
      by_name = &BucketFor(by_name_, KeyParts{f->key.name, {}, false});
      break;
    case kErrOverflow:
      by_name = &BucketFor(by_name_, KeyParts{f->key.name, {}, false});
      by_path = &unreadable_path_;
      break;
    default:
      by_name = &unreadable_name_;
      break;
  }
  f->name_bucket = by_name;
  f->path_bucket = by_path;
  Link<&FieldRec::name_prev, &FieldRec::name_next>(*by_name, f);
  if (by_path) Link<&FieldRec::path_prev, &FieldRec::path_next>(*by_path, f);
}

void FieldCollection::Unindex(FieldRec* f) {
  if (f->name_bucket) {
    Unlink<&FieldRec::name_prev, &FieldRec::name_next>(*static_cast<Bucket*>(f->name_bucket), f);
  }
  if (f->path_bucket) {
    Unlink<&FieldRec::path_prev, &FieldRec::path_next>(*static_cast<Bucket*>(f->path_bucket), f);
  }
  f->name_bucket = f->path_bucket = nullptr;
}

void FieldCollection::Renumber() {
  for (auto& [key, bucket] : by_path_) bucket = Bucket();
  for (auto& [key, bucket] : by_name_) bucket = Bucket();
  unreadable_name_ = Bucket();
  unreadable_path_ = Bucket();
  Compact();
  uint64_t order = 0;
  for (size_t i = 0; i < live_.size(); ++i) {
    FieldRec* f = live_[i].get();
    order += kOrderGap;
    f->order = orders_[i] = order;
    f->name_bucket = f->path_bucket = nullptr;
    f->name_prev = f->name_next = f->path_prev = f->path_next = nullptr;
    Index(f);
  }
}

FieldRec* FieldCollection::FindFirst(const std::string& name, const std::string& path,
                                     bool match_path) const {
  FieldRec* best = nullptr;
  auto consider = [&](const Bucket& b) {
    if (b.head && (best == nullptr || b.head->order < best->order)) best = b.head;
  };
  consider(unreadable_name_);
  if (match_path) {
    consider(unreadable_path_);
    if (const Bucket* b = FindBucket(by_path_, KeyParts{name, path, true})) consider(*b);
  } else {
    if (const Bucket* b = FindBucket(by_name_, KeyParts{name, {}, false})) consider(*b);
  }
  return best;
}

}  // namespace corvane::word
