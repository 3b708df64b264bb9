// The checks that run before anything is touched, and the one-updater-per-
// program lock. A refused update has purged, copied and deleted nothing.
#include "update/path_checks.h"
#include "update/text.h"
#include "window/form1.h"

namespace {
constexpr const char* kNoSeActualizo = "No se actualizó.\r\n\r\n";
constexpr std::size_t kMaxShellPath = 259;  // the shell's copy takes MAX_PATH, its NUL included
constexpr std::size_t kBackupSuffix = 13;   // "." and up to 12 digits of the time stamp
constexpr const char* kSufijoPrueba = ".actualizador-prueba.tmp";
constexpr unsigned long kAccessDenied = 5;
}  // namespace

namespace {
// One field's fault, or "" when it may name a file the copy can reach.
struct Fault {
    std::string why;
    bool showPath = true;
};

Fault FieldFault(Guard& guard, const std::string& path, std::size_t limit) {
    std::string why = NoFileReason(path);
    if (!why.empty()) return {why, why != "está vacía" && why != "tiene caracteres de control"};
    if (guard.Kind(path) == PathKind::Folder) return {"nombra una carpeta, no un archivo"};
    std::string full = guard.FullPath(path);
    if (full.empty()) full = path;
    const std::size_t length = Utf16Length(full);
    if (length > limit)
        return {"es demasiado larga para la copia: tiene " + Decimal((long long)length) +
                    " caracteres y la copia admite " + Decimal((long long)limit) + " como mucho",
                false};
    return {};
}
}  // namespace

bool Form1::GuardUpdate() {
    Guard& g = p_.guard;
    const std::string instalado = Trim(ArchivoDestino);
    const std::string nueva = Trim(ArchivoOrigen);
    auto refuse = [&](const std::string& text) {
        salida_ = Salida::NoActualizado;
        p_.dialogs.Show(kNoSeActualizo + text, Mb::OK | Mb::IconWarning, kTituloAplicacion);
        return false;
    };

    // The installed path also carries the backup's time stamp.
    const struct {
        const char* field;
        const std::string& path;
        std::size_t limit;
    } fields[] = {{"La ruta del programa instalado", instalado, kMaxShellPath - kBackupSuffix},
                  {"La ruta de la nueva versión", nueva, kMaxShellPath}};
    for (const auto& f : fields) {
        const Fault fault = FieldFault(g, f.path, f.limit);
        if (fault.why.empty()) continue;
        return refuse(std::string(f.field) + " " + fault.why +
                      (fault.showPath ? ":\r\n" + f.path : std::string(".")));
    }

    std::string completo = g.FullPath(instalado);
    if (completo.empty()) completo = instalado;
    // The same file by another spelling: what both paths lead to is compared,
    // the file itself where both exist, else the full paths.
    const std::string idInstalado = g.FileId(instalado), idNueva = g.FileId(nueva);
    bool mismo = false;
    if (!idInstalado.empty() && !idNueva.empty()) {
        mismo = idInstalado == idNueva;
    } else {
        std::string otro = g.FullPath(nueva);
        if (otro.empty()) otro = nueva;
        mismo = p_.system.UpperCase(otro) == p_.system.UpperCase(completo);
    }
    if (mismo) return refuse("La nueva versión es el mismo archivo que el programa instalado:\r\n" +
                             instalado);

    if (!g.HoldLock(LockName(p_.system.UpperCase(completo)))) {
        salida_ = Salida::OtraActualizacion;
        p_.dialogs.Show("Ya hay otra actualización de este programa en curso:\r\n" + instalado,
                        Mb::OK | Mb::IconInformation, kTituloAplicacion);
        p_.system.ExitProcess(int(salida_));
    }

    // A folder this user cannot write to would never take the backup.
    if (g.TryCreate(completo + kSufijoPrueba) == kAccessDenied)
        return refuse("No tiene permiso para crear archivos en la carpeta del programa instalado:\r\n" +
                      FolderOf(completo) + "\r\n\r\nPida a un administrador que haga la actualización.");
    return true;
}
