#pragma once
// Names of the backup and of the temporary files: pure functions, no platform.
#include <string>
#include <vector>

#include "platform/system.h"

// "YYYYMMDDhm": month and day with two digits, hour and minute without a leading zero.
std::string BackupStamp(const LocalTime& t);
bool HasWildcard(const std::string& path);
// The part after the last "\" (or the ":" of "C:app.exe"); empty when the
// path ends in "\" or is empty.
std::string FileNameOf(const std::string& path);
// The rest: the path up to and including that "\" or ":"; empty when there is none.
std::string FolderOf(const std::string& path);

// Where this updater writes a file before it takes its final name: beside
// the installed file, "<name>.actualizador-<what>.tmp". Never matches the
// backups' "<name>.2*".
std::string TemporaryPathOf(const std::string& installed, const char* what);
// Whether a file name (without folder) is one of those temporary files of
// the installed file's name; both names already in upper case.
bool IsTemporaryName(const std::string& upperFileName, const std::string& upperInstalledName);
// Of the names of the backups of one file (without folder; each the
// installed file's name, "." and the rest), the newest by
// its stamp and "-n" suffix; "" when there is none. A three-digit hour and
// minute ("115": 1:15 or 11:05) is read as the later of the two.
std::string NewestBackupName(const std::vector<std::string>& names, const std::string& installedName);
