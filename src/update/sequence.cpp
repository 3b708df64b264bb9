// The update sequence, run once on the window's first activation.
#include <new>

#include "update/text.h"
#include "update/backup_names.h"
#include "window/form1.h"

void Form1::RunUpdate() {
    Window& w = p_.window;
    // The new version stays held from its check until the update is over, so
    // the bytes checked are the bytes installed.
    struct ReleaseAtEnd {
        Signatures& signatures;
        ~ReleaseAtEnd() { signatures.Release(); }
    } releaseAtEnd{p_.signatures};
    try {
        w.MakeTopmost();
        w.Refresh();
        w.Show();
        if (!NewVersionFromSamePublisher()) {
            salida_ = Salida::FirmaRechazada;
            return;
        }
        PurgeOldBackups();
        // A wildcard in the new version's path would make the shell copy
        // every matching file over the program: refused before anything is touched.
        if (HasWildcard(ArchivoOrigen) || !BackupInstalledVersion()) {
            salida_ = Salida::NoActualizado;
            p_.dialogs.Show("No se actualizó", Mb::OK | Mb::IconWarning, kTituloAplicacion);
            return;
        }
        WaitOnStep(100, "0");
        if (Cancelado) {
            salida_ = Salida::Cancelado;
            RestoreBackup();
            p_.dialogs.Show("Cancelada la actualización por el usuario",
                            Mb::OK | Mb::IconError | Mb::SystemModal, kTituloAplicacion);
            return;
        }
        // Only an empty text copies without restart: blanks and "VACIO" are parameters.
        InstallNewVersion(ParametrosPrograma.empty());
    } catch (const Error& e) {
        RestoreBackup();
        ShowErrorBox(e);
    } catch (const std::bad_alloc&) {
        RestoreBackup();
        ShowErrorBox({7, "Memoria insuficiente"});
    }
}

void Form1::RestoreBackup() {
    if (!instaladoBorrado_ || nuevaEnSuSitio_) return;
    int result = -1;
    FileOperationRecord record;
    IgnoringErrors([&] {
        // As the backup was made: no questions, the file overwritten.
        record = FileOperationFor(hWnd(), Fo::Copy, rutaCopia_, ArchivoDestino, 0x0290);
        result = p_.shell.FileOperation(record);
    });
    if (result == 0 && !record.fAnyOperationsAborted) {
        instaladoBorrado_ = false;
        if (salida_ != Salida::Cancelado) salida_ = Salida::NoActualizado;
        return;
    }
    salida_ = Salida::ProgramaAusente;
    IgnoringErrors([&] {
        p_.dialogs.Show("No se pudo devolver su programa a su sitio.\r\n"
                        "La versión anterior está guardada en:\r\n" + rutaCopia_,
                        Mb::OK | Mb::IconError, kTituloAplicacion);
    });
}

void Form1::ShowErrorBox(const Error& e) {
    IgnoringErrors([&] {
        p_.dialogs.Show("Error inesperado " + Decimal(e.Number) + ": " + e.Description,
                        Mb::OK | Mb::IconError, kTituloAplicacion);
    });
}
