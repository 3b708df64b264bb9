// Log-off and shutdown: the session never ends with the program out of its
// place. A log-off ends the update as a close of the window does.
#include "form/form1.h"

namespace {
constexpr const char* kBlockReason = "Actualizando su programa…";
}  // namespace

bool Form1::SessionEnding() {
    const bool beforeNewVersion = state_.stage != Stage::NewInPlace && state_.stage != Stage::Restarted;
    if (updating_ && beforeNewVersion) {
        sessionEnding_ = true;
        Cancelado = true;
    }
    if (!ProgramOutOfPlace(state_)) return true;  // the program is whole at its path
    if (state_.copying) {
        // The copy under way must end first; the sequence then puts the
        // program back or leaves the new version, and lifts the block.
        sessionBlocked_ = true;
        p_.window.SetShutdownBlock(kBlockReason);
        return false;
    }
    if (newVersion_.folder && state_.stage == Stage::ProgramDeleted) RollBackFolder();  // the folder's own undo
    else PutProgramBack(false);
    return true;
}

void Form1::SessionEnded(bool ending) {
    if (!ending) return;  // another program kept the session: the update stays cancelled
    // Before the update or once it has ended, its exit status stands.
    if (!updating_) p_.system.ExitProcess(int(outcome_));
    EndUpdate(Way(WayOut::SessionEnded));
}

void Form1::LiftShutdownBlock() {
    if (!sessionBlocked_) return;
    sessionBlocked_ = false;
    p_.window.SetShutdownBlock("");
}
