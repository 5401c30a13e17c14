// Counted object reference, as automation clients hold them. A Ref may be none;
// using a none reference raises error 91 instead of dereferencing a null pointer.
#ifndef CORVANE_PLATFORM_AUTOMATION_REF_H_
#define CORVANE_PLATFORM_AUTOMATION_REF_H_

#include <memory>
#include <utility>

#include "platform/automation/error.h"
#include "platform/automation/object_cache.h"
#include "platform/automation/shared.h"

namespace corvane {

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}                  // NOLINT(google-explicit-constructor)
  Ref(Shared<T> p) : p_(std::move(p)) {}  // NOLINT(google-explicit-constructor)
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : p_(other.shared()) {}  // NOLINT(google-explicit-constructor)

  // Checked use: error 91 when the reference is none.
  T* operator->() const {
    if (!p_) ThrowObjectNotSet();
    return p_.get();
  }
  T& operator*() const { return *operator->(); }

  bool IsNothing() const { return p_ == nullptr; }
  explicit operator bool() const { return p_ != nullptr; }
  void Release() { p_.reset(); }

  const Shared<T>& shared() const { return p_; }
  T* get() const { return p_.get(); }

  friend bool operator==(const Ref& a, const Ref& b) { return a.p_ == b.p_; }

 private:
  Shared<T> p_;
};

template <class T, class... Args>
Ref<T> MakeRef(Args&&... args) {
  return Ref<T>(AllocateShared<T>(CachedAllocator<T>(), std::forward<Args>(args)...));
}

}  // namespace corvane

#endif  // CORVANE_PLATFORM_AUTOMATION_REF_H_
