#include "engine/output_names.h"

#include "engine/m_outil_fichiers.h"

namespace corvane {

std::string OutputDocumentName(const std::string& sModelePath, const std::string& sOutputFileName,
                               int32_t nOrdinal) {
  return mOutilFichiers::GetFolderPath(sModelePath) + sOutputFileName + std::to_string(nOrdinal) +
         ".doc";
}

}  // namespace corvane
