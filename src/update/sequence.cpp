// The update sequence, run once on the window's first activation.
#include <new>

#include "update/backup_names.h"
#include "update/path_checks.h"
#include "form/text.h"
#include "form/form1.h"

void Form1::RunUpdate() {
    Window& w = p_.window;
    enCurso_ = true;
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
        // A refused update has been told and has touched nothing.
        bool admitida = GuardUpdate();
        if (admitida && !NewVersionFromSamePublisher()) {
            outcome_ = Outcome::SignatureRefused;
            admitida = false;
        }
        if (admitida) {
            rutasBuenas_ = true;
            RemoveLeftovers();
            PurgeOldBackups();
            if (!BackupInstalledVersion()) {
                if (Cancelado) {
                    CancelUpdate();
                } else {
                    outcome_ = Outcome::NotUpdated;
                    p_.dialogs.Show("No se actualizó", Mb::OK | Mb::IconWarning, kTituloAplicacion);
                }
            } else {
                WaitOnStep(100, "0");
                if (Cancelado) {
                    CancelUpdate();
                } else {
                    // Only an empty text copies without restart: blanks and "VACIO" are parameters.
                    InstallNewVersion(ParametrosPrograma.empty());
                }
            }
        }
    } catch (const Error& e) {
        RestoreBackup();
        ShowErrorBox(e);
    } catch (const std::bad_alloc&) {
        RestoreBackup();
        ShowErrorBox(Raised(ErrorNumber::OutOfMemory));
    }
    LiftShutdownBlock();
    CheckProgramInPlace();
    enCurso_ = false;
}

void Form1::CancelUpdate() {
    outcome_ = Outcome::Cancelled;
    RestoreBackup();
    p_.dialogs.Show("Cancelada la actualización por el usuario",
                    Mb::OK | Mb::IconError | Mb::SystemModal, kTituloAplicacion);
}

int Form1::CopyWithShell(FileOperationRecord& record) {
    copiando_ = true;
    int result = -1;
    try {
        result = p_.shell.FileOperation(record);
    } catch (...) {
        copiando_ = false;
        throw;
    }
    copiando_ = false;
    return result;
}

void Form1::RestoreBackup() {
    if (nuevaEnSuSitio_) return;
    if (!copiaSinPrograma_.empty()) {  // there was no program to put back
        outcome_ = Outcome::ProgramMissing;
        ShowProgramMissing(copiaSinPrograma_);
        return;
    }
    if (!instaladoBorrado_) return;
    bool devuelto = false;
    IgnoringErrors([&] {
        // As the backup was made: no questions; under a temporary name, then
        // renamed into the empty place once whole.
        const std::string temporal = TemporaryPathOf(ArchivoDestino, "anterior");
        FileOperationRecord record = FileOperationFor(
            hWnd(), Fo::Copy, rutaCopia_, temporal, Fof::QuietMakingFolders);
        if (CopyWithShell(record) != 0 || record.fAnyOperationsAborted) {
            p_.files.Delete(temporal);
            return;
        }
        PutInPlace(temporal, ArchivoDestino, p_.files.Size(rutaCopia_));
        devuelto = true;
    });
    if (devuelto) {
        instaladoBorrado_ = false;
        if (outcome_ != Outcome::Cancelled) outcome_ = Outcome::NotUpdated;
        LiftShutdownBlock();
        return;
    }
    outcome_ = Outcome::ProgramMissing;
    LiftShutdownBlock();  // nothing more can be done for the program
    ShowProgramMissing(rutaCopia_);
}

void Form1::ShowProgramMissing(const std::string& copia) {
    IgnoringErrors([&] {
        p_.dialogs.Show("No se pudo devolver su programa a su sitio.\r\n"
                        "La versión anterior está guardada en:\r\n" + copia,
                        Mb::OK | Mb::IconError, kTituloAplicacion);
    });
}

void Form1::CheckProgramInPlace(bool Avisar) {
    if (!rutasBuenas_ || (outcome_ != Outcome::NotUpdated && outcome_ != Outcome::Cancelled)) return;
    const std::string instalado = Trim(ArchivoDestino);
    if (p_.files.Exists(instalado)) return;
    outcome_ = Outcome::ProgramMissing;
    if (!Avisar) return;
    // The box names this run's backup when there is one.
    std::string aviso = "No hay ningún programa en su sitio:\r\n" + instalado;
    if (copiaHecha_) aviso += "\r\n\r\nLa versión anterior está guardada en:\r\n" + rutaCopia_;
    IgnoringErrors([&] { p_.dialogs.Show(aviso, Mb::OK | Mb::IconError, kTituloAplicacion); });
}

void Form1::ShowErrorBox(const Error& e) {
    IgnoringErrors([&] {
        p_.dialogs.Show("Error inesperado " + Decimal(e.Number) + ": " + e.Description,
                        Mb::OK | Mb::IconError, kTituloAplicacion);
    });
}
