// The update sequence, run once on the window's first activation. Each step
// says how it left off; the ending decides what that means.
//
// The order of the work on the disk keeps the program whole and away for as
// short a time as can be: the new version is first copied whole beside the
// program (while the program may still be exiting); only then is the
// program backed up, and its name deleted the moment nobody holds it; the
// new version takes the name by a rename at once.
#include <new>

#include "update/folder_update.h"
#include "form/text.h"
#include "form/form1.h"

void Form1::RunUpdate() {
    if (repairing_) return RepairAtLogon();  // the next logon's run: no update, only the program made whole
    Window& w = p_.window;
    updating_ = true;
    // The new version stays held from its check until the update is over, so
    // the bytes checked are the bytes installed.
    struct ReleaseAtEnd {
        Platform& p;
        ~ReleaseAtEnd() { p.files.Release(); }
    } releaseAtEnd{p_};
    // The program's folder, for one file, stays held from the checks until
    // the update is over: nobody renames it or swaps it for a link meanwhile.
    FolderHolds holds(p_.files);
    // Only an empty text copies without restart: blanks and "VACIO" are parameters.
    const bool copyOnly = ParametrosPrograma.empty();
    Ending ending;
    try {
        w.MakeTopmost();
        w.Refresh();
        if (!unattended_.NobodyAnswers()) w.Show();
        ending = CheckUpdate();
        if (ending.way == WayOut::Done && !newVersion_.folder)
            if (const unsigned long code = holds.Hold(program_.folder)) throw FileError(code);
        if (ending.way == WayOut::Elevated) {
            ending = UpdateElevated();
        } else if (ending.way == WayOut::Done) {
            ending = FinishUnfinishedUpdate();
            // An update a crashed run left half done, finished now: that is this run's update.
            if (ending.way == WayOut::Done && state_.stage == Stage::NewInPlace) {
                RemoveLeftovers();  // what the crashed run left beside the program: the old exe aside, once let go
                RestartProgram(ending, copyOnly);
            } else if (ending.way == WayOut::Done) {
                ending = UpdateHere(copyOnly);
            }
        }
    } catch (const Error& e) {
        ending = Failure(e);
    } catch (const std::bad_alloc&) {
        ending = Failure(MakeError(ErrorNumber::OutOfMemory));
    } catch (const std::exception&) {  // of a kind the updater does not raise itself
        ending = Failure(MakeError(ErrorNumber::InvalidCall));
    }
    EndUpdate(ending);
    if (state_.stage == Stage::Restarted) CloseUpdater();
    // The elevated copy's success is its starter's to show, with the restart.
    if (outcome_ == Outcome::Updated && IsElevatedCopy()) p_.system.ExitProcess(int(outcome_));
    // Nobody would ever close the window: the run ends with its update.
    if (unattended_.NobodyAnswers()) p_.system.ExitProcess(int(outcome_));
}

Ending Form1::UpdateHere(bool copyOnly) {
    const bool folder = newVersion_.folder;
    RemoveLeftovers();
    Ending ending = folder ? InstallPublishedVersion(copyOnly) : InstallNewVersion(copyOnly);
    if (ending.way != WayOut::Done) return ending;
    if (state_.stage == Stage::NewInPlace) {
        RestartProgram(ending, copyOnly);  // nothing to update: the program already is the new version
        return ending;
    }
    if (Cancelado) return Way(WayOut::Cancelled);  // closed while the new version was copied
    // A program that no hold stops (under Wine, a Linux one) may still have
    // moved the folder or swapped it for a link: asked where it is used.
    const auto folderInPlace = [&] {
        if (!folder && !p_.files.IsHeldFolderInPlace(program_.folder)) throw FileError(Files::kLinkRefused);
    };
    folderInPlace();
    PurgeOldBackups();
    const bool backedUp = folder ? Folder().BackUp() : BackupInstalledVersion();
    if (folder && backedUp) {
        state_.stage = Stage::BackedUp;
        state_.backup = Folder().Backup();
    }
    if (!backedUp) return Way(Cancelado ? WayOut::Cancelled : WayOut::BackupFailed);
    WaitOnStep(100, "0");
    if (Cancelado) return Way(WayOut::Cancelled);
    folderInPlace();
    if (!WaitForCaller()) return Way(Cancelado ? WayOut::Cancelled : WayOut::BackupFailed);
    const bool away = folder ? Folder().ClaimAndTakeProgramAway() : DeleteInstalledVersion();
    if (folder && away) state_.stage = Stage::ProgramDeleted;
    if (!away) return Way(Cancelado ? WayOut::Cancelled : WayOut::BackupFailed);
    return folder ? SwapFolder(copyOnly) : TakeProgramsName(copyOnly);
}

int Form1::CopyWithShell(FileOperationRecord& record) {
    struct CopyingUntilReturn {
        bool& copying;
        ~CopyingUntilReturn() { copying = false; }
    } copyingUntilReturn{state_.copying};
    state_.copying = true;
    return p_.shell.FileOperation(record);
}
