// The program that started this update: waited for by its process, so
// that the new version never starts while it still runs; and, while a
// wait lasts, who holds the program's file.
#include "update/held_program.h"
#include "form/text.h"
#include "form/form1.h"

namespace {
constexpr std::uint32_t kHoldersEveryMs = 1000;  // the holders asked again after this, while a wait lasts
}  // namespace

// Only a caller that runs this very file is waited for (a launcher, a
// script or a shortcut is not): its end frees the file, and nothing is
// polled meanwhile; a message for the window ends each wait, so that a
// close is handled at once.
bool Form1::WaitForCaller() {
    bool found = false;
    IgnoringErrors([&] {
        const std::string key = p_.guard.FileKey(program_.path);
        found = !key.empty() && p_.processes.FindCaller(key);
    });
    if (!found) return true;
    holdersAsked_ = false;
    Tick(1, true);
    ShowHolders();
    for (;;) {
        bool ended = true;
        IgnoringErrors([&] { ended = p_.processes.WaitForCaller(); });
        if (ended) return !Cancelado;
        IgnoringErrors([&] { p_.window.DoEvents(); });
        if (EscapeHeld() || Cancelado) return false;
    }
}

void Form1::ShowHolders() {
    IgnoringErrors([&] {
        const std::uint32_t now = p_.system.TickCount();
        if (holdersAsked_ && now - holdersAskedAt_ < kHoldersEveryMs) return;
        holdersAsked_ = true;
        holdersAskedAt_ = now;
        const std::string text = HoldersText(program_.name, p_.processes.HoldersOf(program_.path));
        if (!text.empty()) ShowCaption(text);
    });
}
