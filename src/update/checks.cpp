// The checks that run before anything is touched, and the one-updater-per-
// program lock. A refused update has purged, copied and deleted nothing.
#include "update/backup_names.h"
#include "update/path_checks.h"
#include "form/text.h"
#include "form/form1.h"

namespace {
// The shell's copy takes MAX_PATH characters, its NUL included: 259. Every
// name the updater writes beside the installed file adds to its name.
constexpr std::size_t kMaxNew = 259, kMaxInstalled = 259 - LongestAddedSuffix();
constexpr unsigned long kAccessDenied = 5;
constexpr const char* kNoFolder = "está en una carpeta que no existe o no se puede alcanzar";

// Why one field cannot name a file that the shell's copy can reach. `full`
// is the path's true name.
PathFault FieldFault(Guard& guard, const std::string& path, const std::string& full, bool installed) {
    PathFault fault = NoFileReason(path);
    if (fault.why) return fault;
    if (guard.Kind(full) == PathKind::Folder) return {"nombra una carpeta, no un archivo", true};
    if (Utf16Length(full) > (installed ? kMaxInstalled : kMaxNew))
        return {"es demasiado larga para la copia", false};
    // No retry could ever reach the program's folder. (The new version's
    // share may come back: the retry question lets the user wait for it.)
    if (installed && guard.Kind(FolderOf(full)) != PathKind::Folder) return {kNoFolder, true};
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
    newVersion_ = other;

    PathFault fault = FieldFault(g, installed, whole, true);
    // From here on the record knows whether there is a program to update at
    // a path that can name one (its folder may be missing too).
    if ((!fault.why || fault.why == kNoFolder) && g.Kind(whole) == PathKind::Missing)
        state_.stage = Stage::ProgramMissing;
    const char* field = "La ruta del programa instalado ";
    std::string faultyPath = installed;
    if (!fault.why) {
        fault = FieldFault(g, fresh, other, false);
        field = "La ruta de la nueva versión ";
        faultyPath = fresh;
    }
    std::string notice;
    if (fault.why) {
        notice = RefusalText(field, fault, faultyPath);
    }
    // A file is what it is, however its path is spelled: known by its key
    // (its volume and index; a missing one by its folder's and its name),
    // else by its true name.
    const std::string key = g.FileKey(whole), newKey = g.FileKey(other);
    if (notice.empty() && (!key.empty() && !newKey.empty()
                               ? key == newKey
                               : p_.system.UpperCase(other) == p_.system.UpperCase(whole)))
        notice = RefusalText("La nueva versión es el mismo archivo que el programa instalado", {"", true},
                             installed);

    // An elevated copy finds the lock held by its starter, which waits for it.
    if (notice.empty() && !g.HoldLock(LockName(key.empty() ? p_.system.UpperCase(whole) : key)) &&
        !IsElevatedCopyOfParent())
        return Refusal(Outcome::AnotherUpdater, "Ya se está actualizando este programa:\r\n" + installed);

    // A folder this user cannot write to would never take the backup.
    if (notice.empty() && g.TryCreate(TemporaryPathOf(whole, "prueba")) == kAccessDenied) {
        if (MayElevate()) {
            ArchivoDestino = whole;  // the copy gets the true names
            return Way(WayOut::Elevated);
        }  // a copy with an administrator's rights may
        notice = RefusalText("No tiene permiso para escribir en la carpeta del programa instalado",
                             {"", true}, FolderOf(whole)) +
                 "\r\n\r\nPida ayuda a un administrador.";
    }

    if (!notice.empty()) return Refusal(Outcome::NotUpdated, "No se actualizó.\r\n\r\n" + notice);
    // From here on every name comes from the program's true name: its
    // backups, the temporary files, the program put back and the restart.
    ArchivoDestino = whole;
    if (state_.stage != Stage::ProgramMissing) state_.stage = Stage::Checked;
    return Way(WayOut::Done);
}
