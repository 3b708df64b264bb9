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
// line followed by a comment with the file's size, and when they are known
// its last write and identity ("# 1234 133790000000000000 0A1B…"): in the
// program's folder, `sha256sum -c actualizador-instalado.sha256` checks
// the program as it stands.
std::string WriteInstalledList(const std::vector<ProgramFile>& files);
// The list as WriteInstalledList writes it (also with sizes alone, as
// earlier versions wrote it); false, and nothing taken, for anything else.
bool ReadInstalledList(const std::string& text, std::vector<ProgramFile>& files);

// What an update does to one file of a program that is a folder.
enum class Change {
    Replace,    // the old bytes go to the backup, the new take the name
    Add,        // a file the old version did not have
    Remove,     // a file the new version no longer has: to the backup
    StepAside,  // the program's own file, unchanged: away while the others change, back last
};

// One file as an update plans it: its old bytes and its new bytes, as
// digest and size (a file added has no old ones, a file removed no new
// ones; a file that steps aside keeps its bytes).
struct PlannedFile {
    std::string path{};  // relative to the folder, "\" between its parts
    Change change = Change::Replace;
    std::string oldSha256{};
    long long oldSize = -1;
    std::string newSha256{};
    long long newSize = -1;
    std::string key{};  // the identity of the file at its path when it was backed up
};

// An update under way: the program's file name, the backup that holds every
// file it replaces or removes (a folder beside the program, at the same
// paths), and every file it changes, in the order they take their places.
// The program's own file (named by `program`) goes first and comes back
// last, whatever its place in the list.
struct Journal {
    std::string program;
    std::string backup;
    std::vector<PlannedFile> files;
    // An earlier version of this updater wrote journals that name each file
    // and its change but not its bytes: read back, such a journal has its
    // files' bytes to learn from the disk (FolderUpdate::LearnBytes).
    bool bytesKnown = true;
};
std::string WriteJournal(const Journal& journal);
// False, and nothing taken, for anything WriteJournal does not write, or
// an earlier version wrote (also one cut short: it ends with a line of its
// own).
bool ReadJournal(const std::string& text, Journal& journal);
