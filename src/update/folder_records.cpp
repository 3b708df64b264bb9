#include "update/folder_records.h"

#include <algorithm>

#include "form/text.h"

namespace {

constexpr char kJournalHeader[] = "actualizador: actualización en curso, archivo por archivo", kJournalEnd[] = "fin";
// The header of an earlier version's journal, whose lines name the files alone.
constexpr char kEarlierJournalHeader[] = "actualizador: actualización en curso";
constexpr const char* kChangeWords[] = {"cambia ", "nuevo ", "quita ", "aparte "};
constexpr std::size_t kMostDigits = 18;

// The text's lines, each ended by LF; false when the last one is not.
bool Lines(const std::string& text, std::vector<std::string>& lines) {
    if (!text.empty() && text.back() != '\n') return false;
    lines = Split(text, '\n');
    if (!lines.empty()) lines.pop_back();  // what follows the last LF
    return true;
}

// The rest of a line after its prefix; "" when it has not that prefix.
std::string After(const std::string& line, std::string_view prefix) {
    return line.size() > prefix.size() && line.compare(0, prefix.size(), prefix) == 0 ? line.substr(prefix.size())
                                                                                       : std::string();
}

void Replace(std::string& path, char from, char to) {
    for (char& c : path)
        if (c == from) c = to;
}

// A number of decimal digits, at most kMostDigits of them; false otherwise.
bool ReadNumber(const std::string& digits, long long& value) {
    if (digits.empty() || digits.size() > kMostDigits) return false;
    value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

bool IsDigest(const std::string& digest) {
    if (digest.size() != 64) return false;
    for (const char c : digest)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The next word of a line, from `at` to the next blank (which is passed).
std::string Word(const std::string& line, std::size_t& at) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    std::string word = line.substr(at, end - at);
    at = end + 1;
    return word;
}

// "<digest> <size> " at `at`: the old or the new bytes of a planned file.
bool ReadBytes(const std::string& line, std::size_t& at, std::string& digest, long long& size) {
    digest = Word(line, at);
    return IsDigest(digest) && at < line.size() && ReadNumber(Word(line, at), size) && at < line.size();
}

}  // namespace

std::string WriteInstalledList(const std::vector<ProgramFile>& files) {
    std::string text;
    for (const ProgramFile& file : files) {
        std::string path = file.path;
        Replace(path, '\\', '/');
        text += Join({file.sha256, "  ", path, "\n# ", Decimal(file.size)});
        if (file.written >= 0 && !file.key.empty() && file.key.find_first_of(" \r\n") == std::string::npos)
            text += Join({" ", Decimal(file.written), " ", file.key});
        text += "\n";
    }
    return text;
}

bool ReadInstalledList(const std::string& text, std::vector<ProgramFile>& files) {
    std::vector<std::string> lines;
    if (!Lines(text, lines) || lines.size() % 2 != 0) return false;
    std::vector<ProgramFile> read(lines.size() / 2);
    for (std::size_t i = 0; i < read.size(); ++i) {
        const std::string& sum = lines[2 * i];
        const std::string record = After(lines[2 * i + 1], "# ");
        ProgramFile& file = read[i];
        file.path = sum.size() > 66 && sum.compare(64, 2, "  ") == 0 ? sum.substr(66) : std::string();
        file.sha256 = sum.substr(0, 64);
        if (file.path.empty() || !IsDigest(file.sha256)) return false;
        // "<size>", or "<size> <last write> <identity>".
        std::size_t at = 0;
        if (!ReadNumber(Word(record, at), file.size)) return false;
        if (at < record.size()) {
            if (!ReadNumber(Word(record, at), file.written) || at >= record.size()) return false;
            file.key = record.substr(at);
            if (file.key.find(' ') != std::string::npos) return false;
        }
        Replace(file.path, '/', '\\');
    }
    files.swap(read);
    return true;
}

std::string WriteJournal(const Journal& journal) {
    std::string text = Join({kJournalHeader, "\nprograma ", journal.program, "\nrespaldo ", journal.backup, "\n"});
    for (const PlannedFile& file : journal.files) {
        text += kChangeWords[int(file.change)];
        if (file.change == Change::Replace || file.change == Change::Remove)
            text += Join({file.oldSha256, " ", Decimal(file.oldSize), " "});
        if (file.change == Change::Replace || file.change == Change::Add)
            text += Join({file.newSha256, " ", Decimal(file.newSize), " "});
        text += file.path + "\n";
    }
    return text + kJournalEnd + "\n";
}

bool ReadJournal(const std::string& text, Journal& journal) {
    std::vector<std::string> lines;
    Journal read;
    if (!Lines(text, lines) || lines.size() < 4 || lines.back() != kJournalEnd) return false;
    read.bytesKnown = lines[0] == kJournalHeader;
    if (!read.bytesKnown && lines[0] != kEarlierJournalHeader) return false;
    read.program = After(lines[1], "programa ");
    read.backup = After(lines[2], "respaldo ");
    if (read.program.empty() || read.backup.empty()) return false;
    for (std::size_t i = 3; i + 1 < lines.size(); ++i) {
        PlannedFile file;
        std::string rest;
        // The earlier journals had no file stepping aside.
        for (int c = 0; c < (read.bytesKnown ? 4 : 3) && rest.empty(); ++c) {
            rest = After(lines[i], kChangeWords[c]);
            file.change = Change(c);
        }
        std::size_t at = 0;
        if (rest.empty()) return false;
        if (!read.bytesKnown) {
            file.path = rest;
            read.files.push_back(std::move(file));
            continue;
        }
        if ((file.change == Change::Replace || file.change == Change::Remove) &&
            !ReadBytes(rest, at, file.oldSha256, file.oldSize))
            return false;
        if ((file.change == Change::Replace || file.change == Change::Add) &&
            !ReadBytes(rest, at, file.newSha256, file.newSize))
            return false;
        file.path = rest.substr(at);
        if (file.path.empty()) return false;
        read.files.push_back(std::move(file));
    }
    journal = std::move(read);
    return true;
}
