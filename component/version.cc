#include "corvane/version.h"

namespace corvane {

const char* LibraryVersion() { return CORVANE_VERSION_STRING; }

}  // namespace corvane
