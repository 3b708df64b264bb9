#include "update/folder_records.h"

#include "form/text.h"

namespace {

constexpr char kJournalHeader[] = "actualizador: actualización en curso", kJournalEnd[] = "fin";
constexpr const char* kChangeWords[] = {"cambia ", "nuevo ", "quita "};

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

}  // namespace

std::string WriteInstalledList(const std::vector<ProgramFile>& files) {
    std::string text;
    for (const ProgramFile& file : files) {
        if (file.change == Change::Remove || file.sha256.empty()) continue;  // (the list names not itself)
        std::string path = file.path;
        Replace(path, '\\', '/');
        text += Join({file.sha256, "  ", path, "\n# ", Decimal(file.size), "\n"});
    }
    return text;
}

bool ReadInstalledList(const std::string& text, std::vector<ProgramFile>& files) {
    std::vector<std::string> lines;
    if (!Lines(text, lines) || lines.size() % 2 != 0) return false;
    std::vector<ProgramFile> read(lines.size() / 2);
    for (std::size_t i = 0; i < read.size(); ++i) {
        const std::string& sum = lines[2 * i];
        const std::string size = After(lines[2 * i + 1], "# ");
        ProgramFile& file = read[i];
        file.path = sum.size() > 66 && sum.compare(64, 2, "  ") == 0 ? sum.substr(66) : std::string();
        file.sha256 = sum.substr(0, 64);
        if (file.path.empty() || size.empty() || size.size() > 18) return false;
        for (const char c : file.sha256)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
        for (const char c : size) {
            if (c < '0' || c > '9') return false;
            file.size = file.size * 10 + (c - '0');
        }
        Replace(file.path, '/', '\\');
    }
    files.swap(read);
    return true;
}

std::string WriteJournal(const Journal& journal) {
    std::string text = Join({kJournalHeader, "\nprograma ", journal.program, "\nrespaldo ", journal.backup, "\n"});
    for (const ProgramFile& file : journal.files) text += Join({kChangeWords[int(file.change)], file.path, "\n"});
    return text + kJournalEnd + "\n";
}

bool ReadJournal(const std::string& text, Journal& journal) {
    std::vector<std::string> lines;
    Journal read;
    if (!Lines(text, lines) || lines.size() < 4 || lines[0] != kJournalHeader || lines.back() != kJournalEnd) return false;
    read.program = After(lines[1], "programa ");
    read.backup = After(lines[2], "respaldo ");
    if (read.program.empty() || read.backup.empty()) return false;
    for (std::size_t i = 3; i + 1 < lines.size(); ++i) {
        ProgramFile file;
        for (int c = 0; c < 3 && file.path.empty(); ++c) {
            file.path = After(lines[i], kChangeWords[c]);
            file.change = Change(c);
        }
        if (file.path.empty()) return false;
        read.files.push_back(std::move(file));
    }
    journal = std::move(read);
    return true;
}
