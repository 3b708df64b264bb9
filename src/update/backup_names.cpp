#include "update/backup_names.h"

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
        default:
            return {ErrorNumber::PathFileAccess, "Error de acceso a la ruta o el archivo"};
    }
}
