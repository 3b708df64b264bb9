#include "update/planned_files.h"

bool PlannedFilesInPlace(Files& files, const std::string& folder, const std::vector<ProgramFile>& planned) {
    for (const ProgramFile& file : planned) {
        const std::string path = folder + file.path;
        const long long size = files.Size(path);
        if (file.change == Change::Remove ? size >= 0
                                          : size < 0 || (!file.sha256.empty() &&
                                                         (size != file.size || files.Sha256(path) != file.sha256)))
            return false;
    }
    return !planned.empty();
}
