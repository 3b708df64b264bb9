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

struct NewVersion {
    std::string path;   // its true name
    bool held = false;  // held (Files::Hold) and checked: the one version installed
};
