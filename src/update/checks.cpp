// The checks that run before anything is touched, and the locks that keep a
// second updater of the same program out. A refused update has purged,
// copied and deleted nothing.
#include "update/backup_names.h"
#include "update/path_checks.h"
#include "form/text.h"
#include "form/form1.h"

namespace {
// The shell's copy takes MAX_PATH characters, its NUL included: 259. Every
// name the updater writes beside the installed file adds to its name.
constexpr std::size_t kMaxNew = 259, kMaxInstalled = 259 - LongestAddedSuffix();
constexpr unsigned long kAccessDenied = 5, kNameTaken = 80;
constexpr const char* kNoFolder = "está en una carpeta que no existe o no se puede alcanzar";
constexpr const char* kInstalledField = "La ruta del programa instalado ";
constexpr const char* kNewField = "La ruta de la nueva versión ";
// How long another updater may keep the program's folder to itself (while
// it checks, or gives a program its new version) before this one counts it
// as at work on this program.
constexpr std::uint32_t kFolderWaitMs = 3000;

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

std::string NotUpdated(const std::string& why) { return "No se actualizó.\r\n\r\n" + why; }
}  // namespace

Ending Form1::CheckUpdate() {
    Guard& g = p_.guard;
    const std::string installed = Trim(ArchivoDestino);
    const std::string fresh = Trim(ArchivoOrigen);

    PathFault fault = NoFileReason(installed);
    if (fault.why) return Refusal(Outcome::NotUpdated, NotUpdated(RefusalText(kInstalledField, fault, installed)));
    // The program's folder is not swapped as the program is: its identity
    // names the program's place whatever happens inside.
    const std::string folder = FolderOf(g.TrueName(installed));
    const std::string folderKey = g.FileKey(folder);
    if (!folderKey.empty()) {
        // Another updater may be giving a program of this folder its new
        // version: for that instant the program's name is gone, and no
        // spelling of it could be told from another. Names are read, and
        // the program's locks taken, only while no other updater works on
        // the folder's names.
        gate_ = LockName("carpeta " + folderKey);
        if (!TakeLockWithin(gate_, kFolderWaitMs)) return WaitForOtherUpdater(gate_);
        Ending checked = CheckNamesAndLock(installed, fresh, folderKey);
        p_.guard.LetGoOfLock(gate_);
        return checked;
    }
    return CheckNamesAndLock(installed, fresh, folderKey);
}

Ending Form1::CheckNamesAndLock(const std::string& installed, const std::string& fresh,
                                const std::string& folderKey) {
    Guard& g = p_.guard;
    const std::string whole = g.TrueName(installed);
    const std::string other = g.TrueName(fresh);
    program_.path = whole;
    program_.folder = FolderOf(whole);
    program_.name = FileNameOf(whole);
    program_.folderKey = folderKey;
    newVersion_.path = other;

    PathFault fault = FieldFault(g, installed, whole, true);
    // From here on the record knows whether there is a program to update at
    // a path that can name one (its folder may be missing too).
    if ((!fault.why || fault.why == kNoFolder) && g.Kind(whole) == PathKind::Missing)
        state_.stage = Stage::ProgramMissing;
    const char* field = kInstalledField;
    std::string faultyPath = installed;
    if (!fault.why) {
        fault = FieldFault(g, fresh, other, false);
        field = kNewField;
        faultyPath = fresh;
    }
    if (fault.why) return Refusal(Outcome::NotUpdated, NotUpdated(RefusalText(field, fault, faultyPath)));
    // A file is what it is, however its path is spelled: known by its key
    // (its volume and index; a missing one by its folder's and its name),
    // else by its true name.
    const std::string key = g.FileKey(whole), newKey = g.FileKey(other);
    if (!key.empty() && !newKey.empty() ? key == newKey
                                        : p_.system.UpperCase(other) == p_.system.UpperCase(whole))
        return Refusal(Outcome::NotUpdated,
                       NotUpdated(RefusalText("La nueva versión es el mismo archivo que el programa instalado",
                                              {"", true}, installed)));

    // Its file, wherever another name of it is (a hard link), and its name
    // in its folder, which stays while the file under it changes.
    program_.locks.clear();
    if (state_.stage != Stage::ProgramMissing && !key.empty()) program_.locks.push_back(LockName("programa " + key));
    program_.locks.push_back(LockName("nombre " + (folderKey.empty() ? p_.system.UpperCase(program_.folder) : folderKey) +
                                      "\\" + p_.system.UpperCase(program_.name)));
    const std::string met = TakeLocks();
    if (!met.empty()) return WaitForOtherUpdater(met);

    // A folder this user cannot write to would never take the backup. A
    // file that happens to bear the probe's name is passed by.
    unsigned long probe = kNameTaken;
    for (int n = 1; n <= kProbes && probe == kNameTaken; ++n)
        probe = g.TryCreate(TemporaryPathOf(whole, n == 1 ? "prueba" : ("prueba-" + Decimal(n)).c_str()));
    if (probe == kAccessDenied) {
        if (MayElevate()) return CheckElevation();
        return Refusal(Outcome::NotUpdated,
                       NotUpdated(RefusalText("No tiene permiso para escribir en la carpeta del programa instalado",
                                              {"", true}, program_.folder) +
                                  "\r\n\r\nPida ayuda a un administrador."));
    }

    if (state_.stage != Stage::ProgramMissing) {
        state_.stage = Stage::Checked;
        return Way(WayOut::Done);
    }
    // A crashed run left no program: its newest whole backup stands for it,
    // and goes back to its place if the new version cannot be installed. A
    // missing program that no backup can stand for is no program to
    // restart (a path mistyped); copying only, it is a first copy.
    IgnoringErrors([&] { state_.backup = NewestWholeBackup(); });
    if (state_.backup.empty() && !ParametrosPrograma.empty())
        return Refusal(Outcome::ProgramMissing,
                       NotUpdated("No hay ningún programa en su sitio, ni copia de él:\r\n" + whole));
    return Way(WayOut::Done);
}

bool Form1::TakeLockWithin(const std::string& name, std::uint32_t ms) {
    const std::uint32_t start = p_.system.TickCount();
    for (;;) {
        if (p_.guard.WaitForLock(name)) return true;
        if (p_.system.TickCount() - start >= ms || Cancelado) return false;
        p_.window.DoEvents();
    }
}

namespace {
// The second lock of each: held by the process that works on the disk.
std::string WorkLock(const std::string& lock) { return lock + "-trabajo"; }
}  // namespace

std::string Form1::TakeLocks() {
    const bool copy = IsTrustedElevatedCopy();
    // Each lock is held by this updater (or by its starter, for the
    // elevated copy), and its work lock by the process that works on the
    // disk: whatever dies, what still works keeps others out. All or none.
    std::vector<std::string> taken;
    for (const std::string& lock : program_.locks)
        for (const std::string& name : {lock, WorkLock(lock)}) {
            if (copy && name == lock) continue;
            if (!p_.guard.TakeLock(name)) {
                for (const std::string& held : taken) p_.guard.LetGoOfLock(held);
                return name;
            }
            taken.push_back(name);
        }
    return {};
}

void Form1::LetGoOfWorkLocks() {
    for (const std::string& lock : program_.locks) p_.guard.LetGoOfLock(WorkLock(lock));
}

void Form1::TakeWorkLocksBack() {
    for (const std::string& lock : program_.locks)
        while (!p_.guard.WaitForLock(WorkLock(lock))) p_.window.DoEvents();
}
