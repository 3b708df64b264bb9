#pragma once
// Whether a program that is a folder holds the version planned for it, read
// from its files alone: what the update of it was to leave there.
#include <string>
#include <vector>

#include "platform/files.h"
#include "form/subjects.h"

// Whether every planned file (`planned`, as NewVersion::files plans them)
// is at its place in `folder` (ending in "\") with its new size and digest,
// and every one planned for removal is gone. A file planned with no digest
// (the list of what is installed, written by the update itself) needs only
// to be there. False for an empty plan: nothing was planned to judge by.
bool PlannedFilesInPlace(Files& files, const std::string& folder, const std::vector<ProgramFile>& planned);
