// The progress window's controls: their texts, places and fonts, kept beside
// the real child windows so that reads after the close give the last values.
#include <cmath>
#include <utility>

#include "platform/win32/win32_platform.h"

void Win32Window::Invalidate(const RECT& r) {
    if (Open()) RedrawWindow(hwnd_, &r, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void Win32Window::Place(Control c) {
    const State& s = controls_[int(c)];
    if (s.hwnd)
        SetWindowPos(s.hwnd, nullptr, Px(s.left), Px(s.top), Px(s.width), Px(s.height),
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Window::ApplyFont(Control c) {
    State& s = controls_[int(c)];
    if (!s.hwnd) return;
    const Layout::ControlDesign& d = Layout::Of(c);
    OwnedFont font(CreateFontW(-int(std::lround(s.points * dpi_ / 72.0)), 0, 0, 0,
                               s.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                               DEFAULT_PITCH | FF_DONTCARE, Widen(d.font).c_str()));
    SendMessageW(s.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
    s.font = std::move(font);  // the control's former font goes now it has this one
}

// A self-sizing label takes the size of its text; its left and top stay.
void Win32Window::AutoSize(Control c) {
    State& s = controls_[int(c)];
    if (!s.hwnd || !Layout::Of(c).autoSize) return;
    const Utf16 text = Widen(s.text);
    SIZE size{0, 0};
    TEXTMETRICW tm;
    {
        const WindowDC dc(s.hwnd);
        const SelectedObject font(dc.get(), s.font.get());
        GetTextExtentPoint32W(dc.get(), text.c_str(), text.size(), &size);
        GetTextMetricsW(dc.get(), &tm);
    }
    s.width = Twips(size.cx);
    s.height = Twips(tm.tmHeight);
    SetWindowPos(s.hwnd, nullptr, 0, 0, size.cx, tm.tmHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {
RECT ChildRect(HWND parent, HWND child) {
    RECT r{};  // empty when the child is missing
    if (!GetWindowRect(child, &r)) return RECT{};
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}
}  // namespace

std::string Win32Window::Text(Control c) { return controls_[int(c)].text; }

void Win32Window::SetText(Control c, const std::string& text) {
    State& s = controls_[int(c)];
    if (!Open()) return;
    s.text = text;
    const RECT before = ChildRect(hwnd_, s.hwnd);
    SetWindowTextW(s.hwnd, Widen(text).c_str());
    AutoSize(c);
    Invalidate(before);
    Invalidate(ChildRect(hwnd_, s.hwnd));
}

void Win32Window::SetVisible(Control c, bool visible) {
    State& s = controls_[int(c)];
    if (!Open()) return;
    s.visible = visible;
    ShowWindow(s.hwnd, visible ? SW_SHOWNA : SW_HIDE);
}

double Win32Window::ControlLeft(Control c) { return controls_[int(c)].left; }
double Win32Window::ControlTop(Control c) { return controls_[int(c)].top; }

void Win32Window::MoveControl(Control c, double left, double top) {
    State& s = controls_[int(c)];
    if (!Open()) return;
    const RECT before = ChildRect(hwnd_, s.hwnd);
    s.left = left;
    s.top = top;
    Place(c);
    Invalidate(before);
}

void Win32Window::BringToFront(Control c) {
    const State& s = controls_[int(c)];
    if (Open())
        SetWindowPos(s.hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Win32Window::SetBold(Control c, bool bold) {
    if (!Open()) return;
    controls_[int(c)].bold = bold;
    Refont(c);
}

void Win32Window::SetFontSize(Control c, double points) {
    if (!Open()) return;
    controls_[int(c)].points = points;
    Refont(c);
}

// A new font for the control, its new size, and the area it covered redrawn.
void Win32Window::Refont(Control c) {
    const RECT before = ChildRect(hwnd_, controls_[int(c)].hwnd);
    ApplyFont(c);
    AutoSize(c);
    Invalidate(before);
}

void Win32Window::RefreshControl(Control c) {
    const State& s = controls_[int(c)];
    if (!Open()) return;
    const RECT r = ChildRect(hwnd_, s.hwnd);
    RedrawWindow(hwnd_, &r, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}
