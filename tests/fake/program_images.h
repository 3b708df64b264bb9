#pragma once
// Program files for the tests: the headers of a Windows program as a
// linker lays them out, with one section that holds `body`.
#include <cstdint>
#include <string>

#include "platform/system.h"

// A whole program image for `machine` whose one section's data are `body`.
inline std::string WholeImage(std::uint16_t machine, const std::string& body) {
    std::string image(0x40, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    image[0x3C] = 0x40;  // where "PE\0\0" is
    image += std::string("PE\0\0", 4);
    std::string header(20, '\0');  // the file header: machine, one section, no optional header
    header[0] = char(machine & 0xFF);
    header[1] = char(machine >> 8);
    header[2] = 1;
    image += header;
    std::string section(40, '\0');
    const std::uint32_t at = std::uint32_t(image.size() + section.size()), size = std::uint32_t(body.size());
    for (int i = 0; i < 4; ++i) {
        section[16 + i] = char(size >> (8 * i) & 0xFF);  // its data's size
        section[20 + i] = char(at >> (8 * i) & 0xFF);    // and where they lie
    }
    return image + section + body;
}

// The same for x86, the machine every Windows runs.
inline std::string WholeImage(const std::string& body) { return WholeImage(Machine::X86, body); }
