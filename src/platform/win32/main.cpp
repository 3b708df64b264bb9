// The program: Form1 on the real Windows platform.
#include "platform/win32/win32_platform.h"
#include "platform/win32/dll_search.h"
#include "form/form1.h"

// An error box shown here is not closed at once by a quit message: the
// window, destroyed before it, asks the thread to quit only while its
// owner lives (see ~Win32Window).
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    LimitDllSearchToSystem();
    // A start that fails tells it in a box only where somebody can see one.
    Win32Presence presence;
    const auto tell = [&](const wchar_t* text) {
        if (WhyNobodyAnswers(presence).empty()) MessageBoxW(nullptr, text, Widen(kAppTitle).c_str(), MB_OK | MB_ICONERROR);
    };
    try {
        Win32Platform win32(instance);
        Form1 form(win32.platform);
        win32.window.Create(form);
        form.Form_Load();
        // A run nobody can see shows no window at all.
        return win32.window.Run(!form.NobodyAnswers());
    } catch (const Error& e) {
        tell(Widen(e.Description).c_str());
    } catch (...) {
        tell(L"Error inesperado al iniciar");
    }
    return int(Outcome::NotUpdated);
}

