#include "update/manifest.h"

#include <algorithm>
#include <cstring>

#include "update/path_checks.h"

namespace {

constexpr const char* kMalformed =
    "no tiene la forma de una línea de sha256sum (64 cifras, dos espacios o \" *\", la ruta)";
constexpr const char* kEscaped = "es un nombre que sha256sum escribe con escapes";
constexpr const char* kNotUtf8 = "no está escrita en UTF-8";
constexpr const char* kEmptyLine = "es una línea vacía";
constexpr const char* kNoEntries = "no nombra ningún archivo";
constexpr const char* kAbsolute = "es una ruta absoluta";
constexpr const char* kColon = "tiene \":\" (una unidad o un flujo)";
constexpr const char* kEmptyPart = "tiene una parte vacía";
constexpr const char* kDotPart = "tiene una parte \".\" o \"..\"";
constexpr const char* kForbidden = "tiene caracteres que Windows no admite en un nombre";
constexpr const char* kDevice = "nombra un dispositivo";
constexpr const char* kTrailing = "tiene una parte que termina en punto o en blanco";
constexpr const char* kTooLong = "es demasiado larga para la copia";
constexpr const char* kTwice = "aparece dos veces (sin distinguir mayúsculas)";
constexpr const char* kFileAndFolder = "es a la vez un archivo y una carpeta";

constexpr std::size_t kHashDigits = 64;

// Whether the bytes are UTF-8 in its shortest form, with no surrogate and
// nothing past U+10FFFF.
bool IsUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char b = (unsigned char)s[i];
        std::size_t more = 0;
        unsigned char low = 0x80, high = 0xBF;  // the range of the byte after the first
        if (b < 0x80) {
        } else if (b >= 0xC2 && b <= 0xDF) {
            more = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2;
            if (b == 0xE0) low = 0xA0;   // shorter forms
            if (b == 0xED) high = 0x9F;  // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3;
            if (b == 0xF0) low = 0x90;   // shorter forms
            if (b == 0xF4) high = 0x8F;  // past U+10FFFF
        } else {
            return false;
        }
        if (s.size() - i <= more) return false;
        for (std::size_t k = 1; k <= more; ++k) {
            const unsigned char c = (unsigned char)s[i + k];
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return false;
        }
        i += more + 1;
    }
    return true;
}

bool IsHexDigit(char c) {
    const char lower = char(c | 0x20);  // digits have that bit already
    return (c >= '0' && c <= '9') || (lower >= 'a' && lower <= 'f');
}

// One line, without its line end: "HASH  path" or "HASH *path".
ManifestFault ReadLine(const std::string& text, std::size_t line, std::vector<ProgramFile>& entries) {
    if (text.empty()) return {line, "", kEmptyLine};
    // sha256sum puts a "\" before the hash when it escapes the name.
    const std::size_t at = text[0] == '\\' ? 1 : 0;
    if (text.size() < at + kHashDigits + 3 || text.find('\r') != std::string::npos)
        return {line, "", kMalformed};
    ProgramFile entry;
    for (std::size_t i = at; i < at + kHashDigits; ++i) {
        if (!IsHexDigit(text[i])) return {line, "", kMalformed};
        entry.sha256 += char(text[i] | 0x20);
    }
    const std::size_t mode = at + kHashDigits;  // "  " text, " *" binary
    if (text[mode] != ' ' || (text[mode + 1] != ' ' && text[mode + 1] != '*'))
        return {line, "", kMalformed};
    entry.path = text.substr(mode + 2);
    if (at) return {line, entry.path, kEscaped};
    if (entry.path.size() > 2 && entry.path[0] == '.' && (entry.path[1] == '/' || entry.path[1] == '\\'))
        entry.path.erase(0, 2);
    for (char& c : entry.path)
        if (c == '/') c = '\\';
    entries.push_back(std::move(entry));
    return {};
}

// Why a path cannot be made inside the folder from its text alone, or nullptr.
const char* OwnPathFault(const std::string& path, std::size_t longest) {
    const char* p = path.c_str();
    const bool lettered = (*p | 0x20) >= 'a' && (*p | 0x20) <= 'z';
    if (*p == '\\' || *p == '/' || (lettered && p[1] == ':')) return kAbsolute;
    if (path.find(':') != std::string::npos) return kColon;
    for (std::size_t start = 0, end = 0; start <= path.size(); start = end + 1) {
        end = std::min(path.find('\\', start), path.size());
        const std::string part = path.substr(start, end - start);
        if (part.empty()) return kEmptyPart;
        if (part == "." || part == "..") return kDotPart;
        for (const char c : part)
            if ((unsigned char)c < 0x20 || c == 0x7F || std::strchr("<>\"|?*/", c)) return kForbidden;
        if (NamesDevice(part.c_str())) return kDevice;
        if (part.back() == '.' || part.back() == ' ') return kTrailing;
    }
    return Utf16Length(path) > longest ? kTooLong : nullptr;
}
}  // namespace

ManifestFault ParseManifest(const std::string& bytes, std::vector<ProgramFile>& entries) {
    entries.clear();
    if (!IsUtf8(bytes)) return {0, "", kNotUtf8};
    std::size_t line = 0;
    for (std::size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; start < bytes.size();) {
        std::size_t end = bytes.find('\n', start);
        const std::size_t next = end == std::string::npos ? bytes.size() : end + 1;
        if (end == std::string::npos) end = bytes.size();
        else if (end > start && bytes[end - 1] == '\r') --end;
        ManifestFault fault = ReadLine(bytes.substr(start, end - start), ++line, entries);
        if (fault.why) {
            entries.clear();
            return fault;
        }
        start = next;
    }
    if (entries.empty()) return {0, "", kNoEntries};
    return {};
}

ManifestFault CheckManifestPaths(const std::vector<ProgramFile>& entries, std::size_t longest, System& system) {
    std::vector<std::string> files, folders;  // upper-cased, of the entries before
    const auto has = [](const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& path = entries[i].path;
        if (const char* why = OwnPathFault(path, longest)) return {i + 1, path, why};
        const std::string name = system.UpperCase(path);
        if (has(files, name)) return {i + 1, path, kTwice};
        if (has(folders, name)) return {i + 1, path, kFileAndFolder};
        for (std::size_t end = name.find('\\'); end != std::string::npos; end = name.find('\\', end + 1)) {
            std::string folder = name.substr(0, end);
            if (has(files, folder)) return {i + 1, path, kFileAndFolder};
            if (!has(folders, folder)) folders.push_back(std::move(folder));
        }
        files.push_back(name);
    }
    return {};
}
