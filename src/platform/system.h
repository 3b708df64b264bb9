#pragma once
// Clock, sleep, keyboard, local time, command line, text and process.
#include <cstdint>
#include <string>

struct LocalTime {
    int Year, Month, Day, Hour, Minute;
};

class System {
public:
    virtual ~System() = default;
    virtual std::uint32_t TickCount() = 0;        // wraps after ~49.7 days
    virtual void Sleep(std::uint32_t ms) = 0;     // blocks, handles no messages
    virtual std::int16_t AsyncKeyState(int virtualKey) = 0;
    virtual LocalTime Now() = 0;
    virtual std::string CommandLine() = 0;        // the whole line, program path included
    virtual std::string UpperCase(const std::string& text) = 0;
    [[noreturn]] virtual void ExitProcess(int code) = 0;  // at once, no close events
};

constexpr int kVkEscape = 0x1B;
