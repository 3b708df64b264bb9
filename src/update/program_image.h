#pragma once
// What the first bytes of a program file say about it.
#include <cstddef>
#include <cstdint>
#include <string>

// How many of a program file's first bytes PeMachineOf needs. Linkers put
// the PE header right after the short DOS stub, within the first few hundred
// bytes; 4 KiB, one page, leaves room for any stub and is still one read.
constexpr std::size_t kProgramHeadBytes = 4096;

// The machine type a Windows program image is made for (Machine::X86, X64,
// ...), from its first bytes: "MZ", at 0x3C the offset of "PE\0\0", then the
// machine. 0 when they are no program's headers: too short, another
// signature, or an offset that points outside `head`.
std::uint16_t PeMachineOf(const std::string& head);
