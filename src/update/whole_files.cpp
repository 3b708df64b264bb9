// Whole files only: every copy is written under a temporary name beside the
// installed file and takes its final name in one step once it is whole and
// on the disk, so that a crash at any instant leaves the installed path and
// every backup name holding a whole file or nothing.
#include "update/backup_names.h"
#include "form/text.h"
#include "form/form1.h"

// Files, and folders, named as this updater names its temporary files:
// a crashed run's, whole or not. Among them the folder a backup of a
// program that is a folder is gathered in, which lies in the way of the
// next backup made by a copy, written under that very name. A link to a
// folder leads elsewhere and is nobody's leftover.
void Form1::RemoveLeftovers() {
    IgnoringErrors([&] {
        const std::string upper = p_.system.UpperCase(program_.name);
        for (const FolderEntry& entry : p_.files.Entries(program_.folder)) {
            const std::string name = p_.system.UpperCase(entry.name);
            if ((entry.folder && entry.link) || !IsTemporaryName(name, upper) || IsProbeName(name, upper)) continue;
            // The old file other sessions ran is no sign of a crash: it goes once let go.
            if (!entry.folder && IsSteppedAsideName(name, upper)) {
                p_.files.Delete(program_.folder + entry.name);
                continue;
            }
            state_.crashLeftovers = true;
            if (entry.folder) RemoveTree(program_.folder + entry.name);  // a file of it that stays stops nothing
            else p_.files.Delete(program_.folder + entry.name);
        }
    });
}

void Form1::MakeWhole(const std::string& temporary, long long size) {
    unsigned long code = 0;
    Error failure = MakeError(ErrorNumber::PathFileAccess, "El archivo copiado está incompleto");
    if (size < 0 || p_.files.Size(temporary) != size) code = 1;
    if (code == 0 && (code = p_.files.Flush(temporary)) != 0) failure = FileError(code);
    if (code == 0) return;
    p_.files.Delete(temporary);
    throw failure;
}

void Form1::PutInPlace(const std::string& temporary, const std::string& final, long long size) {
    MakeWhole(temporary, size);
    const unsigned long code = p_.files.Rename(temporary, final);
    if (code == 0) return;
    p_.files.Delete(temporary);
    throw FileError(code);
}

void Form1::CheckRoomFor(long long bytes, const char* forWhat) {
    const long long free = p_.files.FreeSpace(program_.folder);
    if (free < 0 || bytes <= free) return;
    constexpr long long kMegabyte = 1 << 20;
    Error full = MakeError(ErrorNumber::DiskFull);
    full.Description = Join({"No hay espacio en el disco del programa para ", forWhat, ": faltan ",
                             Decimal((bytes - free + kMegabyte - 1) / kMegabyte), " MB"});
    throw full;
}

void Form1::RemoveStaged() {
    for (const std::string& staged : state_.staged) p_.files.Delete(staged);  // reports, never raises
    state_.staged.clear();
    // Folders made for files that were not added, the deepest first.
    for (auto it = state_.madeFolders.rbegin(); it != state_.madeFolders.rend(); ++it) p_.files.RemoveFolder(*it);
    state_.madeFolders.clear();
}
