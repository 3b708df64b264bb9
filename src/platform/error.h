#pragma once
// An error as the updater reports it: a number and a Spanish description.
// Operations throw it; entry points (WinMain, the window procedure, the
// activation handler) catch it, so none ever leaves the program uncaught.
#include <exception>
#include <string>

struct Error {
    long Number;
    std::string Description;
};

// Numbers of the errors the updater raises itself.
namespace ErrorNumber {
constexpr long FileNotFound = 53;       // no file matches
constexpr long FileAlreadyExists = 58;  // a rename onto a name that is taken
constexpr long DiskFull = 61;
constexpr long PermissionDenied = 70;   // file in use, read-only or access refused
constexpr long PathFileAccess = 75;     // any other failure of a file operation
constexpr long PathNotFound = 76;       // the folder does not exist
constexpr long ObjectNotSet = 91;       // a window that is not there
}  // namespace ErrorNumber

// What an allocation that fails raises, told as any other error.
inline Error OutOfMemory() { return {7, "Memoria insuficiente"}; }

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
