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
std::string RefusalText(const char* field, const PathFault& fault, const std::string& path) {
    std::string text = field;
    text += fault.why;
    if (!fault.showPath) return text + '.';
    return text + ":\r\n" + path;
}

Ending Refusal(Outcome outcome, const std::string& notice) {
    Ending ending = Way(WayOut::Refused);
    ending.refusal = outcome;
    ending.notice = notice;
    return ending;
}
}  // namespace

Ending Form1::CheckUpdate() {
    Guard& g = p_.guard;
    const std::string installed = Trim(ArchivoDestino);
    const std::string fresh = Trim(ArchivoOrigen);
    const std::string whole = g.TrueName(installed);
    const std::string other = g.TrueName(fresh);

    PathFault fault = FieldFault(g, installed, whole, true);
    const char* field = "La ruta del programa instalado ";
    std::string faultyPath = installed;
    if (!fault.why) {
        // From here on the record knows whether there is a program to update.
        if (!p_.files.Exists(installed)) state_.stage = Stage::ProgramMissing;
        fault = FieldFault(g, fresh, other, false);
        field = "La ruta de la nueva versión ";
        faultyPath = fresh;
    }
    std::string notice;
    if (fault.why) {
        notice = RefusalText(field, fault, faultyPath);
    } else {
        // The same file by another spelling: the files themselves are
        // compared where both exist, else their full paths.
        const std::string id = g.FileKey(installed), newId = g.FileKey(fresh);
        if (!id.empty() && !newId.empty() ? id == newId
                                            : p_.system.UpperCase(other) == p_.system.UpperCase(whole))
            notice = RefusalText("La nueva versión es el mismo archivo que el programa instalado",
                                 {"", true}, installed);
    }

    // An elevated copy finds the lock held by its starter, which waits for it.
    if (notice.empty() && !g.HoldLock(LockName(p_.system.UpperCase(whole))) && !IsElevatedCopyOfParent())
        return Refusal(Outcome::AnotherUpdater, "Ya se está actualizando este programa:\r\n" + installed);

    // A folder this user cannot write to would never take the backup.
    if (notice.empty() && g.TryCreate(TemporaryPathOf(whole, "prueba")) == kAccessDenied) {
        if (MayElevate()) return Way(WayOut::Elevated);  // a copy with an administrator's rights may
        notice = RefusalText("No tiene permiso para escribir en la carpeta del programa instalado",
                             {"", true}, FolderOf(whole)) +
                 "\r\n\r\nPida ayuda a un administrador.";
    }

    if (!notice.empty()) return Refusal(Outcome::NotUpdated, "No se actualizó.\r\n\r\n" + notice);
    if (state_.stage != Stage::ProgramMissing) state_.stage = Stage::Checked;
    return Way(WayOut::Done);
}
