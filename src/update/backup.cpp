// Purge of old backups, and the backup and removal of the installed file.
#include <new>

#include "update/backup_names.h"
#include "update/path_checks.h"
#include "update/text.h"
#include "window/form1.h"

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
// the path names no file (empty, a folder, or a wildcard), and nothing and
// says nothing when the installed file is missing: its backups may then be
// the only copy of the program. The folder is that of the full path, so that
// "C:app.exe" lists the current folder of drive C:.
void Form1::PurgeOldBackups() {
    Error fallo = DeleteError(2);
    try {
        const std::string ruta = p_.guard.FullPath(Trim(ArchivoDestino));
        const std::string nombre = FileNameOf(ruta);
        if (!nombre.empty() && !HasWildcard(ruta)) {
            if (!p_.files.Exists(ruta)) return;
            const std::string carpeta = FolderOf(ruta);
            const std::string prefijo = p_.system.UpperCase(nombre + ".2");
            bool alguno = false, fallido = false;
            for (const std::string& archivo : p_.files.List(carpeta)) {
                if (p_.system.UpperCase(archivo).compare(0, prefijo.size(), prefijo) != 0) continue;
                alguno = true;
                const unsigned long codigo = p_.files.Delete(carpeta + archivo);
                if (codigo != 0 && !fallido) {
                    fallido = true;
                    fallo = DeleteError(codigo);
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

// Copies the installed file to its time-stamped backup path, then deletes
// it, retrying every 2 s until the delete succeeds, Escape is held or the
// window is closed. The installed file is deleted only once this call's
// backup copy exists.
bool Form1::BackupInstalledVersion() {
    bool copiaHecha = false;
    if (ArchivoDestino.find('.') == std::string::npos || HasWildcard(ArchivoDestino)) return false;
    IgnoringErrors([&] { ArchivoDestino = Trim(ArchivoDestino); });
    IgnoringErrors([&] { rutaCopia_ = ArchivoDestino + "." + BackupStamp(p_.system.Now()); });
    for (;;) {
        if (Cancelado) return false;  // the window was closed: the sequence cancels
        IgnoringErrors([&] {
            p_.window.SetCaption("Renombrando " + ArchivoDestino + " como " + rutaCopia_);
        });
        if (!copiaHecha) {
            // A copy that ends with an error, whatever raised it, is told and tried again.
            Error fallo{0, {}};
            try {
                if (ShellCopyFile(ArchivoDestino, rutaCopia_, this, false)) {
                    copiaHecha = copiaHecha_ = true;
                    IgnoringErrors([&] { MarkStep(0, false); });
                } else {
                    IgnoringErrors([&] { MarkStep(0, true); });
                }
            } catch (const Error& e) {
                fallo = e;
            } catch (const std::bad_alloc&) {
                fallo = OutOfMemory();
            }
            if (fallo.Number != 0) {
                IgnoringErrors([&] { MarkStep(0, true); });
                IgnoringErrors([&] {
                    p_.dialogs.Show(ArchivoDestino + "\r\n" + rutaCopia_ + "\r\n" + fallo.Description,
                                    Mb::OK | Mb::IconError, kTituloAplicacion);
                });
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
        IgnoringErrors([&] { escape = (p_.system.AsyncKeyState(kVkEscape) & 0x8000) != 0; });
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
