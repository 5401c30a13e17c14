// The calling thread's table of running objects, keyed by ProgID. A registered
// object is held (kept alive) until it is revoked or the thread ends.
#ifndef CORVANE_PLATFORM_AUTOMATION_ACTIVE_OBJECTS_H_
#define CORVANE_PLATFORM_AUTOMATION_ACTIVE_OBJECTS_H_

#include <memory>
#include <string>

#include "platform/automation/shared.h"

namespace corvane::automation {

void RegisterActiveObject(const std::string& prog_id, Shared<void> object);
// The object registered under prog_id on this thread, or null.
Shared<void> GetActiveObject(const std::string& prog_id);
// Revokes prog_id's registration if it is `object`.
void RevokeActiveObject(const std::string& prog_id, const void* object);

}  // namespace corvane::automation

#endif  // CORVANE_PLATFORM_AUTOMATION_ACTIVE_OBJECTS_H_
