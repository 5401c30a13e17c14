// Makes the XML library's allocations fail once a budget is spent, for as long as
// the object lives, so that tests can see what running out of memory in the
// middle of a parse gives. Not thread-safe: for tests that parse on one thread.
#ifndef CORVANE_TESTS_SUPPORT_PARSER_MEMORY_BUDGET_H_
#define CORVANE_TESTS_SUPPORT_PARSER_MEMORY_BUDGET_H_

#include <cstddef>
#include <pugixml.hpp>

namespace corvane::test {

class ParserMemoryBudget {
 public:
  explicit ParserMemoryBudget(size_t bytes)
      : allocate_(pugi::get_memory_allocation_function()),
        deallocate_(pugi::get_memory_deallocation_function()) {
    left_ = bytes;
    previous_allocate_ = allocate_;
    pugi::set_memory_management_functions(Allocate, deallocate_);
  }
  ~ParserMemoryBudget() { pugi::set_memory_management_functions(allocate_, deallocate_); }
  ParserMemoryBudget(const ParserMemoryBudget&) = delete;
  ParserMemoryBudget& operator=(const ParserMemoryBudget&) = delete;

 private:
  static void* Allocate(size_t size) {
    if (size > left_) return nullptr;
    left_ -= size;
    return previous_allocate_(size);
  }

  static inline size_t left_ = 0;
  static inline pugi::allocation_function previous_allocate_ = nullptr;
  pugi::allocation_function allocate_;
  pugi::deallocation_function deallocate_;
};

}  // namespace corvane::test

#endif  // CORVANE_TESTS_SUPPORT_PARSER_MEMORY_BUDGET_H_
