#pragma once
// Clock, sleep, the Escape key, local time, command line, text and process.
#include <cstdint>
#include <string>

// Machine types of Windows programs, as a program file's PE header names them.
namespace Machine {
constexpr std::uint16_t X86 = 0x14C;
constexpr std::uint16_t X64 = 0x8664;
constexpr std::uint16_t Arm64 = 0xAA64;
}  // namespace Machine

struct LocalTime {
    int Year, Month, Day, Hour, Minute;
};

class System {
public:
    virtual ~System() = default;
    virtual std::uint32_t TickCount() = 0;        // wraps after ~49.7 days
    virtual void Sleep(std::uint32_t ms) = 0;     // blocks, handles no messages
    virtual bool EscapeHeld() = 0;                // the Escape key is down at this moment
    virtual LocalTime Now() = 0;
    virtual std::string CommandLine() = 0;        // the whole line, program path included
    virtual std::string UpperCase(const std::string& text) = 0;
    [[noreturn]] virtual void ExitProcess(int code) = 0;  // at once, no close events
    // Whether this Windows starts programs made for that machine (a PE
    // header's machine type, such as Machine::X64).
    virtual bool RunsMachine(std::uint16_t machine) = 0;
    // The path of this program's own file.
    virtual std::string OwnPath() = 0;
};
