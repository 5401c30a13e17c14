// mOutilFichiers: the folder part of a path, and whether a path names a file.
#ifndef CORVANE_ENGINE_M_OUTIL_FICHIERS_H_
#define CORVANE_ENGINE_M_OUTIL_FICHIERS_H_

#include <string>

#include "platform/env.h"

namespace corvane::mOutilFichiers {

// The first characters of `sPath` up to and including its last separator, or ""
// when it has none. "\" is a separator; on a POSIX host "/" is one too, so that
// "/models/letter.dotx" gives "/models/". Never fails.
std::string GetFolderPath(const std::string& sPath);

// True when `sPath` is not "" and the directory lookup for normal files finds a
// match for it: a regular file (links followed) whose name does not start with
// "."; "*" and "?" in the last component match as in a listing. The lookup is
// made even for "". Errors of the lookup reach the caller.
bool FileExists(Env* env, const std::string& sPath);

}  // namespace corvane::mOutilFichiers

#endif  // CORVANE_ENGINE_M_OUTIL_FICHIERS_H_
