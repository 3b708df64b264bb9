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
    Utf16 w = Widen(text);
    CharUpperBuffW(w.data(), DWORD(w.size()));
    return Narrow(w.c_str(), w.size());
}

void Win32System::ExitProcess(int code) { ::ExitProcess(UINT(code)); }
