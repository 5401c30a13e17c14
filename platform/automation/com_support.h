// Small pieces every object of the automation surface uses: GUID comparison,
// the thread an object belongs to, and the barrier that keeps C++ exceptions
// from crossing into a client's C code.
#ifndef CORVANE_PLATFORM_AUTOMATION_COM_SUPPORT_H_
#define CORVANE_PLATFORM_AUTOMATION_COM_SUPPORT_H_

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include "corvane/automation.h"

// Vtable entries are called through the function types of whichever interface
// the caller holds (every one of them through IUnknown's), and we call client
// objects the same way: across the binary interface an interface pointer's C++
// type says nothing about the function's own. Code between these two marks is
// left out of the sanitizer's check of function types at indirect calls, both
// as caller and as callee.
#if defined(__clang__)
// clang-format off
#define CORVANE_BINARY_INTERFACE_BEGIN \
  _Pragma("clang attribute push (__attribute__((no_sanitize(\"function\"))), apply_to = function)")
// clang-format on
#define CORVANE_BINARY_INTERFACE_END _Pragma("clang attribute pop")
#else
#define CORVANE_BINARY_INTERFACE_BEGIN
#define CORVANE_BINARY_INTERFACE_END
#endif

namespace corvane::automation {

inline bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
// A null `riid` matches nothing.
inline bool IsIid(REFIID riid, const IID& iid) { return riid != nullptr && SameGuid(*riid, iid); }

// A number for the calling thread that no other thread of the process ever
// gets. Thread ids will not do: the C library hands an ended thread's id to the
// next thread it starts, which would then pass for the ended one.
inline uint64_t ThisThreadToken() noexcept {
  static std::atomic<uint64_t> last{0};
  thread_local const uint64_t token = last.fetch_add(1, std::memory_order_relaxed) + 1;
  return token;
}

// The thread that made an object; every call but AddRef and Release must come
// from it.
class OwnerThread {
 public:
  OwnerThread() : token_(ThisThreadToken()) {}
  bool IsCurrent() const noexcept { return ThisThreadToken() == token_; }

 private:
  uint64_t token_;
};

// Runs `body` (returning HRESULT) and turns any exception into a result code:
// out of memory is E_OUTOFMEMORY, anything else E_UNEXPECTED.
template <class F>
HRESULT Guarded(F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

// Clears an out pointer the caller gave, if any.
template <class T>
void ClearOut(T** out) noexcept {
  if (out != nullptr) *out = nullptr;
}

}  // namespace corvane::automation

#endif  // CORVANE_PLATFORM_AUTOMATION_COM_SUPPORT_H_
