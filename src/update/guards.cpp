// The checks that run before anything is touched, and the one-updater-per-
// program lock. A refused update has purged, copied and deleted nothing.
#include "update/backup_names.h"
#include "update/path_checks.h"
#include "form/text.h"
#include "form/form1.h"

namespace {
// The shell's copy takes MAX_PATH characters, its NUL included: 259. The
// installed path also carries the backup's "." and up to 12 digits.
constexpr std::size_t kMaxNueva = 259, kMaxInstalado = 259 - 13;
constexpr unsigned long kAccessDenied = 5;

// Why one field cannot name a file that the shell's copy can reach.
PathFault FieldFault(Guard& guard, const std::string& path, const std::string& full, bool instalado) {
    PathFault fault = NoFileReason(path);
    if (fault.why) return fault;
    if (guard.Kind(path) == PathKind::Folder) return {"nombra una carpeta, no un archivo", true};
    if (Utf16Length(full) > (instalado ? kMaxInstalado : kMaxNueva))
        return {"es demasiado larga para la copia", false};
    return {};
}

// "La ruta de ... " and the reason; the path after it when it is worth showing.
void Tell(std::string& aviso, const char* field, const PathFault& fault, const std::string& path) {
    aviso = field;
    aviso += fault.why;
    if (!fault.showPath) {
        aviso += '.';
        return;
    }
    aviso += ":\r\n";
    aviso += path;
}
}  // namespace

bool Form1::GuardUpdate() {
    Guard& g = p_.guard;
    const std::string instalado = Trim(ArchivoDestino);
    const std::string nueva = Trim(ArchivoOrigen);
    const std::string completo = g.FullPath(instalado);
    const std::string otro = g.FullPath(nueva);

    std::string aviso;
    PathFault fault = FieldFault(g, instalado, completo, true);
    if (fault.why) {
        Tell(aviso, "La ruta del programa instalado ", fault, instalado);
    } else if ((fault = FieldFault(g, nueva, otro, false)).why) {
        Tell(aviso, "La ruta de la nueva versión ", fault, nueva);
    } else {
        // The same file by another spelling: the files themselves are
        // compared where both exist, else their full paths.
        const std::string id = g.FileId(instalado), idNueva = g.FileId(nueva);
        if (!id.empty() && !idNueva.empty() ? id == idNueva
                                            : p_.system.UpperCase(otro) == p_.system.UpperCase(completo))
            Tell(aviso, "La nueva versión es el mismo archivo que el programa instalado", {"", true},
                 instalado);
    }

    if (aviso.empty() && !g.HoldLock(LockName(p_.system.UpperCase(completo)))) {
        outcome_ = Outcome::AnotherUpdater;
        p_.dialogs.Show("Ya se está actualizando este programa:\r\n" + instalado,
                        Mb::OK | Mb::IconInformation, kTituloAplicacion);
        p_.system.ExitProcess(int(outcome_));
    }

    // A folder this user cannot write to would never take the backup.
    if (aviso.empty() && g.TryCreate(completo + ".actualizador-prueba.tmp") == kAccessDenied) {
        Tell(aviso, "No tiene permiso para escribir en la carpeta del programa instalado",
             {"", true}, FolderOf(completo));
        aviso += "\r\n\r\nPida ayuda a un administrador.";
    }

    if (aviso.empty()) return true;
    outcome_ = Outcome::NotUpdated;
    aviso.insert(0, "No se actualizó.\r\n\r\n");
    p_.dialogs.Show(aviso, Mb::OK | Mb::IconWarning, kTituloAplicacion);
    return false;
}
