// The checks that run before anything is touched, and the one-updater-per-
// program lock. A refused update has purged, copied and deleted nothing.
#include "update/backup_names.h"
#include "update/path_checks.h"
#include "form/text.h"
#include "form/form1.h"

namespace {
// The shell's copy takes MAX_PATH characters, its NUL included: 259. The
// installed path also carries the backup's "." and up to 12 digits.
constexpr std::size_t kMaxNew = 259, kMaxInstalled = 259 - 13;
constexpr unsigned long kAccessDenied = 5;

// Why one field cannot name a file that the shell's copy can reach.
PathFault FieldFault(Guard& guard, const std::string& path, const std::string& full, bool installed) {
    PathFault fault = NoFileReason(path);
    if (fault.why) return fault;
    if (guard.Kind(path) == PathKind::Folder) return {"nombra una carpeta, no un archivo", true};
    if (Utf16Length(full) > (installed ? kMaxInstalled : kMaxNew))
        return {"es demasiado larga para la copia", false};
    return {};
}

// "La ruta de ... " and the reason; the path after it when it is worth showing.
void Tell(std::string& notice, const char* field, const PathFault& fault, const std::string& path) {
    notice = field;
    notice += fault.why;
    if (!fault.showPath) {
        notice += '.';
        return;
    }
    notice += ":\r\n";
    notice += path;
}
}  // namespace

bool Form1::GuardUpdate() {
    Guard& g = p_.guard;
    const std::string installed = Trim(ArchivoDestino);
    const std::string fresh = Trim(ArchivoOrigen);
    const std::string whole = g.TrueName(installed);
    const std::string other = g.TrueName(fresh);

    std::string notice;
    PathFault fault = FieldFault(g, installed, whole, true);
    if (fault.why) {
        Tell(notice, "La ruta del programa instalado ", fault, installed);
    } else if ((fault = FieldFault(g, fresh, other, false)).why) {
        Tell(notice, "La ruta de la nueva versión ", fault, fresh);
    } else {
        // The same file by another spelling: the files themselves are
        // compared where both exist, else their full paths.
        const std::string id = g.FileKey(installed), newId = g.FileKey(fresh);
        if (!id.empty() && !newId.empty() ? id == newId
                                            : p_.system.UpperCase(other) == p_.system.UpperCase(whole))
            Tell(notice, "La nueva versión es el mismo archivo que el programa instalado", {"", true},
                 installed);
    }

    if (notice.empty() && !g.HoldLock(LockName(p_.system.UpperCase(whole)))) {
        outcome_ = Outcome::AnotherUpdater;
        p_.dialogs.Show("Ya se está actualizando este programa:\r\n" + installed,
                        Mb::OK | Mb::IconInformation, kAppTitle);
        p_.system.ExitProcess(int(outcome_));
    }

    // A folder this user cannot write to would never take the backup.
    if (notice.empty() && g.TryCreate(TemporaryPathOf(whole, "prueba")) == kAccessDenied) {
        Tell(notice, "No tiene permiso para escribir en la carpeta del programa instalado",
             {"", true}, FolderOf(whole));
        notice += "\r\n\r\nPida ayuda a un administrador.";
    }

    if (notice.empty()) return true;
    outcome_ = Outcome::NotUpdated;
    notice.insert(0, "No se actualizó.\r\n\r\n");
    p_.dialogs.Show(notice, Mb::OK | Mb::IconWarning, kAppTitle);
    return false;
}
