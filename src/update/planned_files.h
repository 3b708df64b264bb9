#pragma once
// Whether a program that is a folder holds the version planned for it, read
// from its files alone: what the update of it was to leave there.
#include <string>
#include <vector>

#include "platform/files.h"
#include "form/subjects.h"
#include "update/folder_records.h"

// Whether every file of the new version (`version`, as its list names it)
// is at its place in `folder` (ending in "\") with its size and digest, and
// every file the update planned to remove (`plan`) is gone. False for an
// empty version: nothing was planned to judge by.
bool PlannedFilesInPlace(Files& files, const std::string& folder, const std::vector<ProgramFile>& version,
                         const std::vector<PlannedFile>& plan);
