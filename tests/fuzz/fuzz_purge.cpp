// Fuzzes the purge of old backups. The first line of the input is the
// installed path; each further line is a file that exists. The update is
// checked first, as the sequence checks it (copy-only, from a new version on
// a share); when the check refuses, the purge never runs. The purge may
// delete only files of the installed file's folder that are named as its
// backups (IsOwnBackupName, compared without case), or the whole of a
// backup folder that bears this updater's mark, never the installed file
// itself, and nothing when the installed file is missing. Where nothing
// else says the program may not be whole (no list or journal of this
// updater's in the folder), every such backup must be gone afterwards. The
// folder is that of the installed file's true name.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "test_form.h"
#include "update/backup_names.h"
#include "update/folder_records.h"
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
    if (installed.find('/') != std::string::npos) return 0;  // the command line's separator
    FakePlatform fake;
    const std::string newVersion = "\\\\srv\\dist\\nueva.bin";
    while (std::getline(in, line)) fake.files.Put(line, "x");
    fake.files.Put(newVersion, "new");
    const auto before = fake.files.files;
    fake.system.commandLine = "act.exe " + newVersion + "/" + installed + "/";
    TestForm form(fake.platform);
    form.ReadCommandLine();
    if (form.CheckUpdate().way != WayOut::Done) {
        Check(fake.files.deletes.empty());
        return 0;
    }
    form.PurgeOldBackups();

    const std::string path = form.Subject().path;
    const std::string folder = form.Subject().folder;
    Check(path == fake.guard.TrueName(Trim(installed)));
    Check(path.compare(0, folder.size(), folder) == 0);
    const std::string upperName = fake.system.UpperCase(path.substr(folder.size()));
    const auto marked = [&](const std::string& backup) {
        return before.count(backup + "\\" + kBackupMarkName) != 0;
    };
    auto isBackup = [&](const std::string& file) {
        if (file.compare(0, folder.size(), folder) != 0) return false;
        const std::string rest = file.substr(folder.size());
        const std::size_t slash = rest.find('\\');
        if (slash == std::string::npos) return IsOwnBackupName(fake.system.UpperCase(rest), upperName);
        const std::string top = rest.substr(0, slash);
        return IsOwnBackupName(fake.system.UpperCase(top), upperName) && marked(folder + top);
    };
    const bool present = before.count(path) != 0;
    for (const auto& deleted : fake.files.deletes) {
        Check(present);
        Check(isBackup(deleted));
        Check(deleted != path);
    }
    bool records = false;
    for (const auto& [file, content] : before)
        records = records || file == folder + kInstalledListName || file == folder + kJournalName;
    for (const auto& [file, content] : before) {
        const bool gone = fake.files.files.count(file) == 0;
        if (gone) Check(present && isBackup(file));
        if (!records) Check(gone == (present && isBackup(file)));
    }
    Check(form.ArchivoDestino == installed);
    return 0;
}
