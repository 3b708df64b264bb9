// The closing animation that ends the process after a restart. Every step
// ignores any error it meets, so the end of the process is always reached.
#include <cmath>

#include "form/form1.h"

void Form1::CloseUpdater() {
    Window& w = p_.window;
    std::int32_t width = 0;
    IgnoringErrors([&] { w.SetVisible(Control::Label1, false); });
    IgnoringErrors([&] { width = std::int32_t(std::nearbyint(w.Width())); });  // ties to even
    IgnoringErrors([&] {
        w.SetText(Control::Label1, "Cerrando actualizador");
        w.RefreshControl(Control::Label1);
    });
    IgnoringErrors([&] {
        w.SetHeight(750);
        w.Refresh();
    });
    while (width >= 1) {
        IgnoringErrors([&] { w.SetWidth(width); });
        IgnoringErrors([&] { w.SetLeft(w.Left() + 50); });
        IgnoringErrors([&] { w.DoEvents(); });
        width -= 100;
    }
    IgnoringErrors([&] { w.Minimize(); });
    p_.system.ExitProcess(int(outcome_));
}
