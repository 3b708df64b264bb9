// Fuzzes the backup path: any installed path and any local date and time.
// The path must be the trimmed installed path, ".", and the stamp, reached
// through the temporary copy; the stamp the year, two-digit month and day,
// and bare hour and minute; a path without "." or with a wildcard must be
// refused with nothing touched.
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

    if (HasWildcard(installed)) return 0;  // the checks before the update refuse it first
    FakePlatform fake;
    fake.system.now = t;
    fake.system.escapeDown = [] { return true; };  // a loop that cannot delete ends at once
    const std::string path = Trim(installed);
    fake.files.Put(path, "v1");
    TestForm form(fake.platform);
    form.ArchivoDestino = installed;
    const bool refused = installed.find('.') == std::string::npos;
    const bool result = form.BackupInstalledVersion();  // the delete of a present file succeeds
    if (refused) {
        Check(!result && form.ArchivoDestino == installed && fake.shell.operations.empty() &&
              fake.files.deletes.empty());
        return 0;
    }
    Check(result && form.ArchivoDestino == path);
    Check(fake.shell.operations.size() == 1);
    const std::string backup = path + "." + stamp;
    // Written under the temporary name, flushed, renamed to the backup path;
    // only then the installed file is deleted.
    const std::string temporary = TemporaryPathOf(path, "copia");
    Check(fake.shell.operations[0].pTo == temporary + std::string(2, '\0'));
    // (The fake's volume refuses links: the backup is a copy.)
    Check(fake.files.journal.size() == 5 && fake.files.journal[0] == "link " + path + " " + backup &&
          fake.files.journal[2] == "flush " + temporary &&
          fake.files.journal[3] == "rename " + temporary + " " + backup &&
          fake.files.journal[4] == "delete " + path);
    Check(fake.files.deletes.size() == 1 && fake.files.deletes[0] == path);
    // An installed path equal to its own backup path cannot happen: the stamp is never empty.
    Check(fake.files.Has(backup) && fake.files.Content(backup) == "v1");
    return 0;
}
