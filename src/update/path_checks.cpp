#include "update/path_checks.h"

#include <cstdint>
#include <cstring>

#include "update/backup_names.h"

bool NamesDevice(const char* name) {
    std::size_t size = 0;
    while (name[size] && name[size] != '.') ++size;
    while (size > 0 && name[size - 1] == ' ') --size;
    if (size < 3 || size > 7) return false;
    char base[8] = {};  // the name before its extension, upper-cased
    for (std::size_t i = 0; i < size; ++i)
        base[i] = name[i] >= 'a' && name[i] <= 'z' ? char(name[i] - 'a' + 'A') : name[i];
    if (size == 3) return std::strstr("CON.PRN.AUX.NUL", base);  // a name holds no "."
    if (size > 5) return !std::strcmp(base, "CONIN$") || !std::strcmp(base, "CONOUT$");
    const char number = base[3], next = base[4];
    base[3] = '\0';
    // 1 to 9, or the superscript ¹ ² ³ Windows also reads.
    return std::strstr("COM.LPT", base) &&
           (size == 4 ? number >= '1' && number <= '9'
                      : number == '\xC2' && (next == '\xB9' || next == '\xB2' || next == '\xB3'));
}

PathFault NoFileReason(const std::string& path) {
    if (path.empty()) return {"está vacía", false};
    for (const char c : path)
        if ((unsigned char)c < 0x20 || c == 0x7F) return {"tiene caracteres de control", false};
    if (path.back() == '\\') return {"termina en \"\\\" y no nombra ningún archivo", true};
    if (HasWildcard(path)) return {"tiene comodines (* o ?)", true};
    // "\\.\" and "\\?\" begin the namespace of devices, in which only a
    // drive's path ("\\?\C:\x\app.exe") or a share's ("\\?\UNC\server\...")
    // names an ordinary file.
    const char* p = path.c_str();
    const bool deviceSpace =
        p[0] == '\\' && p[1] == '\\' && (p[2] == '.' || p[2] == '?') && p[3] == '\\';
    const char* drive = deviceSpace ? p + 4 : p;
    const bool lettered = (*drive | 0x20) >= 'a' && (*drive | 0x20) <= 'z';
    const char* colon = lettered && drive[1] == ':' ? drive + 1 : nullptr;  // the drive's
    const char* name = p;  // past the last "\" or ":"
    for (const char* c = p; *c; ++c) {
        if (*c == ':' && c != colon) return {"tiene \":\" fuera de la unidad", true};
        if (*c == '\\' || *c == ':') name = c + 1;
    }
    const bool ordinary = !deviceSpace || (colon && drive[2] == '\\') ||
                          ((drive[0] | 0x20) == 'u' && (drive[1] | 0x20) == 'n' &&
                           (drive[2] | 0x20) == 'c' && drive[3] == '\\');
    if (!ordinary || NamesDevice(name)) return {"nombra un dispositivo", true};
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

std::string LockName(const std::string& fileKey) {
    // FNV-1a in 32 bits over every byte of the key: two programs that share
    // a hash by chance would only wait for each other's updates.
    std::uint32_t hash = 2166136261u;
    for (const char c : fileKey) {
        hash ^= (unsigned char)c;
        hash *= 16777619u;
    }
    char name[] = "ActualizadorBRELOSAN-00000000";
    for (int digit = 0; digit < 8; ++digit) {
        const char value = char(hash >> (28 - 4 * digit) & 0xF);
        name[21 + digit] = char(value < 10 ? '0' + value : 'A' - 10 + value);
    }
    return name;
}
