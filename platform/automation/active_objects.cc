#include "platform/automation/active_objects.h"

#include <map>

namespace corvane::automation {

namespace {
std::map<std::string, Shared<void>>& Table() {
  thread_local std::map<std::string, Shared<void>> table;
  return table;
}
}  // namespace

void RegisterActiveObject(const std::string& prog_id, Shared<void> object) {
  Table()[prog_id] = std::move(object);
}

Shared<void> GetActiveObject(const std::string& prog_id) {
  auto& table = Table();
  auto it = table.find(prog_id);
  return it == table.end() ? nullptr : it->second;
}

void RevokeActiveObject(const std::string& prog_id, const void* object) {
  auto& table = Table();
  auto it = table.find(prog_id);
  if (it != table.end() && it->second.get() == object) {
    // Move the reference out first: releasing it may run code that touches the table.
    Shared<void> held = std::move(it->second);
    table.erase(it);
  }
}

}  // namespace corvane::automation
