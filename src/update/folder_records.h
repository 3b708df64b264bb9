#pragma once
// What an update of a program that is a folder keeps beside the program:
// the list of the files it installed, and the journal of an update under
// way. Pure functions: the texts as they are written and read back.
#include <string>
#include <vector>

#include "form/subjects.h"

// Beside the program, in its folder: fixed names that no Windows loader
// reads (not "*.manifest", not "*.local") and that look like no backup.
inline constexpr char kInstalledListName[] = "actualizador-instalado.sha256";
inline constexpr char kJournalName[] = "actualizador-en-curso.txt";
// In each backup folder of this updater's, the mark that it is one: the
// purge removes no other folder, whatever its name.
inline constexpr char kBackupMarkName[] = "actualizador-respaldo.txt";

// The list as sha256sum writes it, "/" between the parts of a path, each
// line followed by a comment with the file's size ("# 1234"): in the
// program's folder, `sha256sum -c actualizador-instalado.sha256` checks
// the program as it stands. Files removed are not in it.
std::string WriteInstalledList(const std::vector<ProgramFile>& files);
// The list as WriteInstalledList writes it; false, and nothing taken, for
// anything else.
bool ReadInstalledList(const std::string& text, std::vector<ProgramFile>& files);

// An update under way: the program's file name, the backup that holds every
// file it replaces or removes (a folder beside the program, at the same
// paths), and what it does to each file, in order.
struct Journal {
    std::string program;
    std::string backup;
    std::vector<ProgramFile> files;  // their paths and changes
};
std::string WriteJournal(const Journal& journal);
// False, and nothing taken, for anything WriteJournal does not write
// (also one cut short: it ends with a line of its own).
bool ReadJournal(const std::string& text, Journal& journal);
