#pragma once
// The progress window and its controls, as Form1 sees them. Geometry is in
// twips; the platform converts to pixels at the machine's actual DPI.
#include <cstdint>
#include <string>

enum class Control {
    Label1,
    Label2,
    lblEspera0,
    lblEspera1,
    lblEspera2,
    lblEspera3,
    Picture1_0,
    Picture1_1,
    Picture1_2,
    Picture1_3,
    PictureError,
    Shape1,
};
constexpr int kControlCount = int(Control::Shape1) + 1;  // Shape1 is the last

inline Control lblEspera(int step) { return Control(int(Control::lblEspera0) + step); }
inline Control Picture1(int step) { return Control(int(Control::Picture1_0) + step); }

// Every operation on a window that has been closed does nothing visible and
// does not fail; reads then give the last value the control had.
class Window {
public:
    virtual ~Window() = default;

    // The window itself: outer size and position, in twips.
    virtual double Left() = 0;
    virtual double Width() = 0;
    virtual void SetLeft(double twips) = 0;
    virtual void SetTop(double twips) = 0;
    virtual void SetWidth(double twips) = 0;
    virtual void SetHeight(double twips) = 0;
    virtual double ScreenWidth() = 0;  // primary screen, twips

    virtual void SetCaption(const std::string& text) = 0;
    virtual void MakeTopmost() = 0;     // above every other window; stays where it is
    virtual void Refresh() = 0;         // the window and all controls, at once
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void Minimize() = 0;
    virtual void DoEvents() = 0;        // process every pending message
    virtual std::uintptr_t Handle() = 0;  // 0 once the window has been closed

    // The controls.
    virtual std::string Text(Control c) = 0;
    virtual void SetText(Control c, const std::string& text) = 0;  // labels resize themselves
    virtual void SetVisible(Control c, bool visible) = 0;
    virtual double ControlLeft(Control c) = 0;
    virtual double ControlTop(Control c) = 0;
    virtual void MoveControl(Control c, double left, double top) = 0;
    virtual void BringToFront(Control c) = 0;
    virtual void SetBold(Control c, bool bold) = 0;
    virtual void SetFontSize(Control c, double points) = 0;
    virtual void RefreshControl(Control c) = 0;  // repaint at once

    // Keeps the session from ending while the reason is set (it is shown to
    // the user); "" lets it end again.
    virtual void SetShutdownBlock(const std::string& reason) = 0;
};
