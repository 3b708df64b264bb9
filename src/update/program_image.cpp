#include "update/program_image.h"

namespace {

// A little-endian number of `bytes` bytes at `offset`, which the caller has
// checked to lie inside `data`.
std::uint32_t LittleEndian(const std::string& data, std::size_t offset, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(data[offset + std::size_t(i)]);
    return value;
}

}  // namespace

std::uint16_t PeMachineOf(const std::string& head) {
    constexpr std::size_t kOffsetField = 0x3C;  // e_lfanew: where "PE\0\0" is
    if (head.size() < kOffsetField + 4 || head.compare(0, 2, "MZ") != 0) return 0;
    const std::uint32_t pe = LittleEndian(head, kOffsetField, 4);
    // The signature and the machine after it: 6 bytes.
    if (pe > head.size() || head.size() - pe < 6 || head.compare(pe, 4, "PE\0\0", 4) != 0) return 0;
    return static_cast<std::uint16_t>(LittleEndian(head, pe + 4, 2));
}
