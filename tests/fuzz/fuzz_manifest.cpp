// Fuzzes the reading of a published version's SHA256SUMS and the check of
// its paths. The first byte is the most UTF-16 units a path may have, the
// rest the file. A list read has entries, each with 64 lower-case hex digits
// and a path with "\" between its parts, and written again as sha256sum
// would it reads back the same; a list refused has none. The check's fault
// is the first: every entry before it passes. Every path a list that passes
// holds stays inside the folder, has parts Windows can make (none empty, "."
// or "..", none with control characters or < > " | ? * /, none a device's
// name, none ending in a dot or a blank), no ":", is no longer than allowed,
// is taken by NoFileReason after a drive's folder, and neither repeats
// another ignoring case nor is the folder of another.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "update/manifest.h"
#include "update/path_checks.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool LowerHex(const std::string& s) {
    return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The path's parts, between its "\".
std::vector<std::string> Parts(const std::string& path) {
    std::vector<std::string> parts(1);
    for (const char c : path) {
        if (c == '\\') parts.emplace_back();
        else parts.back() += c;
    }
    return parts;
}

bool WindowsMakes(const std::string& part) {
    if (part.empty() || part == "." || part == "..") return false;
    for (const char c : part)
        if ((unsigned char)c < 0x20 || c == 0x7F || std::strchr("<>\"|?*/:", c)) return false;
    return !NamesDevice(part.c_str()) && part.back() != '.' && part.back() != ' ';
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t longest = data[0];
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    static FakeSystem system;
    System& upper = system;  // the fold the update compares names with

    std::vector<ProgramFile> entries;
    const ManifestFault read = ParseManifest(bytes, entries);
    if (read.why) {
        std::size_t lines = 1;
        for (const char c : bytes) lines += c == '\n';
        Check(entries.empty() && read.line <= lines);
        return 0;
    }
    Check(read.line == 0 && read.entry.empty() && !entries.empty());
    std::string written;
    for (const ProgramFile& e : entries) {
        Check(LowerHex(e.sha256) && !e.path.empty());
        Check(e.path.find_first_of("/\r\n") == std::string::npos);
        written += e.sha256 + "  ./" + e.path + "\n";  // "./": a path may itself begin with ".\"
    }
    std::vector<ProgramFile> again;
    Check(!ParseManifest(written, again).why && again.size() == entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        Check(again[i].path == entries[i].path && again[i].sha256 == entries[i].sha256);

    const ManifestFault checked = CheckManifestPaths(entries, longest, upper);
    if (checked.why) {
        Check(checked.line >= 1 && checked.line <= entries.size());
        Check(checked.entry == entries[checked.line - 1].path);
        const std::vector<ProgramFile> before(entries.begin(), entries.begin() + (checked.line - 1));
        Check(!CheckManifestPaths(before, longest, upper).why);
        return 0;
    }
    std::set<std::string> names;
    for (const ProgramFile& e : entries) {
        Check(e.path[0] != '\\' && e.path.find(':') == std::string::npos);
        for (const std::string& part : Parts(e.path)) Check(WindowsMakes(part));
        Check(Utf16Length(e.path) <= longest);
        Check(!NoFileReason("C:\\Programa\\" + e.path).why);
        Check(names.insert(upper.UpperCase(e.path)).second);
    }
    for (const ProgramFile& e : entries)
        for (std::size_t end = e.path.find('\\'); end != std::string::npos; end = e.path.find('\\', end + 1))
            Check(!names.count(upper.UpperCase(e.path.substr(0, end))));
    return 0;
}
