// Fuzzes the purge of old backups. The first line of the input is the
// installed path; each further line is a file that exists. The purge may
// delete only files of the installed file's folder that are named as its
// backups (IsOwnBackupName, compared without case), never the installed
// file itself, and nothing when the path names no file or the installed
// file is missing; every such backup must be gone afterwards. The folder is
// that of the installed file's true name.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "test_form.h"
#include "update/backup_names.h"
#include "form/text.h"
#include "form/form1.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::string installed, line;
    std::getline(in, installed);
    FakePlatform fake;
    while (std::getline(in, line)) fake.files.Put(line, "x");
    const auto before = fake.files.files;
    TestForm form(fake.platform);
    form.ArchivoDestino = installed;
    form.PurgeOldBackups();

    // The purge works in the folder of the true name ("C:app.exe", "..").
    const std::string path = fake.guard.TrueName(Trim(installed));
    const std::string name = FileNameOf(path);
    const std::string folder = path.substr(0, path.size() - name.size());
    const bool namesAFile = !name.empty() && !HasWildcard(path);
    const std::string upperName = fake.system.UpperCase(name);
    auto isBackup = [&](const std::string& file) {
        if (file.compare(0, folder.size(), folder) != 0) return false;
        const std::string rest = file.substr(folder.size());
        return rest.find('\\') == std::string::npos &&
               IsOwnBackupName(fake.system.UpperCase(rest), upperName);
    };
    const bool present = before.count(path) != 0;
    for (const auto& deleted : fake.files.deletes) {
        Check(namesAFile && present);
        Check(isBackup(deleted));
        Check(deleted != path);
    }
    for (const auto& [file, content] : before) {
        const bool gone = fake.files.files.count(file) == 0;
        Check(gone == (namesAFile && present && isBackup(file)));
    }
    Check(form.ArchivoDestino == installed);
    return 0;
}
