#pragma once
// What the Win32 test tools do the same way under Wine.
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>

#include <string>

// A Unix path as Wine sees it, on drive Z: (Z:\ is /); a Windows path stays.
inline std::wstring WindowsPath(std::wstring path) {
    if (!path.empty() && path[0] == L'/') path = L"Z:" + path;
    for (auto& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

// One press (0) or release (KEYEVENTF_KEYUP) of the Escape key, as the keyboard gives it.
inline void SendEscape(DWORD flags) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = VK_ESCAPE;
    in.ki.dwFlags = flags;
    SendInput(1, &in, sizeof in);
}
