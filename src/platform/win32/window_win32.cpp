// The progress window: a fixed tool window whose controls are child windows
// of their own, so screen readers and test tools can read them.
#include <cmath>

#include "resource.h"
#include "platform/win32/win32_platform.h"

namespace {

constexpr wchar_t kWindowClass[] = L"BrelosanActualizador";
constexpr wchar_t kShapeClass[] = L"BrelosanMarco";
constexpr UINT kRunActivation = WM_APP + 1;
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kExStyle = WS_EX_TOOLWINDOW;
constexpr int kFirstId = 100;

bool IsStepCaption(Control c) {
    return c >= Control::lblEspera0 && c <= Control::lblEspera3;
}

COLORREF ColorOf(const Layout::Color& c) {
    return c.system ? GetSysColor(int(c.value)) : COLORREF(c.value);
}

}  // namespace

Win32Window::Win32Window(HINSTANCE instance) : instance_(instance) {}

Win32Window::~Win32Window() {
    // The window's owner may already be gone (it is made after the window):
    // the window's last messages must neither reach it nor ask the thread to
    // quit, or an error box shown after this would close unseen.
    events_ = nullptr;
    if (hwnd_) DestroyWindow(hwnd_);
}

int Win32Window::Px(double twips) const { return int(std::lround(twips * dpi_ / 1440.0)); }
double Win32Window::Twips(int pixels) const { return pixels * 1440.0 / dpi_; }

namespace {

int ScreenDpi() {
    const WindowDC screen(nullptr);
    return GetDeviceCaps(screen.get(), LOGPIXELSX);
}

HICON LoadSmallIcon(HINSTANCE instance, int id) {
    return HICON(LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, 0));
}

DWORD ControlStyle(const Layout::ControlDesign& d) {
    const DWORD style = WS_CHILD | (d.visible ? WS_VISIBLE : 0) | (d.enabled ? 0 : WS_DISABLED);
    switch (d.kind) {
        case Layout::Kind::Label:
            return style | SS_NOPREFIX | (IsStepCaption(d.id) ? SS_NOTIFY : 0) |
                   (d.align == Layout::Align::Center  ? SS_CENTER
                    : d.align == Layout::Align::Right ? SS_RIGHT
                                                      : SS_LEFT);
        case Layout::Kind::Picture:
            return style | SS_OWNERDRAW;
        case Layout::Kind::Shape:
            return style | WS_DISABLED;
    }
    return style;
}

// The frame shows only its one-pixel outline: its region is its rectangle
// less the inside.
void SetFrameRegion(HWND frame, int width, int height) {
    OwnedRegion outline(CreateRectRgn(0, 0, width, height));
    {
        const OwnedRegion inside(CreateRectRgn(1, 1, width - 1, height - 1));
        CombineRgn(outline.get(), outline.get(), inside.get(), RGN_DIFF);
    }
    if (SetWindowRgn(frame, outline.get(), FALSE)) outline.Release();  // the system owns it now
}

// The two window classes, registered once: a class lives as long as the process.
void RegisterClasses(HINSTANCE instance, WNDPROC windowProc, WNDPROC shapeProc) {
    static bool registered = false;
    if (registered) return;
    registered = true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = CreateSolidBrush(Layout::BackColor);  // the class keeps it
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);
    WNDCLASSEXW shape{};
    shape.cbSize = sizeof shape;
    shape.lpfnWndProc = shapeProc;
    shape.hInstance = instance;
    shape.lpszClassName = kShapeClass;
    RegisterClassExW(&shape);
}

}  // namespace

void Win32Window::Create(WindowEvents& events) {
    events_ = &events;
    dpi_ = ScreenDpi();
    RegisterClasses(instance_, WndProc, ShapeProc);
    CreateMainWindow();
    tick_.Reset(LoadSmallIcon(instance_, IDI_TICK));
    cross_.Reset(LoadSmallIcon(instance_, IDI_CROSS));
    for (const Layout::ControlDesign& d : Layout::Controls) CreateControl(d);
}

void Win32Window::CreateMainWindow() {
    RECT r{0, 0, Px(Layout::ClientWidth), Px(Layout::ClientHeight)};
    AdjustWindowRectEx(&r, kStyle, FALSE, kExStyle);
    hwnd_ = CreateWindowExW(kExStyle, kWindowClass, Widen(Layout::Caption).c_str(), kStyle, 0, 0,
                            r.right - r.left, r.bottom - r.top, nullptr, nullptr, instance_, this);
    if (!hwnd_) throw MakeError(ErrorNumber::OutOfMemory, "No se pudo crear la ventana");
    GetWindowRect(hwnd_, &lastOuter_);
}

void Win32Window::CreateControl(const Layout::ControlDesign& d) {
    State& s = controls_[int(d.id)];
    static_cast<Layout::ControlState&>(s) = Layout::StartOf(d);
    const wchar_t* cls = d.kind == Layout::Kind::Shape ? kShapeClass : L"STATIC";
    s.hwnd = CreateWindowExW(0, cls, Widen(s.text).c_str(), ControlStyle(d), Px(d.left), Px(d.top),
                             Px(d.width), Px(d.height), hwnd_,
                             reinterpret_cast<HMENU>(INT_PTR(kFirstId + int(d.id))), instance_,
                             nullptr);
    if (d.kind == Layout::Kind::Label) {
        ApplyFont(d.id);
        if (d.autoSize) AutoSize(d.id);
    }
    if (d.kind == Layout::Kind::Shape) {
        SetFrameRegion(s.hwnd, Px(d.width), Px(d.height));
        SetWindowPos(s.hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

int Win32Window::Run(bool show) {
    // Not painted here: the update's first act is to bring the window to the
    // front and paint it whole (Refresh), so a paint now would be done twice.
    if (show) ShowWindow(hwnd_, SW_SHOW);
    if (!activationQueued_) {  // never activated: start the update all the same
        activationQueued_ = true;
        PostMessageW(hwnd_, kRunActivation, 0, 0);
    }
    MSG msg{};
    BOOL got;
    while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // The quit message carries the exit code; a failed GetMessageW (-1) carries nothing.
    if (got == 0) return int(msg.wParam);
    return events_ ? events_->ExitCode() : 1;
}

void Win32Window::RunActivation() {
    if (!events_) return;
    running_ = true;
    IgnoringErrors([&] { events_->Activated(); });
    running_ = false;
    if (closed_) PostQuitMessage(events_->ExitCode());
}

LRESULT CALLBACK Win32Window::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && self->hwnd_ == hwnd) return self->OnMessage(msg, wp, lp);
    return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT Win32Window::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_ACTIVATE:
            if (LOWORD(wp) != WA_INACTIVE && !activationQueued_) {
                activationQueued_ = true;
                PostMessageW(hwnd_, kRunActivation, 0, 0);
            }
            break;
        case kRunActivation:
            RunActivation();
            return 0;
        case WM_CTLCOLORSTATIC: {
            const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lp)) - kFirstId;
            if (id < 0 || id >= kControlCount) break;
            HDC dc = reinterpret_cast<HDC>(wp);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, ColorOf(Layout::Controls[id].foreColor));
            return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
        }
        case WM_DRAWITEM: {
            auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
            const int id = int(item->CtlID) - kFirstId;
            if (id < 0 || id >= kControlCount) break;
            FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_WINDOW));
            const HICON icon =
                (Layout::Controls[id].image == Layout::Image::Cross ? cross_ : tick_).get();
            DrawIconEx(item->hDC, 0, 0, icon, 16, 16, 0, nullptr, DI_NORMAL);
            return TRUE;
        }
        case WM_COMMAND: {
            const Control c = Control(int(LOWORD(wp)) - kFirstId);
            if (HIWORD(wp) == STN_CLICKED && IsStepCaption(c)) {
                const int step = int(c) - int(Control::lblEspera0);
                if (events_) IgnoringErrors([&] { events_->StepClicked(step); });
                return 0;
            }
            break;
        }
        case WM_CLOSE:
            if (events_) IgnoringErrors([&] { events_->CloseRequested(); });
            DestroyWindow(hwnd_);
            return 0;
        case WM_QUERYENDSESSION: {
            bool ends = true;
            if (events_) IgnoringErrors([&] { ends = events_->SessionEnding(); });
            return ends ? TRUE : FALSE;
        }
        case WM_ENDSESSION:
            if (events_) IgnoringErrors([&] { events_->SessionEnded(wp != FALSE); });
            return 0;
        case WM_DESTROY:
            SetShutdownBlock("");
            GetWindowRect(hwnd_, &lastOuter_);
            hwnd_ = nullptr;
            for (State& s : controls_) s.hwnd = nullptr;
            closed_ = true;
            if (!running_ && events_) PostQuitMessage(events_->ExitCode());
            return 0;
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

LRESULT CALLBACK Win32Window::ShapeProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_NCHITTEST:
            return HTTRANSPARENT;
        case WM_ERASEBKGND:
            return TRUE;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            RECT r;
            GetClientRect(hwnd, &r);
            FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOWTEXT));  // the region keeps the outline
            EndPaint(hwnd, &ps);
            return 0;
        }
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// ---- the window itself ----

RECT Win32Window::OuterRect() {
    if (Open()) GetWindowRect(hwnd_, &lastOuter_);
    return lastOuter_;
}

void Win32Window::SetOuter(int x, int y, int cx, int cy, UINT flags) {
    if (Open()) SetWindowPos(hwnd_, nullptr, x, y, cx, cy, flags | SWP_NOZORDER | SWP_NOACTIVATE);
}

double Win32Window::Left() { return Twips(OuterRect().left); }
double Win32Window::Width() {
    const RECT r = OuterRect();
    return Twips(r.right - r.left);
}
void Win32Window::SetLeft(double t) { SetOuter(Px(t), OuterRect().top, 0, 0, SWP_NOSIZE); }
void Win32Window::SetTop(double t) { SetOuter(OuterRect().left, Px(t), 0, 0, SWP_NOSIZE); }
void Win32Window::SetWidth(double t) {
    const RECT r = OuterRect();
    SetOuter(0, 0, Px(t), r.bottom - r.top, SWP_NOMOVE);
}
void Win32Window::SetHeight(double t) {
    const RECT r = OuterRect();
    SetOuter(0, 0, r.right - r.left, Px(t), SWP_NOMOVE);
}
double Win32Window::ScreenWidth() { return Twips(GetSystemMetrics(SM_CXSCREEN)); }

void Win32Window::SetCaption(const std::string& text) {
    if (Open()) SetWindowTextW(hwnd_, Widen(text).c_str());
}

void Win32Window::MakeTopmost() {
    if (Open()) SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
}
void Win32Window::Refresh() {
    if (Open())
        RedrawWindow(hwnd_, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}
void Win32Window::Show() {
    if (Open()) ShowWindow(hwnd_, SW_SHOW);
}
void Win32Window::Hide() {
    if (Open()) ShowWindow(hwnd_, SW_HIDE);
}
void Win32Window::Minimize() {
    if (Open()) ShowWindow(hwnd_, SW_MINIMIZE);
}

void Win32Window::DoEvents() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {  // leave it for the main loop
            PostQuitMessage(int(msg.wParam));
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

std::uintptr_t Win32Window::Handle() { return reinterpret_cast<std::uintptr_t>(hwnd_); }

// Windows shows the reason while the session waits for the updater.
void Win32Window::SetShutdownBlock(const std::string& reason) {
    if (!Open()) return;
    if (!reason.empty()) {
        shutdownBlocked_ = ShutdownBlockReasonCreate(hwnd_, Widen(reason).c_str()) != FALSE;
    } else if (shutdownBlocked_) {
        ShutdownBlockReasonDestroy(hwnd_);
        shutdownBlocked_ = false;
    }
}
