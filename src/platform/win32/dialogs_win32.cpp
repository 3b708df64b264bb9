#include "platform/win32/win32_platform.h"

static_assert(Mb::OK == MB_OK && Mb::YesNo == MB_YESNO && Mb::IconError == MB_ICONERROR &&
              Mb::IconQuestion == MB_ICONQUESTION && Mb::IconWarning == MB_ICONWARNING &&
              Mb::IconInformation == MB_ICONINFORMATION && Mb::SystemModal == MB_SYSTEMMODAL);
static_assert(Answer::Ok == IDOK && Answer::Yes == IDYES && Answer::No == IDNO);

int Win32Dialogs::Show(const std::string& text, unsigned style, const std::string& title) {
    // Owned by the updater's window while it is open, so that the box stays
    // in front of that topmost window.
    return MessageBoxW(window_.hwnd(), Widen(text).c_str(), Widen(title).c_str(), style);
}
