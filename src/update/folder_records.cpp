#include "update/folder_records.h"

#include "form/text.h"

namespace {

constexpr char kJournalHeader[] = "actualizador: actualización en curso";
constexpr const char* kChangeWords[] = {"cambia ", "nuevo ", "quita "};

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Splits a text into its lines; each must end in LF.
bool Lines(const std::string& text, std::vector<std::string>& lines) {
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        if (end == std::string::npos) return false;
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

bool StartsWith(const std::string& line, const char* prefix, std::string& rest) {
    const std::string p = prefix;
    if (line.compare(0, p.size(), p) != 0) return false;
    rest = line.substr(p.size());
    return !rest.empty();
}

}  // namespace

std::string WriteInstalledList(const std::vector<InstalledFile>& files) {
    std::string text;
    for (const InstalledFile& file : files) {
        std::string path = file.path;
        for (char& c : path)
            if (c == '\\') c = '/';
        text += file.sha256 + "  " + path + "\n# " + Decimal(file.size) + "\n";
    }
    return text;
}

bool ReadInstalledList(const std::string& text, std::vector<InstalledFile>& files) {
    std::vector<std::string> lines;
    if (!Lines(text, lines) || lines.size() % 2 != 0) return false;
    std::vector<InstalledFile> read;
    for (std::size_t i = 0; i < lines.size(); i += 2) {
        const std::string& sum = lines[i];
        const std::string& size = lines[i + 1];
        if (sum.size() < 67 || sum.compare(64, 2, "  ") != 0 || size.size() < 3 || size.compare(0, 2, "# ") != 0)
            return false;
        InstalledFile file;
        file.sha256 = sum.substr(0, 64);
        for (const char c : file.sha256)
            if (!IsHexDigit(c)) return false;
        file.path = sum.substr(66);
        for (char& c : file.path)
            if (c == '/') c = '\\';
        if (size.size() > 2 + 18) return false;
        for (std::size_t k = 2; k < size.size(); ++k) {
            if (size[k] < '0' || size[k] > '9') return false;
            file.size = file.size * 10 + (size[k] - '0');
        }
        read.push_back(file);
    }
    files = read;
    return true;
}

std::string WriteJournal(const Journal& journal) {
    std::string text = std::string(kJournalHeader) + "\nprograma " + journal.program + "\nrespaldo " + journal.backup + "\n";
    for (const JournalEntry& entry : journal.entries) text += kChangeWords[int(entry.change)] + entry.path + "\n";
    return text;
}

bool ReadJournal(const std::string& text, Journal& journal) {
    std::vector<std::string> lines;
    Journal read;
    if (!Lines(text, lines) || lines.size() < 3 || lines[0] != kJournalHeader ||
        !StartsWith(lines[1], "programa ", read.program) || !StartsWith(lines[2], "respaldo ", read.backup))
        return false;
    for (std::size_t i = 3; i < lines.size(); ++i) {
        JournalEntry entry{Change::Replace, {}};
        bool known = false;
        for (int c = 0; c < 3 && !known; ++c)
            if (StartsWith(lines[i], kChangeWords[c], entry.path)) {
                entry.change = Change(c);
                known = true;
            }
        if (!known) return false;
        read.entries.push_back(entry);
    }
    journal = read;
    return true;
}
