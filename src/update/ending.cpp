// The one ending of an update. Every way out (done, refused, cancelled, a
// failure, an error, the end of the session) comes here: the old program is
// put back when this run, or a crashed one, left its path empty, and a
// staged new version that was not installed is removed; then the exit
// status follows from where the update stands (the stage) and how it left
// off (the way out), and the boxes say so.
#include "update/backup_names.h"
#include "update/folder_update.h"
#include "form/text.h"
#include "form/form1.h"

Outcome OutcomeOf(Stage stage, const Ending& ending, bool copyOnly) {
    // Another updater is at work on the program: whatever is at its path is its doing.
    if (ending.way == WayOut::Refused && ending.refusal == Outcome::AnotherUpdater)
        return Outcome::AnotherUpdater;
    switch (stage) {
        case Stage::Restarted:
            return Outcome::Updated;
        case Stage::NewInPlace:
            return copyOnly ? Outcome::Updated : Outcome::RestartFailed;
        case Stage::ProgramDeleted:
        case Stage::ProgramMissing:
            return Outcome::ProgramMissing;  // no program at its path, whatever the way out
        case Stage::HandedOver:
            // The elevated copy's status, as this process judged it from the
            // disk; a session that ended while it worked was its to answer.
            return ending.way == WayOut::Elevated ? Outcome(ending.elevatedExit) : Outcome::Cancelled;
        case Stage::Unchecked:
        case Stage::Checked:
        case Stage::BackedUp:
        case Stage::PutBack:
            break;  // the old program is at its path
    }
    switch (ending.way) {
        case WayOut::Refused:
            return ending.refusal;
        case WayOut::Cancelled:
        case WayOut::SessionEnded:
            return Outcome::Cancelled;
        case WayOut::Done:
        case WayOut::BackupFailed:
        case WayOut::CopyFailed:
        case WayOut::CopyAborted:
        case WayOut::Failed:
        case WayOut::Elevated:  // never ends here: the copy's work has a stage of its own
            break;
    }
    return Outcome::NotUpdated;
}

Ending NotUpdated(std::string_view why, Outcome outcome) {
    Ending ending = Way(WayOut::Refused);
    ending.refusal = outcome;
    ending.notice = Join({"No se actualizó.\r\n\r\n", why});
    return ending;
}

Ending Failure(const Error& error) {
    Ending ending = Way(WayOut::Failed);
    ending.notice = Join({"Error inesperado ", Decimal(error.Number), ": ", TextWithCode(error)});
    return ending;
}

namespace {
// The line that tells the user where the old version is kept.
std::string BackupKeptAt(const std::string& backup) {
    return "La versión anterior está guardada en:\r\n" + backup;
}
}  // namespace

void Form1::EndUpdate(const Ending& ending) {
    // A refusal touches nothing. A log-off while a copy is under way: the
    // copy ends first, and the sequence ends the update once more when it has.
    const bool putBack = ending.way != WayOut::Refused && ProgramOutOfPlace(state_) && !state_.copying;
    if (putBack && newVersion_.folder && state_.stage == Stage::ProgramDeleted) RollBackFolder();
    else if (putBack) PutProgramBack(ending.way != WayOut::SessionEnded);
    if (!state_.copying) RemoveStaged();
    if (folder_ && !state_.copying && state_.stage != Stage::ProgramDeleted) folder_->RemoveStaged();
    if (!state_.copying) locks_.LeaveGates();
    const std::string program = program_.path.empty() ? Trim(ArchivoDestino) : program_.path;
    // Where the record says the program is in place, the disk has the last word.
    bool vanished = false;
    if (state_.stage == Stage::Checked || state_.stage == Stage::BackedUp || state_.stage == Stage::PutBack) {
        IgnoringErrors([&] { vanished = !p_.files.Exists(program); });
        if (vanished) state_.stage = Stage::ProgramMissing;
    }
    outcome_ = OutcomeOf(state_.stage, ending, ParametrosPrograma.empty() || unattended_.NobodyAnswers());
    updating_ = false;    // decided: a session that ends from here on ends with it
    LiftShutdownBlock();  // the program is whole, or nothing more can be done for it
    WithdrawRepairAtLogon();  // kept for the next logon when the program is not whole
    if (ending.way == WayOut::SessionEnded) ReportRun();
    if (ending.way == WayOut::SessionEnded) p_.system.ExitProcess(int(outcome_));  // the session is going: no box
    // Another updater is at work: this run has shown so in its window.
    if (outcome_ == Outcome::AnotherUpdater) ReportRun();
    if (outcome_ == Outcome::AnotherUpdater) p_.system.ExitProcess(int(outcome_));

    // No program at its path, and nothing put back: the user is told what is
    // not there, and where this run's backup is when it made one.
    std::string missing;
    if (outcome_ == Outcome::ProgramMissing && state_.stage == Stage::ProgramMissing && !putBack) {
        missing = "No hay ningún programa en su sitio:\r\n" + program;
        if (!state_.backup.empty()) missing += "\r\n\r\n" + BackupKeptAt(state_.backup);
    }
    switch (ending.way) {
        case WayOut::Elevated:
            // The copy's window, or this one, told the user; hidden, it ends with its status.
            if (state_.stage == Stage::HandedOver) ReportRun();
            if (state_.stage == Stage::HandedOver) p_.system.ExitProcess(int(outcome_));
            [[fallthrough]];  // the copy put the new version in place, and this process restarted it
        case WayOut::Done:
            if (outcome_ == Outcome::RestartFailed && !sessionEnding_) {
                std::string notice = "El programa se actualizó, pero no se pudo iniciar:\r\n" + program +
                                     "\r\nCódigo del sistema: " + Decimal(ending.launchResult);
                if (!state_.backup.empty()) notice += "\r\n\r\n" + BackupKeptAt(state_.backup);
                ShowBox(notice, Mb::OK | Mb::IconError);
            }
            break;
        case WayOut::Refused:
            // One box: the refusal, and what is missing when nothing is at the program's path.
            ShowBox(missing.empty() || ending.refusal == Outcome::ProgramMissing ? ending.notice
                                                                                  : ending.notice + "\r\n\r\n" + missing,
                    ending.refusal == Outcome::SignatureRefused ? Mb::OK | Mb::IconError : Mb::OK | Mb::IconWarning);
            missing.clear();
            break;
        case WayOut::BackupFailed:
            ShowBox("No se actualizó", Mb::OK | Mb::IconWarning);
            break;
        case WayOut::Cancelled:
            ShowBox("Cancelada la actualización por el usuario", Mb::OK | Mb::IconError | Mb::SystemModal);
            break;
        case WayOut::CopyAborted:
            IgnoringErrors([&] { p_.dialogs.Show("La operación de Copia falló", Mb::OK | Mb::IconError, "Error."); });
            break;
        case WayOut::Failed:
            ShowBox(ending.notice, Mb::OK | Mb::IconError);
            break;
        case WayOut::CopyFailed:    // the question said it
        case WayOut::SessionEnded:  // not reached
            break;
    }
    if (!missing.empty()) ShowBox(missing, Mb::OK | Mb::IconError);
    ReportRun();
}

bool Form1::PutBackFrom(const std::string& backup, const std::string& target) {
    if (p_.files.Link(backup, target) == 0) return true;
    bool restored = false;
    IgnoringErrors([&] {
        // As the backup was made: no questions; under a temporary name, then
        // renamed into the empty place once whole.
        const std::string temporary = TemporaryPathOf(target, "anterior");
        FileOperationRecord record = FileOperationFor(hWnd(), Fo::Copy, backup, temporary, Fof::NoQuestionsMakingFolders);
        if (CopyWithShell(record) != 0 || record.fAnyOperationsAborted) {
            p_.files.Delete(temporary);
            return;
        }
        PutInPlace(temporary, target, p_.files.Size(backup));
        restored = true;
    });
    return restored;
}

void Form1::PutProgramBack(bool noteWhenDone) {
    const bool missingAtStart = state_.stage == Stage::ProgramMissing;
    const bool restored = PutBackFrom(state_.backup, program_.path);
    LiftShutdownBlock();  // the program is back, or nothing more can be done for it
    if (restored) {
        state_.stage = Stage::PutBack;
        // A crashed run had left no program: this run finished its job.
        if (missingAtStart && noteWhenDone)
            ShowBox("No se instaló la nueva versión.\r\nSe devolvió a su sitio la versión anterior:\r\n" +
                        state_.backup,
                    Mb::OK | Mb::IconWarning);
        return;
    }
    ShowBox("No se pudo devolver su programa a su sitio.\r\n" + BackupKeptAt(state_.backup), Mb::OK | Mb::IconError);
}

void Form1::ShowBox(const std::string& text, unsigned style) {
    IgnoringErrors([&] { p_.dialogs.Show(text, style, kAppTitle); });
}

void Form1::ShowCaption(const std::string& text) {
    IgnoringErrors([&] { p_.window.SetCaption(text); });
}

void Form1::Tick(int step, bool failed) {
    IgnoringErrors([&] { MarkStep(step, failed); });
}

std::string Form1::InProgramFolder(std::string_view path) const { return Join({program_.folder, path}); }
