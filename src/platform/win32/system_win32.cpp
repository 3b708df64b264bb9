#include "platform/win32/win32_platform.h"

std::uint32_t Win32System::TickCount() { return GetTickCount(); }

void Win32System::Sleep(std::uint32_t ms) { ::Sleep(ms); }

std::int16_t Win32System::AsyncKeyState(int virtualKey) { return GetAsyncKeyState(virtualKey); }

LocalTime Win32System::Now() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute};
}

std::string Win32System::CommandLine() { return Narrow(GetCommandLineW()); }

std::string Win32System::UpperCase(const std::string& text) {
    std::wstring w = Widen(text);
    if (!w.empty()) CharUpperBuffW(&w[0], DWORD(w.size()));
    return Narrow(w);
}

void Win32System::ExitProcess(int code) { ::ExitProcess(UINT(code)); }
