#pragma once
// An error as the updater reports it: a number and a Spanish description.
// Operations throw it; entry points (WinMain, the window procedure, the
// activation handler) catch it, so none ever leaves the program uncaught.
#include <exception>
#include <string>

struct Error {
    long Number;
    std::string Description;
    unsigned long SystemCode = 0;  // the system's own error code behind it, 0 when none
};

// The errors the updater raises, each number with its usual text.
namespace ErrorNumber {
constexpr long InvalidCall = 5;          // a text too long for the runtime
constexpr long OutOfMemory = 7;          // memory, or the window the system could not make
constexpr long SubscriptOutOfRange = 9;  // a position outside a text
constexpr long FileNotFound = 53;        // no file matches
constexpr long FileAlreadyExists = 58;   // a rename onto a name that is taken
constexpr long DiskFull = 61;
constexpr long PermissionDenied = 70;    // file in use, read-only or access refused
constexpr long PathFileAccess = 75;      // any other failure of a file operation
constexpr long PathNotFound = 76;        // the folder does not exist
constexpr long ObjectNotSet = 91;        // no form given where one is needed
}  // namespace ErrorNumber

inline const char* UsualText(long number) {
    switch (number) {
        case ErrorNumber::InvalidCall: return "Llamada a procedimiento no válida";
        case ErrorNumber::OutOfMemory: return "Memoria insuficiente";
        case ErrorNumber::SubscriptOutOfRange: return "Subíndice fuera del intervalo";
        case ErrorNumber::FileNotFound: return "No se ha encontrado el archivo";
        case ErrorNumber::FileAlreadyExists: return "El archivo ya existe";
        case ErrorNumber::DiskFull: return "Disco lleno";
        case ErrorNumber::PermissionDenied: return "Permiso denegado";
        case ErrorNumber::PathNotFound: return "No se ha encontrado la ruta de acceso";
        case ErrorNumber::ObjectNotSet: return "Variable de objeto no establecida";
        default: return "Error de acceso a la ruta o el archivo";
    }
}

// An error of that number, with its usual text or one of its own.
inline Error MakeError(long number, const char* text = nullptr) {
    return {number, text ? text : UsualText(number)};
}

// The error a failed file operation (delete, rename, flush, listing)
// raises, from the system's error code.
// The updater's number for a failed file operation (delete, rename, flush,
// listing), from the system's error code.
inline long FileErrorNumber(unsigned long systemCode) {
    switch (systemCode) {
        case 2:  // ERROR_FILE_NOT_FOUND
            return ErrorNumber::FileNotFound;
        case 3:    // ERROR_PATH_NOT_FOUND
        case 123:  // ERROR_INVALID_NAME
        case 161:  // ERROR_BAD_PATHNAME
            return ErrorNumber::PathNotFound;
        case 5:   // ERROR_ACCESS_DENIED (also read-only files and running programs)
        case 19:  // ERROR_WRITE_PROTECT
        case 32:  // ERROR_SHARING_VIOLATION
        case 33:  // ERROR_LOCK_VIOLATION
            return ErrorNumber::PermissionDenied;
        case 80:   // ERROR_FILE_EXISTS
        case 183:  // ERROR_ALREADY_EXISTS
            return ErrorNumber::FileAlreadyExists;
        case 39:   // ERROR_HANDLE_DISK_FULL
        case 112:  // ERROR_DISK_FULL
            return ErrorNumber::DiskFull;
        default:
            return ErrorNumber::PathFileAccess;
    }
}

// The error a failed file operation raises, with the system's code kept.
inline Error FileError(unsigned long systemCode) {
    Error e = MakeError(FileErrorNumber(systemCode));
    e.SystemCode = systemCode;
    return e;
}

// Runs one step on its own: an error it raises is dropped and the caller goes
// on with its next step.
template <class F>
void IgnoringErrors(F&& step) {
    try {
        step();
    } catch (const Error&) {
    } catch (const std::exception&) {
    }
}
