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
        RemoveLeftovers();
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
    if (nuevaEnSuSitio_) return;
    if (!copiaSinPrograma_.empty()) {  // there was no program to put back
        salida_ = Salida::ProgramaAusente;
        ShowProgramMissing(copiaSinPrograma_);
        return;
    }
    if (!instaladoBorrado_) return;
    bool devuelto = false;
    IgnoringErrors([&] {
        // As the backup was made: no questions; under a temporary name, then
        // renamed into the empty place once whole.
        const std::string temporal = TemporaryPathOf(ArchivoDestino, "anterior");
        FileOperationRecord record = FileOperationFor(hWnd(), Fo::Copy, rutaCopia_, temporal, 0x0290);
        if (p_.shell.FileOperation(record) != 0 || record.fAnyOperationsAborted) {
            p_.files.Delete(temporal);
            return;
        }
        PutInPlace(temporal, ArchivoDestino, p_.files.Size(rutaCopia_));
        devuelto = true;
    });
    if (devuelto) {
        instaladoBorrado_ = false;
        if (salida_ != Salida::Cancelado) salida_ = Salida::NoActualizado;
        return;
    }
    salida_ = Salida::ProgramaAusente;
    ShowProgramMissing(rutaCopia_);
}

void Form1::ShowProgramMissing(const std::string& copia) {
    IgnoringErrors([&] {
        p_.dialogs.Show("No se pudo devolver su programa a su sitio.\r\n"
                        "La versión anterior está guardada en:\r\n" + copia,
                        Mb::OK | Mb::IconError, kTituloAplicacion);
    });
}

void Form1::ShowErrorBox(const Error& e) {
    IgnoringErrors([&] {
        p_.dialogs.Show("Error inesperado " + Decimal(e.Number) + ": " + e.Description,
                        Mb::OK | Mb::IconError, kTituloAplicacion);
    });
}
