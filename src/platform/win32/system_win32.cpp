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

namespace {
// Whether this Windows runs 32-bit x86 programs beside 64-bit ones: a
// 64-bit Windows can have that support removed (Server Core). Windows 10
// from 1709 on answers the question; earlier ones are asked whether they
// have the 32-bit system folder, which goes with the support.
bool RunsX86Beside64() {
    using Supported = HRESULT(WINAPI*)(USHORT, BOOL*);
    const auto supported = reinterpret_cast<Supported>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64GuestMachineSupported")));
    BOOL answer = FALSE;
    if (supported && SUCCEEDED(supported(IMAGE_FILE_MACHINE_I386, &answer))) return answer != FALSE;
    wchar_t folder[MAX_PATH + 16];
    const UINT n = GetSystemWow64DirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    lstrcpyW(folder + n, L"\\kernel32.dll");
    return GetFileAttributesW(folder) != INVALID_FILE_ATTRIBUTES;
}

// Whether this ARM64 Windows runs x64 programs: Windows 11 does, and says
// so; Windows 10 on ARM has no way to, and no function to ask.
bool RunsX64OnArm64() {
    using Attributes = HRESULT(WINAPI*)(USHORT, int*);
    const auto attributes = reinterpret_cast<Attributes>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetMachineTypeAttributes")));
    int answer = 0;
    constexpr int kUserEnabled = 1;  // MACHINE_ATTRIBUTES: user-mode programs run
    return attributes && SUCCEEDED(attributes(IMAGE_FILE_MACHINE_AMD64, &answer)) && (answer & kUserEnabled);
}
}  // namespace

// By the processor Windows itself runs on, whatever this build's own: a
// 32-bit program on 64-bit Windows is told x64. x86 programs run wherever
// this 32-bit build runs; the 64-bit build asks Windows. x64 ones run on
// ARM64 where Windows says it emulates them (from Windows 11 on; Windows 10
// on ARM does not).
bool Win32System::RunsMachine(std::uint16_t machine) {
    SYSTEM_INFO system;
    GetNativeSystemInfo(&system);
    const WORD native = system.wProcessorArchitecture;
    if (machine == Machine::X86) return sizeof(void*) == 4 || native == PROCESSOR_ARCHITECTURE_INTEL || RunsX86Beside64();
    if (native == PROCESSOR_ARCHITECTURE_ARM64) return machine == Machine::Arm64 || (machine == Machine::X64 && RunsX64OnArm64());
    return machine == Machine::X64 && native == PROCESSOR_ARCHITECTURE_AMD64;
}

std::string Win32System::OwnPath() {
    std::vector<wchar_t> path(32768, L'\0');  // the longest path Windows knows
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    return n > 0 && n < path.size() ? Narrow(path.data(), int(n)) : std::string();
}
