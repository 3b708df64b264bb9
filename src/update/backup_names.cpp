#include "update/backup_names.h"

#include <algorithm>

#include "update/text.h"

std::string BackupStamp(const LocalTime& t) {
    return Decimal(t.Year, 4) + Decimal(t.Month, 2) + Decimal(t.Day, 2) + Decimal(t.Hour) +
           Decimal(t.Minute);
}

bool HasWildcard(const std::string& path) {
    return path.find_first_of("*?") != std::string::npos;
}

std::string FileNameOf(const std::string& path) {
    const auto slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

Error DeleteError(unsigned long systemCode) {
    switch (systemCode) {
        case 2:  // ERROR_FILE_NOT_FOUND
            return {ErrorNumber::FileNotFound, "No se ha encontrado el archivo"};
        case 3:    // ERROR_PATH_NOT_FOUND
        case 123:  // ERROR_INVALID_NAME
        case 161:  // ERROR_BAD_PATHNAME
            return {ErrorNumber::PathNotFound, "No se ha encontrado la ruta de acceso"};
        case 5:   // ERROR_ACCESS_DENIED (also read-only files and running programs)
        case 19:  // ERROR_WRITE_PROTECT
        case 32:  // ERROR_SHARING_VIOLATION
        case 33:  // ERROR_LOCK_VIOLATION
            return {ErrorNumber::PermissionDenied, "Permiso denegado"};
        case 80:   // ERROR_FILE_EXISTS
        case 183:  // ERROR_ALREADY_EXISTS
            return {ErrorNumber::FileAlreadyExists, "El archivo ya existe"};
        case 39:   // ERROR_HANDLE_DISK_FULL
        case 112:  // ERROR_DISK_FULL
            return {ErrorNumber::DiskFull, "Disco lleno"};
        default:
            return {ErrorNumber::PathFileAccess, "Error de acceso a la ruta o el archivo"};
    }
}

std::string FolderOf(const std::string& path) {
    return path.substr(0, path.size() - FileNameOf(path).size());
}

std::string TemporaryPathOf(const std::string& installed, const char* what) {
    return installed + ".actualizador-" + what + ".tmp";
}

bool IsTemporaryName(const std::string& upperFileName, const std::string& upperInstalledName) {
    const std::string prefix = upperInstalledName + ".ACTUALIZADOR-", suffix = ".TMP";
    return upperFileName.size() >= prefix.size() + suffix.size() &&
           upperFileName.compare(0, prefix.size(), prefix) == 0 &&
           upperFileName.compare(upperFileName.size() - suffix.size(), suffix.size(), suffix) == 0;
}

namespace {
bool AllDigits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

long Number(const std::string& digits) {
    long n = 0;
    for (char c : digits) n = n * 10 + (c - '0');
    return n;
}

// The order of a backup's name: date, minute of the day, suffix; -1 when
// the name carries no stamp of this updater.
struct BackupOrder {
    long date = -1, minute = -1, suffix = -1;
    bool operator<(const BackupOrder& o) const {
        if (date != o.date) return date < o.date;
        if (minute != o.minute) return minute < o.minute;
        return suffix < o.suffix;
    }
};

BackupOrder OrderOf(const std::string& rest) {
    BackupOrder order;
    const auto dash = rest.find('-');
    const std::string stamp = rest.substr(0, dash);
    const std::string suffix = dash == std::string::npos ? "1" : rest.substr(dash + 1);
    if (!AllDigits(stamp) || stamp.size() < 10 || stamp.size() > 12 || !AllDigits(suffix) ||
        suffix.size() > 6)
        return order;
    const std::string hm = stamp.substr(8);
    long hour = 0, minute = 0;
    if (hm.size() == 2) {
        hour = hm[0] - '0';
        minute = hm[1] - '0';
    } else if (hm.size() == 4) {
        hour = Number(hm.substr(0, 2));
        minute = Number(hm.substr(2));
    } else if (Number(hm.substr(0, 2)) <= 23) {  // "115": 11:05 rather than 1:15
        hour = Number(hm.substr(0, 2));
        minute = hm[2] - '0';
    } else {
        hour = hm[0] - '0';
        minute = Number(hm.substr(1));
    }
    order.date = Number(stamp.substr(0, 8));
    order.minute = hour * 60 + minute;
    order.suffix = Number(suffix);
    return order;
}
}  // namespace

std::string NewestBackupName(const std::vector<std::string>& names, const std::string& installedName) {
    std::string newest;
    BackupOrder best;
    for (const std::string& name : names) {
        const BackupOrder order = OrderOf(name.substr(std::min(name.size(), installedName.size() + 1)));
        if (newest.empty() || best < order) {
            newest = name;
            best = order;
        }
    }
    return newest;
}
