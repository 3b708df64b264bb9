#include "update/path_checks.h"

#include <cstdint>

#include "update/backup_names.h"

std::string NoFileReason(const std::string& path) {
    if (path.empty()) return "está vacía";
    for (const char c : path)
        if ((unsigned char)c < 0x20 || c == 0x7F) return "tiene caracteres de control";
    if (path.back() == '\\') return "termina en \"\\\" y no nombra ningún archivo";
    if (HasWildcard(path)) return "tiene comodines (* o ?)";
    return "";
}

std::size_t Utf16Length(const std::string& utf8) {
    std::size_t units = 0;
    for (const char c : utf8) {
        const unsigned char b = (unsigned char)c;
        if ((b & 0xC0) == 0x80) continue;  // a continuation byte
        units += b >= 0xF0 ? 2 : 1;         // four bytes: a surrogate pair
    }
    return units;
}

std::string FolderOf(const std::string& path) {
    const auto end = path.find_last_of("\\:");
    return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

std::string LockName(const std::string& upperFullPath) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a, 64 bits
    for (const char c : upperFullPath) {
        hash ^= (unsigned char)c;
        hash *= 1099511628211ull;
    }
    static const char kHex[] = "0123456789ABCDEF";
    std::string name = "ActualizadorBRELOSAN-";
    for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(hash >> shift) & 0xF];
    return name;
}
