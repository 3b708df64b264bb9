#pragma once
// The list of files a published version carries, SHA256SUMS as GNU sha256sum
// writes it, and whether its paths can be copied into the program's folder:
// pure functions.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/system.h"
#include "form/subjects.h"

// The list's name in the published folder; its author writes it last, when
// the folder is complete.
inline constexpr char kManifestName[] = "SHA256SUMS";


// Why a list cannot be taken, in words that follow the entry in a message.
// No reason (why == nullptr): it can.
struct ManifestFault {
    std::size_t line = 0;   // 1-based line of the entry at fault; 0 when the fault is the whole file
    std::string entry;      // that line's path as written ("" when there is none)
    const char* why = nullptr;
};

// Reads the bytes of a SHA256SUMS file into its entries, or gives the first
// fault (and no entries). Taken: UTF-8 with or without a BOM; lines that end
// in LF or CRLF, the last one maybe in neither; on each, 64 hexadecimal
// digits, two spaces or " *", and a path that may begin with one "./" (left
// out) and may separate its parts with "/" or "\". Refused first of all, for
// the whole file: bytes that are not UTF-8; then, line by line: an empty
// line, a CR that does not end one, any other form, and the lines sha256sum
// writes with escapes (they begin with "\"); last, a list with no entry.
// Each entry's path is relative to the published folder, parts joined by
// "\", without a leading "./".
ManifestFault ParseManifest(const std::string& bytes, std::vector<ProgramFile>& entries);

// Whether the entries' paths stay inside the folder and name files Windows
// can make there: `longest` is the most UTF-16 units a path may have (the
// caller subtracts its program folder's length and the longest suffix it
// adds); names are compared as the system upper-cases them. The first fault, or none; the entries are
// taken as ParseManifest gives them, entry i on line i + 1, and the fault
// names the path as stored. Refused: an absolute path or one with a drive,
// any ":", a part that is empty, "." or "..", has control characters or
// < > " | ? *, names a device, or ends in a dot or a blank; a path longer
// than `longest`; a path that an earlier one repeats, ignoring case; one
// that is a file in one entry and a folder in another.
ManifestFault CheckManifestPaths(const std::vector<ProgramFile>& entries, std::size_t longest, System& system);
