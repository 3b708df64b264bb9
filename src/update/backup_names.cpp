#include "update/backup_names.h"

#include <cstdint>

#include "form/text.h"

std::string BackupStamp(const LocalTime& t) {
    std::string stamp;
    const int parts[5][2] = {{t.Year, 4}, {t.Month, 2}, {t.Day, 2}, {t.Hour, 1}, {t.Minute, 1}};
    for (const auto& part : parts) stamp += Decimal(part[0], part[1]);  // value, least digits
    return stamp;
}

bool HasWildcard(const std::string& path) {
    const char* p = path.c_str();
    const bool prefix = p[0] == '\\' && p[1] == '\\' && p[2] == '?' && p[3] == '\\';
    return path.find_first_of("*?", prefix ? 4 : 0) != std::string::npos;
}

std::string FileNameOf(const std::string& path) {
    const auto end = path.find_last_of("\\:");
    return end == std::string::npos ? path : path.substr(end + 1);
}

std::string FolderOf(const std::string& path) {
    return path.substr(0, path.size() - FileNameOf(path).size());
}

std::string TemporaryPathOf(const std::string& installed, const char* what) {
    return installed + kTemporaryInfix + what + kTemporarySuffix;
}

bool IsTemporaryName(const std::string& upperFileName, const std::string& upperInstalledName) {
    const std::size_t n = upperInstalledName.size(), suffix = sizeof kTemporarySuffix - 1;
    if (upperFileName.size() < n + sizeof kTemporaryInfix - 1 + suffix ||
        upperFileName.compare(0, n, upperInstalledName) != 0)
        return false;
    // The infix after the name and the suffix at the end, in upper case.
    const struct {
        const char* text;
        std::size_t at;
    } parts[] = {{kTemporaryInfix, n}, {kTemporarySuffix, upperFileName.size() - suffix}};
    for (const auto& part : parts)
        for (std::size_t i = 0; part.text[i]; ++i) {
            const char c = part.text[i];
            if (upperFileName[part.at + i] != (c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c)) return false;
        }
    return true;
}

bool IsProbeName(const std::string& upperFileName, const std::string& upperInstalledName) {
    if (!IsTemporaryName(upperFileName, upperInstalledName)) return false;
    const std::size_t at = upperInstalledName.size() + sizeof kTemporaryInfix - 1;
    for (std::size_t i = 0; kProbeKind[i]; ++i)
        if (upperFileName[at + i] != kProbeKind[i] - 'a' + 'A') return false;  // (within the name: ".TMP" follows)
    return true;
}

bool IsSteppedAsideName(const std::string& upperFileName, const std::string& upperInstalledName) {
    if (!IsTemporaryName(upperFileName, upperInstalledName)) return false;
    const std::size_t at = upperInstalledName.size() + sizeof kTemporaryInfix - 1;
    const std::size_t end = upperFileName.size() - (sizeof kTemporarySuffix - 1);
    std::size_t i = 0;
    for (; kSteppedAsideKind[i]; ++i)
        if (at + i >= end || upperFileName[at + i] != kSteppedAsideKind[i] - 'a' + 'A') return false;
    const std::size_t rest = end - at - i;  // nothing, or "-2" ... "-9"
    return rest == 0 || (rest == 2 && upperFileName[at + i] == '-' && upperFileName[at + i + 1] >= '2' &&
                         upperFileName[at + i + 1] <= '0' + kSteppedAsideNames);
}

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One or two digits as BackupStamp writes them, up to `most`: a month or a
// day with two, from 01; an hour or a minute (`bare`) with no leading zero.
// -1 when they are not.
int Field(const char* digits, std::size_t count, int most, bool bare) {
    if (count == 0 || count > 2 || (bare ? count == 2 && digits[0] == '0' : count == 1)) return -1;
    const int value = count == 1 ? digits[0] - '0' : (digits[0] - '0') * 10 + digits[1] - '0';
    return value <= most && (bare || value > 0) ? value : -1;
}

// A backup's place in time as one number: its date's digits (YYYYMMDD),
// then the minute of the day, then its "-N" in the low 20 bits.
unsigned long long Order(std::uint32_t date, std::uint32_t minuteOfDay, unsigned long copy) {
    return (static_cast<unsigned long long>(date) << 31) | (minuteOfDay << 20 | copy);
}

// What follows "<name>." in a backup's name, as its Order. The stamp is read
// as the latest of its readings (three digits of hour and minute read two
// ways) whose Order is not above `notAfter`. 0 when the rest is not as this
// updater writes it, or no reading is early enough.
unsigned long long BackupOrder(const char* rest, unsigned long long notAfter) {
    std::size_t n = 0;
    while (IsDigit(rest[n])) ++n;
    const char* end = rest + n;
    unsigned long copy = 1;
    if (*end == '-') {
        std::size_t i = 1;
        for (copy = 0; IsDigit(end[i]) && i <= kMostCopyDigits; ++i)
            copy = copy * 10 + unsigned(end[i] - '0');
        if (end[i] != '\0' || end[1] == '0' || copy < 2) return 0;
    } else if (*end != '\0') {
        return 0;
    }
    if (n < 10 || n > 12 || Field(rest + 4, 2, 12, false) < 0 || Field(rest + 6, 2, 31, false) < 0)
        return 0;
    std::uint32_t date = 0;
    for (std::size_t i = 0; i < 8; ++i) date = date * 10 + unsigned(rest[i] - '0');
    unsigned long long order = 0;
    // The hour takes one digit or two, the minute the rest: the two-digit
    // hour is the later reading.
    for (std::size_t hourDigits = 1; hourDigits <= 2; ++hourDigits) {
        const int hour = Field(rest + 8, hourDigits, 23, true);
        const int minute = Field(rest + 8 + hourDigits, n - 8 - hourDigits, 59, true);
        const unsigned long long read = Order(date, std::uint32_t(hour * 60 + minute), copy);
        if (hour >= 0 && minute >= 0 && read <= notAfter) order = read;
    }
    return order;
}
}  // namespace

bool IsOwnBackupName(const std::string& upperFileName, const std::string& upperInstalledName) {
    const std::size_t n = upperInstalledName.size();
    return upperFileName.size() > n + 1 && upperFileName.compare(0, n, upperInstalledName) == 0 &&
           upperFileName[n] == '.' && BackupOrder(upperFileName.c_str() + n + 1, ~0ull) != 0;
}

std::string NewestBackupName(const std::vector<std::string>& names, const std::string& installedName,
                             const LocalTime& notAfter) {
    // In unsigned arithmetic: a clock's fields out of their range give a
    // meaningless limit, never an overflow.
    using U = std::uint32_t;
    const unsigned long long limit = Order(U(notAfter.Year) * 10000u + U(notAfter.Month) * 100u + U(notAfter.Day),
                                           U(notAfter.Hour) * 60u + U(notAfter.Minute), (1ul << 20) - 1);
    std::string newest;
    unsigned long long best = 0;
    for (const std::string& name : names) {
        const std::size_t n = installedName.size();
        const unsigned long long order =
            name.size() > n + 1 && name[n] == '.' ? BackupOrder(name.c_str() + n + 1, limit) : 0;
        if (order > best) {
            newest = name;
            best = order;
        }
    }
    return newest;
}
