#pragma once
// Names of the backup and of the temporary files: pure functions, no platform.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/system.h"

// "YYYYMMDDhm": month and day with two digits, hour and minute without a leading zero.
std::string BackupStamp(const LocalTime& t);
// Whether the path holds "*" or "?"; the "?" of a leading "\\?\" is not one.
bool HasWildcard(const std::string& path);
// The part after the last "\" (or the ":" of "C:app.exe"); empty when the
// path ends in "\" or is empty.
std::string FileNameOf(const std::string& path);
// The rest: the path up to and including that "\" or ":"; empty when there is none.
std::string FolderOf(const std::string& path);

// What each temporary file holds, the word its name carries: the backup
// on its way, the new version on its way, the old program on its way back
// (or an old library still loaded, stepped aside: "aparte-2", ...
// "aparte-9" when that name is still taken), the program's own file
// stepped aside while the files of its folder change ("aparte"), and the probe of
// whether the program's folder takes a new file. Every temporary file this
// updater writes is named by one of them. The probe passes by a file that
// bears its name: then "prueba-2", ... "prueba-9". The program's old file
// that other sessions still run steps aside as "vieja" ("vieja-2", ...
// "vieja-9" while an earlier one is still held) and goes once let go.
inline constexpr char kProbeKind[] = "prueba";
inline constexpr char kSteppedAsideKind[] = "vieja";
inline constexpr const char* kTemporaryKinds[] = {"copia", "nueva", "anterior", "aparte", "aparte-9", kProbeKind, "prueba-9",
                                                  kSteppedAsideKind, "vieja-9"};
inline constexpr int kProbes = 9;
inline constexpr int kSteppedAsideNames = 9;
// What a temporary file's name carries between the installed file's name
// and its kind, and after its kind.
inline constexpr char kTemporaryInfix[] = ".actualizador-", kTemporarySuffix[] = ".tmp";
// Where this updater writes a file before it takes its final name: beside
// the installed file, "<name>.actualizador-<what>.tmp". Never named like a backup.
std::string TemporaryPathOf(const std::string& installed, const char* what);
// Whether a file name (without folder) is one of those temporary files of
// the installed file's name; both names already in upper case.
bool IsTemporaryName(const std::string& upperFileName, const std::string& upperInstalledName);
// Whether it is the probe's, or a later probe's. The probe is deleted when
// its handle closes, by Windows even when the updater dies: a file that
// bears its name is someone else's, or an empty probe a power cut left.
bool IsProbeName(const std::string& upperFileName, const std::string& upperInstalledName);
// Whether it is the name of the program's old file stepped aside while
// others still ran it ("vieja", "vieja-2" ... "vieja-9"): no crashed run's
// leftover, and never a backup.
bool IsSteppedAsideName(const std::string& upperFileName, const std::string& upperInstalledName);

// The most digits of a backup's "-N": past that, no free name is taken.
inline constexpr std::size_t kMostCopyDigits = 6;
// Whether a file name (without folder) is a backup of the installed file as
// this updater names them, now or in its earlier versions: the installed
// file's name, ".", a stamp of BackupStamp's form that reads as a real date
// and time (a month 01-12, a day 01-31, an hour 0-23 and a minute 0-59,
// neither with a leading zero), and maybe "-N" (N from 2, up to
// kMostCopyDigits digits, no leading zero). Both names already in upper case.
bool IsOwnBackupName(const std::string& upperFileName, const std::string& upperInstalledName);
// Of the names of the backups of one file (without folder, as listed: the
// installed file's name, "." and the rest; only the rest is read), the
// newest of this updater's own by stamp, then by "-N"; a stamp later than
// `notAfter` is passed over (such a backup cannot be the last one made).
// "" when there is none. A three-digit hour and minute ("115": 1:15 or
// 11:05) is read as the later of the two unless that is after `notAfter`.
std::string NewestBackupName(const std::vector<std::string>& names, const std::string& installedName,
                             const LocalTime& notAfter);
// The most characters this updater adds after the installed file's name in
// any file it writes beside it: the longest temporary name's infix, kind
// and suffix, or a backup's "." + stamp + "-N", whichever is longer.
constexpr std::size_t LongestAddedSuffix() {
    std::size_t longest = 1 + 12 + 1 + kMostCopyDigits;  // ".YYYYMMDDhhmm-N…"
    for (const char* what : kTemporaryKinds) {
        const std::size_t added = sizeof kTemporaryInfix - 1 + std::char_traits<char>::length(what) +
                                  sizeof kTemporarySuffix - 1;
        if (added > longest) longest = added;
    }
    return longest;
}
