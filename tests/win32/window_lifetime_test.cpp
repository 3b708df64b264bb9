// The program's error path: WinMain makes Form1 after the window and so
// destroys it first. The window's last messages must then neither reach the
// destroyed Form1 nor leave a quit message, which would close the error box
// shown next before anyone could read it.
#include <gtest/gtest.h>

#include <memory>

#include "platform/win32/win32_platform.h"
#include "window/form1.h"

namespace {

TEST(WindowLifetime, WindowOutlivingItsFormLeavesNoQuitMessage) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    {
        Win32Window window(GetModuleHandleW(nullptr));
        Win32Shell shell;
        Win32System system;
        Win32Dialogs dialogs(window);
        Win32Files files;
        Win32Signatures signatures;
        Win32Guard guard;
        Platform platform{window, shell, system, dialogs, files, signatures, guard};
        auto form = std::make_unique<Form1>(platform);
        window.Create(form.get(), false);
        window.Show();
        window.DoEvents();
        form.reset();  // as an error leaving WinMain's try block does
    }
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST(WindowLifetime, ClosedByTheUserTheWindowStillEndsTheProgram) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    Win32Window window(GetModuleHandleW(nullptr));
    Win32Shell shell;
    Win32System system;
    Win32Dialogs dialogs(window);
    Win32Files files;
    Win32Signatures signatures;
    Win32Guard guard;
    Platform platform{window, shell, system, dialogs, files, signatures, guard};
    Form1 form(platform);
    window.Create(&form, false);
    window.Show();
    PostMessageW(window.hwnd(), WM_CLOSE, 0, 0);
    window.DoEvents();
    EXPECT_TRUE(form.Cancelado);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, WPARAM(form.ExitCode()));
}

}  // namespace
