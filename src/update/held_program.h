#pragma once
// The program's file while others hold it: its name freed at once for the
// new version, its old file stepped aside while other sessions still run
// it (a later run deletes it once they let go: Form1::RemoveLeftovers),
// and who holds it, for the title bar.
// Free functions on the platform's seam; no Form1.
#include <string>

#include "platform/platform.h"

// Frees the claimed program file's name at once, for the new version to
// take it by a rename: the file deleted with its name where the volume
// does that; else, or while others still run it (the delete refused),
// renamed to a free name beside it first ("vieja", "vieja-2" ...
// "vieja-9") and deleted there, or, when
// someone still holds it, left there to go later (`aside` then names it;
// "" when the file is gone); with every such name taken, where the volume
// has no delete that frees the name, the plain delete. 0 when the name is
// free; else the delete's code, the file still claimed under its name.
unsigned long FreeProgramsName(Platform& p, const std::string& path, const std::string& otherName, std::string& aside);

// What the title bar says of who holds the file named `name`: the first
// holder, whether it runs in this session or another, and how many more;
// "" when nobody is named.
std::string HoldersText(const std::string& name, const FileHolders& holders);
