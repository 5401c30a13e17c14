#include "engine/m_outil_fichiers.h"

namespace corvane::mOutilFichiers {

namespace {
#ifdef _WIN32
constexpr const char* kSeparators = "\\";
#else
// Paths on this host use "/"; "\" stays a separator so that paths written for
// the other platform still give their folder.
constexpr const char* kSeparators = "\\/";
#endif
}  // namespace

std::string GetFolderPath(const std::string& sPath) {
  if (sPath.empty()) return std::string();
  size_t last = sPath.find_last_of(kSeparators);
  if (last == std::string::npos) return std::string();
  return sPath.substr(0, last + 1);
}

bool FileExists(Env* env, const std::string& sPath) {
  std::string found = env->FindFirstFile(sPath);
  bool path_given = !sPath.empty();
  return !found.empty() && path_given;
}

}  // namespace corvane::mOutilFichiers
