#include "update/planned_files.h"

bool PlannedFilesInPlace(Files& files, const std::string& folder, const std::vector<ProgramFile>& version,
                         const std::vector<PlannedFile>& plan) {
    for (const ProgramFile& file : version) {
        const std::string path = folder + file.path;
        if (files.Size(path) != file.size || files.Sha256(path) != file.sha256) return false;
    }
    for (const PlannedFile& file : plan)
        if (file.change == Change::Remove && files.Size(folder + file.path) >= 0) return false;
    return !version.empty();
}
