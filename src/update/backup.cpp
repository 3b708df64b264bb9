// Purge of old backups, and the backup and removal of the installed file.
#include <new>

#include "update/backup_names.h"
#include "update/path_checks.h"
#include "form/text.h"
#include "form/form1.h"

namespace {
constexpr const char* kAvisoPurga =
    "(Mensaje solo informativo). No hay copias de seguridad previas para suprimir. Causa:";
constexpr std::uint32_t kPausaMs = 2000;
constexpr std::uint32_t kTrozoMs = 100;  // a close request is seen within this
}  // namespace

// Deletes the files named like the installed file followed by ".2" and
// anything (the backups of earlier updates), matching names literally and
// without regard to case, as Windows names are. It goes on past a file that
// cannot be deleted and reports the first failure. It deletes nothing when
// the path names no file (empty, a folder, or a wildcard). The folder is
// that of the full path, so that "C:app.exe" lists the current folder of
// drive C:.
//
// It keeps every backup, and says nothing, whenever this run cannot show
// that the installed file is a whole program, since a backup may then be
// the only whole copy of it:
//  - the installed file is missing (a run ended between its delete and the
//    new version's arrival);
//  - a temporary file of a crashed run lay beside it (RemoveLeftovers);
//  - the installed file is empty: no program is 0 bytes long.
void Form1::PurgeOldBackups() {
    Error fallo = FileError(2);
    try {
        const std::string ruta = p_.guard.FullPath(Trim(ArchivoDestino));
        const std::string nombre = FileNameOf(ruta);
        if (!nombre.empty() && !HasWildcard(ruta)) {
            if (!p_.files.Exists(ruta) || restosDeFallo_ || p_.files.Size(ruta) == 0) return;
            const std::string carpeta = FolderOf(ruta);
            bool alguno = false, fallido = false;
            for (const std::string& archivo : BackupNames(ruta)) {
                alguno = true;
                const unsigned long codigo = p_.files.Delete(carpeta + archivo);
                if (codigo != 0 && !fallido) {
                    fallido = true;
                    fallo = FileError(codigo);
                }
            }
            if (alguno && !fallido) return;
        }
    } catch (const Error& e) {
        fallo = e;
    }
    p_.dialogs.Show(kAvisoPurga + Decimal(fallo.Number) + "." + fallo.Description,
                    Mb::OK | Mb::IconInformation, kTituloAplicacion);
}

// When the installed file is missing and backups of it lie beside it, a
// run ended after the delete: there is nothing to back up, the backups are
// kept, and the update goes on to install the new version. Returns whether
// that is the case.
bool Form1::NothingToBackUp() {
    std::string masReciente;
    IgnoringErrors([&] {
        if (p_.files.Exists(ArchivoDestino)) return;
        masReciente = NewestBackupName(BackupNames(ArchivoDestino), FileNameOf(ArchivoDestino));
    });
    if (masReciente.empty()) return false;
    copiaSinPrograma_ = FolderOf(ArchivoDestino) + masReciente;
    IgnoringErrors([&] { p_.window.SetCaption("Nada que copiar: no está " + ArchivoDestino); });
    IgnoringErrors([&] { MarkStep(0, false); });
    IgnoringErrors([&] { MarkStep(1, false); });
    return true;
}

// Copies the installed file to its time-stamped backup path, then deletes
// it, retrying every 2 s until the delete succeeds, Escape is held or the
// window is closed. The copy is written under a temporary name and renamed
// once whole and on the disk; the installed file is deleted only after that.
// A backup path that is taken is never overwritten: the next free name of
// the same stamp is used.
bool Form1::BackupInstalledVersion() {
    bool copiaHecha = false;
    if (ArchivoDestino.find('.') == std::string::npos || HasWildcard(ArchivoDestino)) return false;
    IgnoringErrors([&] { ArchivoDestino = Trim(ArchivoDestino); });
    std::string base;
    IgnoringErrors([&] {
        base = ArchivoDestino + "." + BackupStamp(p_.system.Now());
        rutaCopia_ = FreeBackupPath(base);
    });
    if (NothingToBackUp()) return true;
    const std::string temporal = TemporaryPathOf(ArchivoDestino, "copia");
    for (;;) {
        if (Cancelado) return false;  // the window was closed: the sequence cancels
        IgnoringErrors([&] {
            p_.window.SetCaption("Renombrando " + ArchivoDestino + " como " + rutaCopia_);
        });
        if (!copiaHecha) {
            // A copy that ends with an error, whatever raised it, is told and tried again.
            Error fallo{0, {}};
            try {
                if (ShellCopyFile(ArchivoDestino, temporal, this, false)) {
                    PutInPlace(temporal, rutaCopia_, p_.files.Size(ArchivoDestino));
                    copiaHecha = copiaHecha_ = true;
                    IgnoringErrors([&] { MarkStep(0, false); });
                } else {
                    p_.files.Delete(temporal);  // reports, never raises
                    IgnoringErrors([&] { MarkStep(0, true); });
                }
            } catch (const Error& e) {
                fallo = e;
            } catch (const std::bad_alloc&) {
                fallo = Raised(ErrorNumber::OutOfMemory);
            }
            if (fallo.Number != 0) {
                p_.files.Delete(temporal);  // reports, never raises
                IgnoringErrors([&] { MarkStep(0, true); });
                IgnoringErrors([&] {
                    p_.dialogs.Show(ArchivoDestino + "\r\n" + rutaCopia_ + "\r\n" + fallo.Description,
                                    Mb::OK | Mb::IconError, kTituloAplicacion);
                });
                // Taken since the name was chosen: the next pass takes the next free one.
                if (fallo.Number == ErrorNumber::FileAlreadyExists)
                    IgnoringErrors([&] { rutaCopia_ = FreeBackupPath(base); });
            }
        }
        if (copiaHecha) {
            unsigned long codigo = 1;
            IgnoringErrors([&] { codigo = p_.files.Delete(ArchivoDestino); });
            if (codigo == 0) {
                instaladoBorrado_ = true;
                IgnoringErrors([&] { MarkStep(1, false); });
                return true;
            }
            IgnoringErrors([&] { MarkStep(1, true); });
        }
        bool escape = false;
        IgnoringErrors([&] { escape = p_.system.EscapeHeld(); });
        if (escape) return false;
        PauseBetweenPasses();
    }
}

void Form1::PauseBetweenPasses() {
    for (std::uint32_t hecho = 0; hecho < kPausaMs && !Cancelado; hecho += kTrozoMs) {
        IgnoringErrors([&] {
            p_.system.Sleep(kTrozoMs);
            p_.window.DoEvents();
        });
    }
}
