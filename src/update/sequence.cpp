// The update sequence, run once on the window's first activation. Each step
// says how it left off; the ending decides what that means.
#include <new>

#include "form/text.h"
#include "form/form1.h"

void Form1::RunUpdate() {
    Window& w = p_.window;
    updating_ = true;
    // The new version stays held from its check until the update is over, so
    // the bytes checked are the bytes installed.
    struct ReleaseAtEnd {
        Platform& p;
        ~ReleaseAtEnd() {
            p.signatures.Release();
            p.files.Release();
        }
    } releaseAtEnd{p_};
    Ending ending;
    try {
        w.MakeTopmost();
        w.Refresh();
        w.Show();
        ending = CheckUpdate();
        if (ending.way == WayOut::Elevated) ending = UpdateElevated();
        if (ending.way == WayOut::Done) ending = CheckPublisher();
        if (ending.way == WayOut::Done) ending = CheckNewVersion();
        if (ending.way == WayOut::Done) {
            RemoveLeftovers();
            PurgeOldBackups();
            if (!BackupInstalledVersion()) {
                ending = Way(Cancelado ? WayOut::Cancelled : WayOut::BackupFailed);
            } else {
                WaitOnStep(100, "0");
                // Only an empty text copies without restart: blanks and "VACIO" are parameters.
                ending = Cancelado ? Way(WayOut::Cancelled) : InstallNewVersion(ParametrosPrograma.empty());
            }
        }
    } catch (const Error& e) {
        ending = Way(WayOut::Failed);
        ending.error = e;
    } catch (const std::bad_alloc&) {
        ending = Way(WayOut::Failed);
        ending.error = MakeError(ErrorNumber::OutOfMemory);
    } catch (const std::exception&) {  // of a kind the updater does not raise itself
        ending = Way(WayOut::Failed);
        ending.error = MakeError(ErrorNumber::InvalidCall);
    }
    EndUpdate(ending);
    if (state_.stage == Stage::Restarted) CloseUpdater();
    // The elevated copy's success is its starter's to show, with the restart.
    if (outcome_ == Outcome::Updated && IsElevatedCopy()) p_.system.ExitProcess(int(outcome_));
}

int Form1::CopyWithShell(FileOperationRecord& record) {
    struct CopyingUntilReturn {
        bool& copying;
        ~CopyingUntilReturn() { copying = false; }
    } copyingUntilReturn{state_.copying};
    state_.copying = true;
    return p_.shell.FileOperation(record);
}
