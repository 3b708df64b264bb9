// The update sequence, run once on the window's first activation.
#include <new>

#include "update/backup_names.h"
#include "form/text.h"
#include "form/form1.h"

void Form1::RunUpdate() {
    Window& w = p_.window;
    updating_ = true;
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
        bool accepted = GuardUpdate();
        if (accepted && !NewVersionFromSamePublisher()) {
            outcome_ = Outcome::SignatureRefused;
            accepted = false;
        }
        if (accepted) {
            pathsChecked_ = true;
            RemoveLeftovers();
            PurgeOldBackups();
            if (!BackupInstalledVersion()) {
                if (Cancelado) {
                    CancelUpdate();
                } else {
                    outcome_ = Outcome::NotUpdated;
                    p_.dialogs.Show("No se actualizó", Mb::OK | Mb::IconWarning, kAppTitle);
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
    updating_ = false;
}

void Form1::CancelUpdate() {
    outcome_ = Outcome::Cancelled;
    RestoreBackup();
    p_.dialogs.Show("Cancelada la actualización por el usuario",
                    Mb::OK | Mb::IconError | Mb::SystemModal, kAppTitle);
}

int Form1::CopyWithShell(FileOperationRecord& record) {
    copying_ = true;
    int result = -1;
    try {
        result = p_.shell.FileOperation(record);
    } catch (...) {
        copying_ = false;
        throw;
    }
    copying_ = false;
    return result;
}

namespace {
// The line that tells the user where the old version is kept.
std::string BackupKeptAt(const std::string& backup) {
    return "La versión anterior está guardada en:\r\n" + backup;
}
}  // namespace

void Form1::RestoreBackup() {
    if (newInPlace_) return;
    if (!backupWithoutProgram_.empty()) {  // there was no program to put back
        outcome_ = Outcome::ProgramMissing;
        ShowProgramMissing(backupWithoutProgram_);
        return;
    }
    if (!installedDeleted_) return;
    bool restored = false;
    IgnoringErrors([&] {
        // As the backup was made: no questions; under a temporary name, then
        // renamed into the empty place once whole.
        const std::string temporary = TemporaryPathOf(ArchivoDestino, "anterior");
        FileOperationRecord record = FileOperationFor(
            hWnd(), Fo::Copy, backupPath_, temporary, Fof::QuietMakingFolders);
        if (CopyWithShell(record) != 0 || record.fAnyOperationsAborted) {
            p_.files.Delete(temporary);
            return;
        }
        PutInPlace(temporary, ArchivoDestino, p_.files.Size(backupPath_));
        restored = true;
    });
    LiftShutdownBlock();  // the program is back, or nothing more can be done for it
    if (restored) {
        installedDeleted_ = false;
        if (outcome_ != Outcome::Cancelled) outcome_ = Outcome::NotUpdated;
        return;
    }
    outcome_ = Outcome::ProgramMissing;
    ShowProgramMissing(backupPath_);
}

void Form1::ShowProgramMissing(const std::string& backup) {
    IgnoringErrors([&] {
        p_.dialogs.Show("No se pudo devolver su programa a su sitio.\r\n" + BackupKeptAt(backup),
                        Mb::OK | Mb::IconError, kAppTitle);
    });
}

void Form1::CheckProgramInPlace(bool tell) {
    if (!pathsChecked_ || (outcome_ != Outcome::NotUpdated && outcome_ != Outcome::Cancelled)) return;
    const std::string installed = Trim(ArchivoDestino);
    if (p_.files.Exists(installed)) return;
    outcome_ = Outcome::ProgramMissing;
    if (!tell) return;
    // The box names this run's backup when there is one.
    std::string notice = "No hay ningún programa en su sitio:\r\n" + installed;
    if (backupMade_) notice += "\r\n\r\n" + BackupKeptAt(backupPath_);
    IgnoringErrors([&] { p_.dialogs.Show(notice, Mb::OK | Mb::IconError, kAppTitle); });
}

void Form1::ShowErrorBox(const Error& e) {
    IgnoringErrors([&] {
        p_.dialogs.Show("Error inesperado " + Decimal(e.Number) + ": " + e.Description,
                        Mb::OK | Mb::IconError, kAppTitle);
    });
}
