#include "platform/win32/win32_platform.h"

int Win32Dialogs::Show(const std::string& text, unsigned style, const std::string& title) {
    // Owned by the updater's window while it is open, so that the box stays
    // in front of that topmost window.
    return MessageBoxW(window_.hwnd(), Widen(text).c_str(), Widen(title).c_str(), style);
}
