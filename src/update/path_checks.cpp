#include "update/path_checks.h"

#include <cstdint>

#include "update/backup_names.h"

PathFault NoFileReason(const std::string& path) {
    if (path.empty()) return {"está vacía", false};
    for (const char c : path)
        if ((unsigned char)c < 0x20 || c == 0x7F) return {"tiene caracteres de control", false};
    if (path.back() == '\\') return {"termina en \"\\\" y no nombra ningún archivo", true};
    if (HasWildcard(path)) return {"tiene comodines (* o ?)", true};
    return {};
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

std::string LockName(const std::string& upperFullPath) {
    // FNV-1a in 32 bits: two programs that share a name by chance would only
    // wait for each other's updates.
    std::uint32_t hash = 2166136261u;
    for (const char c : upperFullPath) {
        hash ^= (unsigned char)c;
        hash *= 16777619u;
    }
    std::string name = "ActualizadorBRELOSAN-";
    for (int shift = 28; shift >= 0; shift -= 4) name += "0123456789ABCDEF"[(hash >> shift) & 0xF];
    return name;
}
