// The program: Form1 on the real Windows platform.
#include "platform/win32/win32_platform.h"
#include "form/form1.h"

namespace {
// A quit message left in the queue would close the error box at once.
void DropQuitMessage() {
    MSG msg;
    PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}
}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    try {
        Win32Platform win32(instance);
        Form1 form(win32.platform);
        win32.window.Create(form);
        form.Form_Load();
        return win32.window.Run();
    } catch (const Error& e) {
        DropQuitMessage();
        MessageBoxW(nullptr, Widen(e.Description).c_str(), Widen(kAppTitle).c_str(),
                    MB_OK | MB_ICONERROR);
    } catch (...) {
        DropQuitMessage();
        MessageBoxW(nullptr, L"Error inesperado al iniciar", Widen(kAppTitle).c_str(),
                    MB_OK | MB_ICONERROR);
    }
    return int(Outcome::NotUpdated);
}

