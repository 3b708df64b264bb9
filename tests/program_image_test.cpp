// The machine a program file is made for, from its first bytes.
#include <gtest/gtest.h>

#include "platform/system.h"
#include "update/program_image.h"

namespace {

// The first bytes of a program image as a linker lays them out: "MZ", the
// offset of the PE header at 0x3C (little-endian), "PE\0\0" there, then the
// machine (little-endian).
std::string Image(std::uint32_t peOffset, std::uint16_t machine, std::size_t size = 0x200) {
    std::string head(size, '\0');
    head[0] = 'M';
    head[1] = 'Z';
    for (int i = 0; i < 4; ++i) head[0x3C + i] = char(peOffset >> (8 * i));
    const std::string header{'P', 'E', '\0', '\0', char(machine & 0xFF), char(machine >> 8)};
    if (peOffset < size) head.replace(peOffset, header.size(), header.substr(0, size - peOffset));
    head.resize(size);
    return head;
}

TEST(PeMachineOf, TellsTheMachineOnlyFromWholeProgramHeaders) {
    const struct {
        const char* what;
        std::string head;
        std::uint16_t machine;
    } cases[] = {
        {"i386", Image(0x80, Machine::X86), Machine::X86},
        {"amd64", Image(0x80, Machine::X64), Machine::X64},
        {"arm64", Image(0x80, Machine::Arm64), Machine::Arm64},
        {"header far into the head", Image(0xF00, Machine::X64, 4096), Machine::X64},
        {"header right at the end", Image(0x1FA, Machine::X64), Machine::X64},
        {"machine cut off", Image(0x1FB, Machine::X64), 0},
        {"offset past the end", Image(0x200, Machine::X64), 0},
        {"offset near 4 GiB", Image(0xFFFFFFFE, Machine::X64), 0},
        {"truncated before the offset", Image(0x80, Machine::X64).substr(0, 0x3E), 0},
        {"truncated inside the header", Image(0x80, Machine::X64).substr(0, 0x84), 0},
        {"MZ only", "MZ", 0},
        {"MZ stub, no PE header", std::string("MZ") + std::string(0x1FE, '\0'), 0},
        {"empty", "", 0},
        {"HTML page", "<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head>"
                      "<body>No se encuentra la página</body></html>", 0},
        {"PE signature misspelt", Image(0x80, Machine::X64).replace(0x82, 1, "X"), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(PeMachineOf(c.head), c.machine) << c.what;
}

}  // namespace
