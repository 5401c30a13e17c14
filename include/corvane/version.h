// The version of the Corvane library a client runs against.
#ifndef CORVANE_VERSION_H_
#define CORVANE_VERSION_H_

namespace corvane {

// "major.minor.patch" of the loaded library.
const char* LibraryVersion();

}  // namespace corvane

#endif  // CORVANE_VERSION_H_
