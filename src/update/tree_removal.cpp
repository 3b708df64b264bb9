#include "update/tree_removal.h"

namespace {
constexpr unsigned long kNotFound = 2, kPathNotFound = 3;

void Leave(TreeRemoval& removal, const std::string& path, unsigned long code) {
    if (removal.code == 0) removal.code = code;
    removal.left.push_back(path);
}

// Whether the folder went. Each folder is asked whether it is itself there
// before it is listed, and again before each thing in it goes: a folder
// swapped for a link meanwhile stops the removal there.
bool RemoveWithin(Files& files, const std::string& folder, TreeRemoval& removal) {
    if (!files.IsItselfThere(folder)) {
        Leave(removal, folder, Files::kLinkRefused);
        return false;
    }
    bool whole = true;
    for (const FolderEntry& entry : files.Entries(folder + "\\")) {
        if (!files.IsItselfThere(folder)) {
            Leave(removal, folder, Files::kLinkRefused);
            return false;
        }
        const std::string path = folder + "\\" + entry.name;
        if (entry.folder && !entry.link) {
            whole = RemoveWithin(files, path, removal) && whole;
            continue;
        }
        const unsigned long code = entry.link ? files.DeleteLink(path) : files.Delete(path);
        if (code != 0) {
            Leave(removal, path, code);
            whole = false;
        }
    }
    if (!whole) return false;  // the folder stays with what is left in it
    const unsigned long code = files.RemoveFolder(folder);
    if (code != 0 && code != kNotFound && code != kPathNotFound) {  // gone already: as well
        Leave(removal, folder, code);
        return false;
    }
    return true;
}
}  // namespace

TreeRemoval RemoveFolderTree(Files& files, const std::string& folder) {
    TreeRemoval removal;
    RemoveWithin(files, folder, removal);
    return removal;
}
