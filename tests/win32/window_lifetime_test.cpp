// The program's error path: WinMain makes Form1 after the window and so
// destroys it first. The window's last messages must then neither reach the
// destroyed Form1 nor leave a quit message, which would close the error box
// shown next before anyone could read it.
#include <gtest/gtest.h>

#include <memory>

#include "platform/win32/win32_platform.h"
#include "win32/without_update.h"

namespace {

void DrainQueue() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

TEST(WindowLifetime, WindowOutlivingItsFormLeavesNoQuitMessage) {
    DrainQueue();
    MSG msg;
    {
        Win32Platform win32(GetModuleHandleW(nullptr));
        auto form = std::make_unique<Form1>(win32.platform);
        auto events = std::make_unique<WithoutUpdate>(*form);
        win32.window.Create(*events);
        win32.window.Show();
        win32.window.DoEvents();
        events.reset();  // as an error leaving WinMain's try block does
        form.reset();
    }
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST(WindowLifetime, ClosedByTheUserTheWindowStillEndsTheProgram) {
    DrainQueue();
    MSG msg;
    Win32Platform win32(GetModuleHandleW(nullptr));
    Form1 form(win32.platform);
    WithoutUpdate events(form);
    win32.window.Create(events);
    win32.window.Show();
    PostMessageW(win32.window.hwnd(), WM_CLOSE, 0, 0);
    win32.window.DoEvents();
    EXPECT_TRUE(form.Cancelado);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, WPARAM(form.ExitCode()));
}

}  // namespace
