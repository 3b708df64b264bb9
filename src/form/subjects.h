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

// One file of a program that is a folder: as a published list names it,
// and as this updater's list of what it installed names it.
struct ProgramFile {
    std::string path{};    // relative to the folder, "\" between its parts
    std::string sha256{};  // 64 hexadecimal digits, lower case
    long long size = 0;    // in bytes
    // What the list of what is installed recorded of the file at its path,
    // so that a file still the one installed is known without reading it:
    // its last write (Files::WriteTime; -1 when not recorded) and its
    // identity (Guard::FileKey; "" when not recorded).
    long long written = -1;
    std::string key{};
};

struct NewVersion {
    std::string path;   // its true name
    bool held = false;  // held (Files::Hold) and checked: the one version installed
    // A published folder: the new version is every file its list names
    // (the folder update plans from it).
    bool folder = false;
    std::vector<ProgramFile> files;
};
