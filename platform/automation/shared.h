// Shared ownership for the objects of one apartment. An object model's objects
// are made, used and released on one thread, so their reference counts need no
// atomic instructions; std::shared_ptr uses them as soon as the process has a
// second thread (a merge spread over threads, or a host with threads of its
// own), and the object model copies references on every call. With libstdc++
// these are its shared pointers with a plain counter; elsewhere the standard
// ones.
#ifndef CORVANE_PLATFORM_AUTOMATION_SHARED_H_
#define CORVANE_PLATFORM_AUTOMATION_SHARED_H_

#include <memory>
#include <utility>

namespace corvane {

#if defined(__GLIBCXX__)
template <class T>
using Shared = std::__shared_ptr<T, __gnu_cxx::_S_single>;
template <class T>
using Weak = std::__weak_ptr<T, __gnu_cxx::_S_single>;
template <class T>
using EnableShared = std::__enable_shared_from_this<T, __gnu_cxx::_S_single>;

template <class T, class... Args>
Shared<T> MakeShared(Args&&... args) {
  return std::__make_shared<T, __gnu_cxx::_S_single>(std::forward<Args>(args)...);
}
template <class T, class Alloc, class... Args>
Shared<T> AllocateShared(const Alloc& alloc, Args&&... args) {
  return std::__allocate_shared<T, __gnu_cxx::_S_single>(alloc, std::forward<Args>(args)...);
}
#else
template <class T>
using Shared = std::shared_ptr<T>;
template <class T>
using Weak = std::weak_ptr<T>;
template <class T>
using EnableShared = std::enable_shared_from_this<T>;

template <class T, class... Args>
Shared<T> MakeShared(Args&&... args) {
  return std::make_shared<T>(std::forward<Args>(args)...);
}
template <class T, class Alloc, class... Args>
Shared<T> AllocateShared(const Alloc& alloc, Args&&... args) {
  return std::allocate_shared<T>(alloc, std::forward<Args>(args)...);
}
#endif

}  // namespace corvane

#endif  // CORVANE_PLATFORM_AUTOMATION_SHARED_H_
