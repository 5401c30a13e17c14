// The names the merge saves its documents under, for the run and for those who
// tell in advance what a run will write (`corvane check`).
#ifndef CORVANE_ENGINE_OUTPUT_NAMES_H_
#define CORVANE_ENGINE_OUTPUT_NAMES_H_

#include <cstdint>
#include <string>

namespace corvane {

// The file record `nOrdinal` (from 1) is saved to when saving automatically: the
// template's folder (mOutilFichiers::GetFolderPath), then `sOutputFileName`, the
// ordinal in decimal and ".doc". Never fails.
std::string OutputDocumentName(const std::string& sModelePath, const std::string& sOutputFileName,
                               int32_t nOrdinal);

}  // namespace corvane

#endif  // CORVANE_ENGINE_OUTPUT_NAMES_H_
