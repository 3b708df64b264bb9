#pragma once
// The removal of a folder of this updater's own (a backup folder), whole,
// that never reaches through a link.
#include <string>
#include <vector>

#include "platform/files.h"

// What a removal left behind.
struct TreeRemoval {
    unsigned long code = 0;         // 0: the folder is gone; else why the first path was left
    std::vector<std::string> left;  // what stayed: links, files and folders, each once
};

// Removes the folder (no "\" at its end) and everything in it. A link in it,
// to a file or to a folder, is deleted as a link, never what it leads to, and
// never gone through. Where the system cannot delete a link without reaching
// what it leads to (Wine), the link stays, and so does every folder that
// holds it. A folder that is not itself there (a link, or one reached
// through a link, since it was listed) is left as it is. It goes on past
// what cannot go. An Error when a folder cannot be listed.
TreeRemoval RemoveFolderTree(Files& files, const std::string& folder);
