// The subscribers to one event of an object, called in the order they
// subscribed. A handler may subscribe and unsubscribe (itself or others) while
// the event runs: the event goes to those subscribed when it began that are
// still subscribed when their turn comes. A handler's exception is swallowed,
// so the object's own work goes on whatever its clients do.
#ifndef CORVANE_PLATFORM_AUTOMATION_HANDLER_LIST_H_
#define CORVANE_PLATFORM_AUTOMATION_HANDLER_LIST_H_

#include <cstdint>
#include <utility>
#include <vector>

namespace corvane {

template <typename Handler>
class HandlerList {
 public:
  void Add(uint64_t token, Handler handler) { handlers_.emplace_back(token, std::move(handler)); }

  // Does nothing for a token that is not subscribed.
  void Remove(uint64_t token) {
    for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
      if (it->first == token) {
        handlers_.erase(it);
        return;
      }
    }
  }

  bool empty() const { return handlers_.empty(); }

  // Calls every handler with `args`, which must not change while it runs (pass
  // copies of what a handler could change).
  template <typename... Args>
  void Raise(const Args&... args) noexcept {
    try {
      std::vector<uint64_t> tokens;
      tokens.reserve(handlers_.size());
      for (const auto& entry : handlers_) tokens.push_back(entry.first);
      for (uint64_t token : tokens) {
        Handler handler;
        for (const auto& entry : handlers_) {
          if (entry.first == token) handler = entry.second;
        }
        if (!handler) continue;
        try {
          handler(args...);
        } catch (...) {
          // A client's failure is not the object's: its work goes on.
        }
      }
    } catch (...) {
      // Out of memory while copying the list: the event is lost, the work goes on.
    }
  }

 private:
  std::vector<std::pair<uint64_t, Handler>> handlers_;
};

}  // namespace corvane

#endif  // CORVANE_PLATFORM_AUTOMATION_HANDLER_LIST_H_
