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
// From the path's text alone (already trimmed of spaces): whether it can name
// a file. Refused: an empty path, control characters, a final "\", "*" or
// "?" (not the "?" of "\\?\"), a ":" but a drive letter's (also past "\\.\"
// or "\\?\"), a device's name as the file's name ("NUL", "con.txt", "COM1",
// "CONIN$", ...) and the device namespace but a drive's or a share's path.
PathFault NoFileReason(const std::string& path);
// Whether the file name is one Windows takes for a device, whatever its
// case, its extension, and blanks before the extension: "NUL", "con.txt",
// "Com1 .log", "CONIN$", "LPT²".
bool NamesDevice(const char* name);
// Length in UTF-16 code units, the unit of Windows' path limits.
std::size_t Utf16Length(const std::string& utf8);
// The name of the lock of one program: its file's key (Guard::FileKey), hashed.
std::string LockName(const std::string& fileKey);
