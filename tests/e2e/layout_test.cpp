// The progress window as the screen shows it, at whatever DPI the session
// runs (the test command runs this at 96 and at 120 DPI).
#include <gtest/gtest.h>

#include <cmath>

#include "e2e/driver.h"

namespace e2e {
namespace {

int Px(double twips) { return int(std::lround(twips * Dpi() / 1440.0)); }

struct Expected {
    int id;
    double left, top, width, height;  // twips; width 0: sized to its text
    const char* text;
    bool bold;
};

const Expected kControls[] = {
    {Label1, 1545, 60, 0, 0, "Actualizando BRELOSAN en su equipo", true},
    {Espera0, 1590, 540, 0, 0, "Haciendo copia de versión anterior", false},
    {Espera1, 1590, 870, 0, 0, "Eliminando versión anterior", false},
    {Espera2, 1590, 1200, 0, 0, "Copiando la nueva versión en puesto local", false},
    {Espera3, 1590, 1530, 0, 0, "Reiniciando el programa", false},
    {Label2, 3915, 1830, 4350, 240, nullptr, true},
    {Tick0, 6690, 570, 285, 285, nullptr, false},
    {Tick1, 6690, 900, 285, 285, nullptr, false},
    {Tick2, 6690, 1200, 285, 285, nullptr, false},
    {Tick3, 6690, 1500, 285, 285, nullptr, false},
    {PictureError, 7620, 1080, 285, 285, nullptr, false},
    {Shape1, 1410, 480, 5775, 1365, nullptr, false},
};

TEST(Layout, ExeCarriesItsIconsAndVersion) {
    const OwnedModule module(LoadLibraryExW(Env(L"UPDATER_EXE").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    const HMODULE exe = module.get();
    ASSERT_NE(exe, nullptr);
    for (int size : {64, 32, 16})  // the program icon, in each of its sizes
        EXPECT_NE(LoadImageW(exe, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0), nullptr) << size;
    EXPECT_NE(LoadImageW(exe, MAKEINTRESOURCEW(101), IMAGE_ICON, 16, 16, 0), nullptr);  // tick
    EXPECT_NE(LoadImageW(exe, MAKEINTRESOURCEW(102), IMAGE_ICON, 16, 16, 0), nullptr);  // cross
    EXPECT_NE(FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16)), nullptr);  // VERSIONINFO
    EXPECT_NE(FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)), nullptr);  // manifest
}

TEST(Layout, WindowAsDesignedThenCloseEndsTheProcess) {
    Updater updater(L"");  // an empty command line: the window waits on the refusal
    const HWND w = updater.Window();
    ASSERT_NE(w, nullptr);
    auto notice = WaitBox(updater.pid());
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->owner, w);  // owned: it cannot hide beneath the topmost window

    Sleep(300);  // let the box draw its text before the screenshot
    const std::wstring shots = Env(L"E2E_ARTIFACTS");
    if (!shots.empty()) {
        EXPECT_TRUE(Screenshot(shots + L"\\ventana-" + std::to_wstring(Dpi()) + L"dpi.bmp"));
    }

    const LONG style = GetWindowLongW(w, GWL_STYLE), ex = GetWindowLongW(w, GWL_EXSTYLE);
    EXPECT_TRUE(ex & WS_EX_TOPMOST);
    EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);  // no taskbar button
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    EXPECT_TRUE(style & WS_SYSMENU);
    RECT client;
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, Px(8325));
    EXPECT_EQ(client.bottom, Px(2070));
    RECT outer;
    GetWindowRect(w, &outer);
    EXPECT_EQ(outer.top, Px(2000));
    const double centred = (GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2.0;
    EXPECT_LE(std::abs(outer.left - centred), 0.5);

    wchar_t caption[256];
    GetWindowTextW(w, caption, 256);
    EXPECT_EQ(Narrow(caption), "Actualizando su versión. Espere unos segundos....");

    for (const Expected& c : kControls) {
        SCOPED_TRACE(c.id);
        const RECT r = Rect(w, c.id);
        EXPECT_EQ(r.left, Px(c.left));
        EXPECT_EQ(r.top, Px(c.top));
        if (c.width > 0) {
            EXPECT_EQ(r.right - r.left, Px(c.width));
            EXPECT_EQ(r.bottom - r.top, Px(c.height));
        } else {  // self-sizing: one line of its text
            EXPECT_GT(r.right - r.left, Px(1000));
            EXPECT_GE(r.bottom - r.top, Px(180));
            EXPECT_LE(r.bottom - r.top, Px(c.id == Label1 ? 480 : 300));
        }
        if (c.text) { EXPECT_EQ(Narrow(Text(w, c.id)), c.text); }
        if (c.id == Label1) { EXPECT_TRUE(ShownBold(w, c.id, L"Microsoft Sans Serif", 14.25)); }
        if (c.id >= Espera0 && c.id <= Espera3) { EXPECT_FALSE(ShownBold(w, c.id, kStepFace, 9.75)); }
        if (c.id >= Tick0 && c.id <= PictureError) { EXPECT_FALSE(Visible(w, c.id)); }
    }
    SYSTEMTIME now;
    GetLocalTime(&now);
    const std::string footer = Narrow(Text(w, Label2));
    EXPECT_EQ(footer.substr(footer.size() - 4), std::to_string(now.wYear));

    // A close request, even with the box open, closes the window and the box
    // with it; nothing was touched, and the process ends.
    PostMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitUntil(5000, [&] { return !IsWindow(notice->hwnd) && !IsWindow(w); }));
    EXPECT_EQ(updater.ExitCode(), 1);
}

}  // namespace
}  // namespace e2e
