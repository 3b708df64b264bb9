// Copy of the new version into place, then the restart (update/restart.cpp).
#include "update/backup_names.h"
#include "form/text.h"
#include "form/form1.h"

Ending Form1::InstallNewVersion(bool SoloCopia) {
    Window& w = p_.window;
    for (;;) {  // each pass is one whole attempt; "Yes" to the question repeats it
        if (SoloCopia) {
            w.SetFontSize(Control::Label1, 8);
            w.SetText(Control::Label1, "DE: " + ArchivoOrigen + " A: " + ArchivoDestino);
        }
        // The shell writes the new version under a temporary name; it takes
        // the program's name only once it is whole and on the disk.
        if (newVersion_.empty()) newVersion_ = p_.guard.TrueName(Trim(ArchivoOrigen));
        const std::string& source = newVersion_;
        const std::string target = Trim(ArchivoDestino);
        const std::string temporary = TemporaryPathOf(target, "nueva");
        p_.files.Hold(source);  // a share that was not there at the check is held from now on
        FileOperationRecord record = FileOperationFor(hWnd(), Fo::Copy, source, temporary, Fof::NoQuestions);
        int result = CopyWithShell(record);
        if (result == 0 && !record.fAnyOperationsAborted) {
            try {
                // Only the bytes published, whole, take the program's name.
                if (!IsWholeNewVersion(temporary)) throw MakeError(ErrorNumber::PathFileAccess);
                PutInPlace(temporary, target, p_.files.Size(source));
            } catch (const Error&) {
                p_.files.Delete(temporary);  // reports, never raises
                result = -1;  // not put in place: as a failed copy, the question follows
            }
        } else {
            p_.files.Delete(temporary);  // reports, never raises
        }

        if (result != 0) {
            MarkStep(2, true);
            // A close (or a log-off) before or while the question is open is a cancel.
            if (Cancelado) return Way(WayOut::Cancelled);
            const int answer = p_.dialogs.Show("No se actualizó.\r\n\r\n¿Desea reintentarlo?",
                                               Mb::SystemModal | Mb::IconQuestion | Mb::YesNo,
                                               "Sin Actualizar");
            if (Cancelado) return Way(WayOut::Cancelled);
            if (answer == Answer::Yes) continue;
            return Way(WayOut::CopyFailed);
        }
        if (record.fAnyOperationsAborted) return Way(WayOut::CopyAborted);

        state_.stage = Stage::NewInPlace;
        LiftShutdownBlock();
        Ending ending = Way(WayOut::Done);
        RestartProgram(ending, SoloCopia);
        return ending;  // after a restart, the sequence closes the updater
    }
}
