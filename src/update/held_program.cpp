#include "update/held_program.h"

#include "update/backup_names.h"
#include "form/text.h"

namespace {
// The n-th name beside the program for its old file stepped aside.
std::string SteppedAsidePath(const std::string& programPath, int n) {
    const std::string kind = n == 1 ? std::string(kSteppedAsideKind) : Join({kSteppedAsideKind, "-", Decimal(n)});
    return TemporaryPathOf(programPath, kind.c_str());
}
}  // namespace

// A name that still seems free may be one deleted that a reader keeps
// taken: the next one is tried.
unsigned long FreeProgramsName(Platform& p, const std::string& path, const std::string& otherName, std::string& aside) {
    aside.clear();
    const unsigned long code = p.files.DeleteClaimedFreeingName(path, otherName);
    if (code == 0) return 0;
    // Renamed first, the name is free whoever still reads or runs the file.
    std::string free;
    for (int n = 1; n <= kSteppedAsideNames && free.empty(); ++n) {
        const std::string candidate = SteppedAsidePath(path, n);
        if (p.guard.Kind(candidate) == PathKind::Missing && p.files.RenameClaimed(path, candidate) == 0) free = candidate;
    }
    // Every name aside taken (held by others in turn), where the volume has
    // no delete that frees the name: the plain delete, so that a program
    // nobody holds any longer is never waited for in vain.
    if (free.empty()) return code == kNoFreeingDelete ? p.files.DeleteClaimed(path, otherName) : code;
    if (p.files.DeleteClaimed(free, otherName) == 0) return 0;
    p.files.LetGo(free);  // other sessions still run it: it goes at a later run
    aside = free;
    return 0;
}

std::string HoldersText(const std::string& name, const FileHolders& holders) {
    if (holders.count <= 0) return std::string();
    if (holders.firstName.empty()) return Join({name, " en uso por ", Decimal(holders.count), " programas"});
    std::string text = Join({name, " en uso por ", holders.firstName,
                             holders.firstInOtherSession ? " en otra sesión" : " en esta sesión"});
    if (holders.count > 1) text += Join({" y ", Decimal(holders.count - 1), " más"});
    return text;
}
