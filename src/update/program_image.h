#pragma once
// What the first bytes of a program file say about it.
#include <cstddef>
#include <cstdint>
#include <string>

// How many of a program file's first bytes the checks read. Linkers put
// the PE header and the section table right after the short DOS stub,
// within the first few hundred bytes; 64 KiB leaves room for any stub and
// any number of sections and is still one read.
constexpr std::size_t kProgramHeadBytes = 64 * 1024;

// The machine type a Windows program image is made for (Machine::X86, X64,
// ...), from its first bytes: "MZ", at 0x3C the offset of "PE\0\0", then the
// machine. 0 when they are no program's headers: too short, another
// signature, or an offset that points outside `head`.
std::uint16_t PeMachineOf(const std::string& head);
// Whether a program image of `size` bytes, whose first bytes are `head`,
// holds every byte its headers say it has: the headers, and each
// section's data. False when `head` is no program's headers or does not
// reach the end of the section table.
bool IsWholeImage(const std::string& head, long long size);
