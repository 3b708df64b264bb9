// The new version: copied through the shell beside the program, whole and
// on the disk, while the program may still be exiting and before anything
// of it is touched; then, once the program's name is free, renamed into
// its place in one step, and started (update/restart.cpp).
#include "update/backup_names.h"
#include "update/folder_update.h"
#include "update/path_checks.h"
#include "update/program_image.h"
#include "form/text.h"
#include "form/form1.h"

Ending Form1::InstallNewVersion(bool SoloCopia) {
    const std::string staged = TemporaryPathOf(program_.path, "nueva");
    for (;;) {  // each pass is one whole attempt; "Yes" to the question repeats it
        if (SoloCopia) ShowWhereFromAndTo();
        ShowCaption(Join({"Copiando la nueva versión junto a ", program_.path}));
        // A share that was not there at the start is held, and checked, once
        // it is; a file there that cannot be held (someone writes it) is a
        // failed copy, asked about like any other.
        int result = 0;
        if (!newVersion_.held) {
            result = int(p_.files.Hold(newVersion_.path));
            // A share that came back with a folder at the path: a published
            // folder is named with "\" at its end.
            if (result != 0 && p_.guard.Kind(newVersion_.path) == PathKind::Folder)
                return NotUpdated(Join({"La ruta de la nueva versión nombra una carpeta, no un archivo:\r\n", Trim(ArchivoOrigen)}));
            if (result == 0) {
                newVersion_.held = true;
                Ending checked = CheckHeldNewVersion();
                if (checked.way != WayOut::Done) return checked;
                // The program already is the new version: nothing to copy,
                // back up or delete (an updater that ended a moment ago
                // installed it).
                if (state_.stage != Stage::ProgramMissing && p_.files.SameBytesAsHeld(program_.path)) {
                    state_.stage = Stage::NewInPlace;
                    return Way(WayOut::Done);
                }
            }
        }
        FileOperationRecord record = FileOperationFor(hWnd(), Fo::Copy, newVersion_.path, staged, Fof::NoQuestions);
        if (result == 0 && !HasRoomFor(p_.files.HeldSize())) result = -1;  // as a failed copy, the question follows
        if (result == 0) {
            state_.staged = {staged};  // whatever happens from here, the ending removes it
            result = CopyWithShell(record);  // an error raised here passes to the sequence
            // Only the bytes held, whole and on the disk, are staged.
            if (result == 0 && !record.fAnyOperationsAborted) {
                result = -1;
                if (p_.files.SameBytesAsHeld(staged) &&
                    !(state_.replacesProgram &&
                      WhyNotRunnable(p_.files.Head(staged, kProgramHeadBytes), p_.files.Size(staged)))) {
                    try {
                        MakeWhole(staged, p_.files.HeldSize());
                        return Way(WayOut::Done);
                    } catch (const Error&) {
                    }
                }
            }
        }
        RemoveStaged();
        if (result == 0) return Way(WayOut::CopyAborted);

        const WayOut answer = AskToRetry();
        if (answer != WayOut::Done) return Way(answer);
    }
}

bool Form1::HasRoomFor(long long bytes) {
    try {
        CheckRoomFor(bytes, "la nueva versión");
        return true;
    } catch (const Error& e) {
        ShowBox(Join({"No se actualizó.\r\n\r\n", e.Description, ":\r\n", program_.folder}), Mb::OK | Mb::IconWarning);
        return false;
    }
}

void Form1::ShowWhereFromAndTo() {
    p_.window.SetFontSize(Control::Label1, 8);
    p_.window.SetText(Control::Label1, Join({"DE: ", ArchivoOrigen, " A: ", ArchivoDestino}));
}

WayOut Form1::AskToRetry() {
    MarkStep(2, true);
    // A close (or a log-off) before or while the question is open is a cancel.
    if (Cancelado) return WayOut::Cancelled;
    const int answer = p_.dialogs.Show("No se actualizó.\r\n\r\n¿Desea reintentarlo?",
                                       Mb::SystemModal | Mb::IconQuestion | Mb::YesNo, kRetryTitle);
    if (Cancelado) return WayOut::Cancelled;
    if (answer == Answer::Yes && unattended_.NobodyAnswers()) PauseBetweenPasses(kUnattendedRetryPauseMs);
    return answer == Answer::Yes ? WayOut::Done : WayOut::CopyFailed;
}

Ending Form1::TakeProgramsName(bool SoloCopia) {
    const std::string staged = TemporaryPathOf(program_.path, "nueva");
    for (;;) {
        const unsigned long code = p_.files.Rename(staged, program_.path);
        if (code == 0) break;
        if (code != 80 && code != 183) throw FileError(code);  // the ending puts the old program back
        // A file took the empty name meanwhile: it is backed up, then goes.
        locks_.LeaveGates();
        state_.stage = Stage::BackedUp;
        if (!DeleteInstalledVersion()) return Way(Cancelado ? WayOut::Cancelled : WayOut::BackupFailed);
    }
    state_.staged.clear();
    state_.stage = Stage::NewInPlace;
    IgnoringErrors([&] { KeepInstalledListTrue(p_, program_); });
    locks_.LeaveGates();
    // The new file is the program now: another name of it meets the lock too.
    IgnoringErrors([&] {
        const std::string key = p_.guard.FileKey(program_.path);
        if (!key.empty()) locks_.KeepAlso(LockName("programa " + key));
    });
    LiftShutdownBlock();
    Ending ending = Way(WayOut::Done);
    RestartProgram(ending, SoloCopia);
    return ending;  // after a restart, the sequence closes the updater
}
