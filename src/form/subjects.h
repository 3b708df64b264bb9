#pragma once
// What an update works on, fixed once by the checks and never rebuilt from
// the text of the command line: the installed program and the new version.
#include <string>
#include <vector>

struct Program {
    std::string path;       // its true name (a missing program: its folder's true name and its name)
    std::string folder;     // its folder's true name, ending in "\"
    std::string name;       // its file name, as the file system spells it
    std::string folderKey;  // its folder's identity (Guard::FileKey)
    // The locks that keep other updaters of it out: its file's identity,
    // and its folder's identity with its name.
    std::vector<std::string> locks;
};

// What an update does to one file of a program that is a folder.
enum class Change { Replace, Add, Remove };

// One file of a program that is a folder: as a published list names it,
// as this updater's list of what it installed names it, and as an update
// plans it.
struct ProgramFile {
    std::string path{};    // relative to the folder, "\" between its parts
    std::string sha256{};  // 64 hexadecimal digits, lower case (a file removed: the one installed)
    long long size = 0;    // in bytes
    Change change = Change::Replace;
    std::string key{};     // the identity of the file at its path when it was backed up
};

struct NewVersion {
    std::string path;   // its true name
    bool held = false;  // held (Files::Hold) and checked: the one version installed
    // A published folder: the new version is every file its list names,
    // planned once from that list; the program's own file comes last.
    bool folder = false;
    std::vector<ProgramFile> files;
};
