#include "update/program_image.h"

namespace {

// A little-endian number of `bytes` bytes at `at`.
std::uint32_t LittleEndian(const unsigned char* at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
    return value;
}

}  // namespace

std::uint16_t PeMachineOf(const std::string& head) {
    constexpr std::size_t kOffsetField = 0x3C;  // e_lfanew: where "PE\0\0" is
    const auto* bytes = reinterpret_cast<const unsigned char*>(head.data());
    const std::size_t size = head.size();
    if (size < kOffsetField + 4 || bytes[0] != 'M' || bytes[1] != 'Z') return 0;
    constexpr std::uint32_t kSignature = 'P' | 'E' << 8;  // "PE\0\0", little-endian
    const std::uint32_t pe = LittleEndian(bytes + kOffsetField, 4);
    // The signature and the machine after it: 6 bytes.
    if (pe > size || size - pe < 6 || LittleEndian(bytes + pe, 4) != kSignature) return 0;
    return static_cast<std::uint16_t>(LittleEndian(bytes + pe + 4, 2));
}
