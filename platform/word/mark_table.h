// Field marks to their fields: a table keyed by node address with open
// addressing, so that registering and forgetting the marks of the fields a merge
// writes and fills by the thousand allocates nothing. Internal to platform/word.
#ifndef CORVANE_PLATFORM_WORD_MARK_TABLE_H_
#define CORVANE_PLATFORM_WORD_MARK_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/automation/shared.h"

namespace corvane::word {

template <class Key, class Value>
class MarkTable {
 public:
  void Set(const Key* key, Shared<Value> value) {
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    size_t i = Home(key);
    Slot* free_slot = nullptr;
    for (;; i = (i + 1) & (slots_.size() - 1)) {
      Slot& s = slots_[i];
      if (s.key == key) {
        s.value = std::move(value);
        return;
      }
      if (s.key == Tombstone() && free_slot == nullptr) free_slot = &s;
      if (s.key == nullptr) break;
    }
    if (free_slot == nullptr) {
      free_slot = &slots_[i];
      ++used_;
    }
    free_slot->key = key;
    free_slot->value = std::move(value);
    ++size_;
  }

  Value* Find(const Key* key) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = Home(key);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& s = slots_[i];
      if (s.key == key) return s.value.get();
      if (s.key == nullptr) return nullptr;
    }
  }

  void Erase(const Key* key) {
    if (slots_.empty()) return;
    for (size_t i = Home(key);; i = (i + 1) & (slots_.size() - 1)) {
      Slot& s = slots_[i];
      if (s.key == key) {
        s.key = Tombstone();
        s.value.reset();
        --size_;
        return;
      }
      if (s.key == nullptr) return;
    }
  }

  size_t size() const { return size_; }

 private:
  struct Slot {
    const Key* key = nullptr;
    Shared<Value> value;
  };

  static const Key* Tombstone() { return reinterpret_cast<const Key*>(alignof(std::max_align_t)); }

  size_t Home(const Key* key) const {
    uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ULL;
    return static_cast<size_t>(h >> 32) & (slots_.size() - 1);
  }

  // Doubles when live entries fill a quarter, else rebuilds at the same size to
  // drop the tombstones.
  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    size_t capacity = old.empty() ? 64 : (size_ * 4 > old.size() ? old.size() * 2 : old.size());
    slots_.assign(capacity, Slot());
    used_ = size_ = 0;
    for (Slot& s : old) {
      if (s.key != nullptr && s.key != Tombstone()) Set(s.key, std::move(s.value));
    }
  }

  std::vector<Slot> slots_;  // a power of two in size
  size_t size_ = 0;          // live entries
  size_t used_ = 0;          // live entries and tombstones
};

}  // namespace corvane::word

#endif  // CORVANE_PLATFORM_WORD_MARK_TABLE_H_
