#include "platform/win32/win32_platform.h"

// A millisecond count that wraps at 2^32 as GetTickCount does, read from the
// performance counter: GetTickCount moves in steps of 10 to 16 ms, so a
// 100 ms sleep could read as 84 ms and a wait take a pass more than its length.
std::uint32_t Win32System::TickCount() {
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const LONGLONG ms = now.QuadPart / frequency * 1000 + now.QuadPart % frequency * 1000 / frequency;
    return std::uint32_t(ms);
}

void Win32System::Sleep(std::uint32_t ms) { ::Sleep(ms); }

bool Win32System::EscapeHeld() { return (GetAsyncKeyState(VK_ESCAPE) & 0x8000) != 0; }

LocalTime Win32System::Now() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute};
}

std::string Win32System::CommandLine() { return Narrow(GetCommandLineW()); }

std::string Win32System::UpperCase(const std::string& text) {
    Utf16 w = Widen(text);
    CharUpperBuffW(w.data(), DWORD(w.size()));
    return Narrow(w.c_str(), w.size());
}

void Win32System::ExitProcess(int code) { ::ExitProcess(UINT(code)); }

static_assert(Machine::X86 == IMAGE_FILE_MACHINE_I386 && Machine::X64 == IMAGE_FILE_MACHINE_AMD64 &&
              Machine::Arm64 == IMAGE_FILE_MACHINE_ARM64);

// By the processor Windows itself runs on, whatever this build's own: a
// 32-bit program on 64-bit Windows is told x64. Kept simple: x86 programs
// count as running everywhere (a 64-bit Server Core can have its 32-bit
// support removed), and x64 ones on ARM64, which emulates them from
// Windows 11 on (Windows 10 on ARM did not).
bool Win32System::RunsMachine(std::uint16_t machine) {
    SYSTEM_INFO system;
    GetNativeSystemInfo(&system);
    const WORD native = system.wProcessorArchitecture;
    if (machine == Machine::X86) return true;
    if (native == PROCESSOR_ARCHITECTURE_ARM64) return machine == Machine::X64 || machine == Machine::Arm64;
    return machine == Machine::X64 && native == PROCESSOR_ARCHITECTURE_AMD64;
}
