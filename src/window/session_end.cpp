// Log-off and shutdown: the session never ends with the program out of its
// place. A log-off ends the update as a close of the window does.
#include "form/form1.h"

namespace {
constexpr const char* kBlockReason = "Actualizando su programa…";
}  // namespace

bool Form1::SessionEnding() {
    if (updating_ && !newInPlace_) {
        sessionEnding_ = true;
        Cancelado = true;
        outcome_ = Outcome::Cancelled;
    }
    if (!installedDeleted_ || newInPlace_) return true;  // the program is whole
    if (copying_) {
        // The copy under way must end first; the sequence then puts the
        // program back or leaves the new version, and lifts the block.
        sessionBlocked_ = true;
        p_.window.SetShutdownBlock(kBlockReason);
        return false;
    }
    RestoreBackup();
    return true;
}

void Form1::SessionEnded(bool ending) {
    if (!ending) return;  // another program kept the session: the update stays cancelled
    if (installedDeleted_ && !newInPlace_ && !copying_) RestoreBackup();
    CheckProgramInPlace(false);  // no box: the session is going
    p_.system.ExitProcess(int(outcome_));
}

void Form1::LiftShutdownBlock() {
    if (!sessionBlocked_) return;
    sessionBlocked_ = false;
    p_.window.SetShutdownBlock("");
}
