// Step marks and timed waits.
#include "form/text.h"
#include "form/form1.h"

void Form1::MarkStep(int Paso, bool ConError) {
    Window& w = p_.window;
    if (ConError) {
        // A step retried every few milliseconds keeps its cross where it
        // stands: nothing is moved or drawn again.
        if (crossAt_ == Paso) return;
        crossAt_ = Paso;
        const double left = w.ControlLeft(Picture1(Paso));
        const double top = w.ControlTop(Picture1(Paso));
        w.MoveControl(Control::PictureError, left, top);
        w.SetVisible(Control::PictureError, true);
        w.BringToFront(Control::PictureError);
        return;
    }
    crossAt_ = -1;
    w.SetVisible(Control::PictureError, false);
    w.SetVisible(Picture1(Paso), true);
    w.SetBold(lblEspera(Paso), true);
    w.RefreshControl(lblEspera(Paso));
    w.RefreshControl(Picture1(Paso));
}

// A step text other than "0" to "3" names no step: the wait then holds the
// update just the same but reads, marks and writes no control.
void Form1::WaitOnStep(std::int32_t Milisegundos, const std::string& Paso) {
    Window& w = p_.window;
    const int step = StepIndex(Paso);
    std::string base;
    if (step >= 0) {
        base = w.Text(lblEspera(step));
        MarkStep(step, false);
    }
    const std::uint32_t start = p_.system.TickCount();
    for (;;) {
        // Unsigned subtraction keeps the elapsed time right across the
        // counter's wrap.
        const std::uint32_t elapsed = p_.system.TickCount() - start;
        if (Milisegundos <= 0 || elapsed >= std::uint32_t(Milisegundos)) return;
        p_.system.Sleep(100);
        if (Cancelado) return;
        if (SaltarEspera) {
            SaltarEspera = false;
            return;
        }
        if (step >= 0) w.SetText(lblEspera(step), base + ".");
        w.DoEvents();
    }
}
