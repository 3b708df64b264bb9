// Copy of the new version into place, and the restart.
#include "update/backup_names.h"
#include "form/text.h"
#include "form/form1.h"

void Form1::InstallNewVersion(bool SoloCopia) {
    Window& w = p_.window;
    for (;;) {  // each pass is one whole attempt; "Yes" to the question repeats it
        if (SoloCopia) {
            w.SetFontSize(Control::Label1, 8);
            w.SetText(Control::Label1, "DE: " + ArchivoOrigen + " A: " + ArchivoDestino);
        }
        // The shell writes the new version under a temporary name; it takes
        // the program's name only once it is whole and on the disk.
        const std::string source = Trim(ArchivoOrigen), target = Trim(ArchivoDestino);
        const std::string temporary = TemporaryPathOf(target, "nueva");
        FileOperationRecord record = FileOperationFor(hWnd(), Fo::Copy, source, temporary, Fof::Quiet);
        int result = CopyWithShell(record);
        if (result == 0 && !record.fAnyOperationsAborted) {
            try {
                PutInPlace(temporary, target, p_.files.Size(source));
            } catch (const Error&) {
                result = -1;  // not put in place: as a failed copy, the question follows
            }
        } else {
            p_.files.Delete(temporary);  // reports, never raises
        }

        if (result != 0) {
            MarkStep(2, true);
            // A close (or a log-off) before or while the question is open is a cancel.
            if (Cancelado) return CancelUpdate();
            const int answer = p_.dialogs.Show("No se actualizó.\r\n\r\n¿Desea reintentarlo?",
                                               Mb::SystemModal | Mb::IconQuestion | Mb::YesNo,
                                               "Sin Actualizar");
            if (Cancelado) return CancelUpdate();
            if (answer == Answer::Yes) continue;
            RestoreBackup();
            return;
        }
        if (record.fAnyOperationsAborted) {
            RestoreBackup();
            p_.dialogs.Show("La operación de Copia falló", Mb::OK | Mb::IconError, "Error.");
            return;
        }

        newInPlace_ = true;
        LiftShutdownBlock();
        if (SoloCopia) {
            outcome_ = Outcome::Updated;
            return;
        }
        outcome_ = Outcome::RestartFailed;  // until the program has been started
        if (sessionEnding_) return;         // the session is ending: nothing is started now
        MarkStep(2, false);
        w.SetText(Control::Label1, "Actualizado. Su Programa se está reiniciando.");
        const std::string program = Trim(ArchivoDestino);
        const std::int32_t started = ShellFile(program, Trim(ParametrosPrograma));
        if (ExecuteFailed(started)) {
            MarkStep(3, true);
            p_.dialogs.Show("El programa se actualizó, pero no se pudo iniciar:\r\n" + program +
                                "\r\nCódigo del sistema: " + Decimal(started),
                            Mb::OK | Mb::IconError, kAppTitle);
            return;
        }
        MarkStep(3, false);
        outcome_ = Outcome::Updated;
        WaitOnStep(2000, "2");
        CloseUpdater();
    }
}
