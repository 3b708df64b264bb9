#pragma once
// What can be told about a path from its text alone: pure functions.
#include <cstddef>
#include <string>

// Why a path cannot be taken, in words that follow "La ruta de ... ", and
// whether the path is worth repeating after them (blanks and control
// characters are not). No reason: the path may be taken.
struct PathFault {
    const char* why = nullptr;
    bool showPath = false;
};
// From the path's text alone (already trimmed of spaces): whether it can name a file.
PathFault NoFileReason(const std::string& path);
// Length in UTF-16 code units, the unit of Windows' path limits.
std::size_t Utf16Length(const std::string& utf8);
// The name of the lock of one program: its full path, upper-cased, hashed.
std::string LockName(const std::string& upperFullPath);
