#include "update/program_image.h"

namespace {

// A little-endian number of `bytes` bytes at `at`.
std::uint32_t LittleEndian(const unsigned char* at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
    return value;
}

constexpr std::size_t kOffsetField = 0x3C;  // e_lfanew: where "PE\0\0" is

// Where "PE\0\0" is, or 0 when `head` holds no program's headers up to
// `reach` bytes past it.
std::uint32_t PeHeaderAt(const std::string& head, std::size_t reach) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(head.data());
    const std::size_t size = head.size();
    if (size < kOffsetField + 4 || bytes[0] != 'M' || bytes[1] != 'Z') return 0;
    constexpr std::uint32_t kSignature = 'P' | 'E' << 8;  // "PE\0\0", little-endian
    const std::uint32_t pe = LittleEndian(bytes + kOffsetField, 4);
    if (pe == 0 || pe > size || size - pe < reach || LittleEndian(bytes + pe, 4) != kSignature) return 0;
    return pe;
}

}  // namespace

std::uint16_t PeMachineOf(const std::string& head) {
    // The signature and the machine after it: 6 bytes.
    const std::uint32_t pe = PeHeaderAt(head, 6);
    if (pe == 0) return 0;
    return static_cast<std::uint16_t>(LittleEndian(reinterpret_cast<const unsigned char*>(head.data()) + pe + 4, 2));
}

bool IsWholeImage(const std::string& head, long long size) {
    // The file header (20 bytes after the signature) names the sections and
    // the optional header's size; the section table follows that header,
    // 40 bytes a section, each naming where its data lie in the file.
    constexpr std::size_t kFileHeader = 4 + 20, kSection = 40;
    const std::uint32_t pe = PeHeaderAt(head, kFileHeader);
    if (pe == 0) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(head.data());
    const std::uint32_t sections = LittleEndian(bytes + pe + 6, 2);
    const std::uint32_t optional = LittleEndian(bytes + pe + 20, 2);
    const std::size_t table = std::size_t(pe) + kFileHeader + optional;
    if (sections == 0 || table + sections * kSection > head.size()) return false;
    for (std::uint32_t i = 0; i < sections; ++i) {
        const unsigned char* section = bytes + table + i * kSection;
        const long long length = LittleEndian(section + 16, 4), at = LittleEndian(section + 20, 4);
        if (length != 0 && at + length > size) return false;
    }
    return static_cast<long long>(table + sections * kSection) <= size;
}
