// Fuzzes the backup path: any installed path and any local date and time.
// The path must be the installed file's true name, ".", and the stamp,
// reached through the temporary copy, with the program left as it was; the
// stamp the year, two-digit month and day, and bare hour and minute; a path
// without "." or with a wildcard must be refused with nothing touched.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "test_form.h"
#include "update/backup_names.h"
#include "form/text.h"
#include "form/form1.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool Digits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int fields[5] = {};
    const std::size_t head = sizeof fields < size ? sizeof fields : size;
    std::memcpy(fields, data, head);
    const LocalTime t{fields[0], fields[1], fields[2], fields[3], fields[4]};
    std::string installed(reinterpret_cast<const char*>(data) + head, size - head);
    installed.erase(std::remove(installed.begin(), installed.end(), '\0'), installed.end());  // a command line holds none

    const std::string stamp = BackupStamp(t);
    const bool valid = t.Year >= 1000 && t.Year <= 9999 && t.Month >= 1 && t.Month <= 12 &&
                       t.Day >= 1 && t.Day <= 31 && t.Hour >= 0 && t.Hour <= 23 &&
                       t.Minute >= 0 && t.Minute <= 59;
    if (valid) {
        Check(Digits(stamp) && stamp.size() >= 10 && stamp.size() <= 12);
        Check(stamp == std::to_string(t.Year) + (t.Month < 10 ? "0" : "") +
                           std::to_string(t.Month) + (t.Day < 10 ? "0" : "") +
                           std::to_string(t.Day) + std::to_string(t.Hour) +
                           std::to_string(t.Minute));
    }

    // The installed path as the command line gives it, checked first as the
    // sequence checks it (copy-only, from a new version on a share).
    if (installed.find('/') != std::string::npos) return 0;  // the command line's separator
    FakePlatform fake;
    fake.system.now = t;
    fake.system.escapeDown = [] { return true; };  // a loop that cannot go on ends at once
    const std::string newVersion = "\\\\srv\\dist\\nueva.bin";
    fake.files.Put(newVersion, "v2");
    fake.files.Put(fake.guard.TrueName(Trim(installed)), "v1");
    fake.system.commandLine = "act.exe " + newVersion + "/" + installed + "/";
    TestForm form(fake.platform);
    form.ReadCommandLine();
    if (form.CheckUpdate().way != WayOut::Done) {
        Check(fake.shell.operations.empty() && fake.files.deletes.empty());
        return 0;
    }
    Check(!HasWildcard(Trim(installed)));  // the checks refuse a wildcard in the path they take
    const std::string path = form.Subject().path;
    const bool refused = installed.find('.') == std::string::npos;
    const bool result = form.BackupInstalledVersion();
    if (refused) {
        Check(!result && form.ArchivoDestino == installed && fake.shell.operations.empty() &&
              fake.files.deletes.empty());
        return 0;
    }
    Check(result && form.ArchivoDestino == Trim(installed));
    const std::string backup = path + "." + stamp;
    // (The fake's volume refuses links: the backup is a copy.) Written under
    // the temporary name, flushed, renamed to the backup path; the program
    // itself is left as it was.
    const std::string temporary = TemporaryPathOf(path, "copia");
    Check(fake.shell.operations.size() == 1 && fake.shell.operations[0].pTo == temporary + std::string(2, '\0'));
    Check(fake.files.journal.size() == 4 && fake.files.journal[0] == "link " + path + " " + backup &&
          fake.files.journal[2] == "flush " + temporary &&
          fake.files.journal[3] == "rename " + temporary + " " + backup);
    Check(fake.files.deletes.empty() && fake.files.Content(path) == "v1");
    // An installed path equal to its own backup path cannot happen: the stamp is never empty.
    Check(fake.files.Has(backup) && fake.files.Content(backup) == "v1");
    return 0;
}
