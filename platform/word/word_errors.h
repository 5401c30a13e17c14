// Every error the document engine raises: one number per reason, in one table.
// Descriptions are built at the throw site and name the object or file and say why.
#ifndef CORVANE_PLATFORM_WORD_WORD_ERRORS_H_
#define CORVANE_PLATFORM_WORD_WORD_ERRORS_H_

#include <cstdint>
#include <string>

#include "platform/automation/error.h"

namespace corvane::word {

enum WordError : int32_t {
  kErrTemplateNotFound = 5001,    // a template that does not exist or is not a file
  kErrNotAPackage = 5002,         // not a zip: binary .doc/.dot, RTF, text, anything else
  kErrNoMainPart = 5003,          // a zip without a main document part
  kErrMalformedPart = 5004,       // a part the engine must read is not well-formed XML
  kErrUnsafePackage = 5005,       // absurd sizes (zip bomb), ".." or absolute entry names
  kErrReadFailed = 5006,          // the file exists but cannot be read
  kErrDamagedPackage = 5007,      // a zip whose entries disagree with their headers or CRC
  kErrUnsupportedPackage = 5008,  // encrypted entries, compression other than deflate
  kErrSaveFailed = 5010,          // the target folder is missing or cannot be written
  kErrNoSuchMember = 5020,        // Item, Cell or a position that does not exist
  kErrApplicationQuit = 5021,     // a call on an application after Quit
  kErrDocumentClosed = 5022,      // a call on a closed document or one of its objects
  kErrObjectDeleted = 5023,       // a field or range whose content was removed
  kErrBadRange = 5024,            // a range edit the story cannot take
  kErrNotCombinable = 5025,       // a document that cannot join a combined document
};

[[noreturn]] inline void ThrowWordError(WordError number, std::string description) {
  throw Error(number, std::move(description));
}

// Cannot open "<path>" as a template: <reason>.
[[noreturn]] inline void ThrowTemplateError(WordError number, const std::string& path,
                                            const std::string& reason) {
  throw Error(number, "Cannot open \"" + path + "\" as a template: " + reason + ".");
}

// Cannot save "<file>": <reason>.
[[noreturn]] inline void ThrowSaveError(const std::string& file, const std::string& reason) {
  throw Error(kErrSaveFailed, "Cannot save \"" + file + "\": " + reason + ".");
}

}  // namespace corvane::word

#endif  // CORVANE_PLATFORM_WORD_WORD_ERRORS_H_
