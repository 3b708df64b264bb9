#include "update/planned_files.h"

bool PlannedFilesInPlace(Files& files, const std::string& folder, const std::vector<ProgramFile>& planned) {
    if (planned.empty()) return false;
    for (const ProgramFile& file : planned) {
        const std::string path = folder + file.path;
        if (file.change == Change::Remove) {
            if (files.Size(path) >= 0) return false;
            continue;
        }
        if (files.Size(path) < 0) return false;
        if (file.sha256.empty()) continue;
        if (files.Size(path) != file.size || files.Sha256(path) != file.sha256) return false;
    }
    return true;
}
