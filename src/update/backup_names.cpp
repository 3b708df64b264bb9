#include "update/backup_names.h"

#include "form/text.h"

std::string BackupStamp(const LocalTime& t) {
    return Decimal(t.Year, 4) + Decimal(t.Month, 2) + Decimal(t.Day, 2) + Decimal(t.Hour) +
           Decimal(t.Minute);
}

bool HasWildcard(const std::string& path) {
    return path.find_first_of("*?") != std::string::npos;
}

std::string FileNameOf(const std::string& path) {
    const auto end = path.find_last_of("\\:");
    return end == std::string::npos ? path : path.substr(end + 1);
}

std::string FolderOf(const std::string& path) {
    return path.substr(0, path.size() - FileNameOf(path).size());
}

std::string TemporaryPathOf(const std::string& installed, const char* what) {
    return installed + ".actualizador-" + what + ".tmp";
}

bool IsTemporaryName(const std::string& upperFileName, const std::string& upperInstalledName) {
    // TemporaryPathOf's infix and suffix, in upper case.
    const std::string prefix = upperInstalledName + ".ACTUALIZADOR-", suffix = ".TMP";
    return upperFileName.size() >= prefix.size() + suffix.size() &&
           upperFileName.compare(0, prefix.size(), prefix) == 0 &&
           upperFileName.compare(upperFileName.size() - suffix.size(), suffix.size(), suffix) == 0;
}

namespace {
// The order of the rest of a backup's name (after "<name>."): its stamp
// read as a date and a minute of the day, then its "-n" suffix (1 without
// one); 0 for a name this updater did not make.
unsigned long long OrderOf(const char* rest) {
    const auto digit = [&](std::size_t i) { return unsigned(rest[i] - '0'); };
    std::size_t n = 0;
    while (rest[n] >= '0' && rest[n] <= '9') ++n;
    if (n < 10 || n > 12) return 0;
    unsigned long long suffix = 1;
    if (rest[n] == '-') {
        suffix = 0;
        std::size_t i = n + 1;
        for (; rest[i] >= '0' && rest[i] <= '9' && i < n + 7; ++i) suffix = suffix * 10 + digit(i);
        if (rest[i] != '\0' || i == n + 1) return 0;
    } else if (rest[n] != '\0') {
        return 0;
    }
    unsigned long long date = 0;
    for (std::size_t i = 0; i < 8; ++i) date = date * 10 + digit(i);
    unsigned hour = digit(8), minute = digit(9);  // "97": 9:07
    if (n == 12) {
        hour = hour * 10 + minute;
        minute = digit(10) * 10 + digit(11);
    } else if (n == 11) {  // "115": 11:05 rather than 1:15, the later reading
        if (hour * 10 + minute <= 23) {
            hour = hour * 10 + minute;
            minute = digit(10);
        } else {
            minute = minute * 10 + digit(10);
        }
    }
    return ((date * 1440 + hour * 60 + minute) << 20) + suffix;
}
}  // namespace

std::string NewestBackupName(const std::vector<std::string>& names, const std::string& installedName) {
    std::string newest;
    unsigned long long best = 0;
    for (const std::string& name : names) {
        const unsigned long long order =
            name.size() > installedName.size() ? OrderOf(name.c_str() + installedName.size() + 1) : 0;
        if (newest.empty() || order > best) {
            newest = name;
            best = order;
        }
    }
    return newest;
}
