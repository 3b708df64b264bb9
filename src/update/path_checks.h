#pragma once
// What can be told about a path from its text alone: pure functions.
#include <cstddef>
#include <string>

// Why the path (already trimmed of spaces) cannot name a file, in words that
// follow "La ruta de ... "; "" when its text may name one.
std::string NoFileReason(const std::string& path);
// Length in UTF-16 code units, the unit of Windows' path limits.
std::size_t Utf16Length(const std::string& utf8);
// The folder part of a path, its last "\" (or the ":" of "C:app.exe") included.
std::string FolderOf(const std::string& path);
// The name of the lock of one program: its full path, upper-cased, hashed.
std::string LockName(const std::string& upperFullPath);
