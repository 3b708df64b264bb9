// The checks that run before anything is touched, and the locks that keep a
// second updater of the same program out. A refused update has purged,
// copied and deleted nothing.
#include "update/backup_names.h"
#include "update/folder_records.h"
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
// How many updaters of different programs may work in one folder at once.
constexpr int kFolderPlaces = 8;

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

}  // namespace

Ending Form1::CheckUpdate() {
    Guard& g = p_.guard;
    const std::string installed = Trim(ArchivoDestino);
    std::string fresh = Trim(ArchivoOrigen);
    // A new version that names a folder ("\\servidor\\dist\\app\\") is a
    // published program: the whole folder, by its list.
    newVersion_.folder = !fresh.empty() && fresh.back() == '\\';
    while (newVersion_.folder && fresh.size() > 1 && fresh.back() == '\\') fresh.pop_back();
    newVersion_.folder = newVersion_.folder || (!NoFileReason(fresh).why && g.Kind(g.TrueName(fresh)) == PathKind::Folder);

    PathFault fault = NoFileReason(installed);
    if (fault.why) return NotUpdated((RefusalText(kInstalledField, fault, installed)));
    // The program's folder is not swapped as the program is: its identity
    // names the program's place whatever happens inside.
    const std::string folder = FolderOf(g.TrueName(installed));
    const std::string folderKey = g.FileKey(folder);
    if (!folderKey.empty()) {
        // Another updater may be giving a program of this folder its new
        // version: for that instant the program's name is gone, and no
        // spelling of it could be told from another. Names are read, and
        // the program's locks taken, only while no other updater works on
        // the folder's names. An update of the whole folder keeps them all
        // to itself until it ends.
        gate_ = LockName("carpeta " + folderKey);
        if (!TakeLockWithin(gate_, kFolderWaitMs)) return WaitForOtherUpdater(gate_);
    }
    std::string met;
    Ending checked = CheckNamesAndLock(installed, fresh, folderKey, met);
    // The gate is let go before any wait for another updater: the one at
    // work needs it to give the program its new version.
    if (!gate_.empty() && (!wholeFolder_ || !met.empty() || checked.way == WayOut::Refused))
        p_.guard.LetGoOfLock(gate_);
    return met.empty() ? checked : WaitForOtherUpdater(met);
}

Ending Form1::CheckNamesAndLock(const std::string& installed, const std::string& fresh,
                                const std::string& folderKey, std::string& met) {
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
        field = kNewField;
        faultyPath = Trim(ArchivoOrigen);
        if (!newVersion_.folder) {
            fault = FieldFault(g, fresh, other, false);
        } else if (!(fault = NoFileReason(fresh)).why && g.Kind(other) == PathKind::File) {
            fault = {"termina en \"\\\" pero nombra un archivo, no una carpeta", true};
        }
    }
    if (fault.why) return NotUpdated((RefusalText(field, fault, faultyPath)));
    // A file is what it is, however its path is spelled: known by its key
    // (its volume and index; a missing one by its folder's and its name),
    // else by its true name.
    const std::string key = g.FileKey(whole), newKey = g.FileKey(other);
    const std::string& ours = newVersion_.folder ? folderKey : key;
    const std::string oursByName = newVersion_.folder ? FolderOf(whole) : whole;
    if (!ours.empty() && !newKey.empty() ? ours == newKey
                                         : p_.system.UpperCase(other + (newVersion_.folder ? "\\" : "")) ==
                                               p_.system.UpperCase(oursByName))
        return NotUpdated((RefusalText(newVersion_.folder ? "La nueva versión es la carpeta del programa instalado"
                                                                 : "La nueva versión es el mismo archivo que el programa instalado",
                                              {"", true}, installed)));

    // Its file, wherever another name of it is (a hard link), and its name
    // in its folder, which stays while the file under it changes.
    program_.locks.clear();
    if (state_.stage != Stage::ProgramMissing && !key.empty()) program_.locks.push_back(LockName("programa " + key));
    program_.locks.push_back(LockName("nombre " + (folderKey.empty() ? p_.system.UpperCase(program_.folder) : folderKey) +
                                      "\\" + p_.system.UpperCase(program_.name)));
    // A journal beside the program is an update of the whole folder that
    // did not finish: finishing it needs the folder as an update of the
    // whole folder does.
    wholeFolder_ = newVersion_.folder || p_.files.Exists(program_.folder + kJournalName);
    met = TakeLocks();
    if (!met.empty()) return Way(WayOut::Refused);  // the caller waits for that updater

    // A folder this user cannot write to would never take the backup. A
    // file that happens to bear the probe's name is passed by.
    unsigned long probe = kNameTaken;
    for (int n = 1; n <= kProbes && probe == kNameTaken; ++n)
        probe = g.TryCreate(TemporaryPathOf(whole, n == 1 ? kProbeKind : Join({kProbeKind, "-", Decimal(n)}).c_str()));
    if (probe == kAccessDenied) {
        if (MayElevate()) return CheckElevation();
        return NotUpdated((RefusalText("No tiene permiso para escribir en la carpeta del programa instalado",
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
    state_.backup = NewestWholeBackup();
    // (An update that did not finish has its journal: it knows better.)
    if (state_.backup.empty() && !ParametrosPrograma.empty() && !p_.files.Exists(program_.folder + kJournalName))
        return NotUpdated(Join({"No hay ningún programa en su sitio, ni copia de él:\r\n", whole}), Outcome::ProgramMissing);
    return Way(WayOut::Done);
}

bool Form1::TakeLockWithin(const std::string& name, std::uint32_t ms) {
    ms = unattended_.Bounded(ms, Limit::OtherUpdater);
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
    const auto letGo = [&] {
        for (const std::string& held : taken) p_.guard.LetGoOfLock(held);
    };
    for (const std::string& lock : program_.locks)
        for (const std::string& name : {lock, WorkLock(lock)}) {
            if (copy && name == lock) continue;
            if (!p_.guard.TakeLock(name)) {
                letGo();
                return name;
            }
            taken.push_back(name);
        }
    // The folder's places: an updater of one file takes one; an update of
    // the whole folder takes them all, so that it meets every other
    // updater of any program there, and they meet it.
    if (gate_.empty()) return {};
    std::string free;
    for (int n = 1; n <= kFolderPlaces; ++n) {
        const std::string place = gate_ + "-" + Decimal(n);
        if (p_.guard.TakeLock(place)) {
            taken.push_back(place);
            if (!wholeFolder_) return {};
        } else if (wholeFolder_) {
            letGo();
            return place;
        }
    }
    if (wholeFolder_) return {};
    letGo();
    return gate_ + "-1";  // every place taken: as many updaters at work as there can be
}

void Form1::LetGoOfWorkLocks() {
    for (const std::string& lock : program_.locks) p_.guard.LetGoOfLock(WorkLock(lock));
}

void Form1::LetGoOfFolderLocks() {
    if (gate_.empty()) return;
    p_.guard.LetGoOfLock(gate_);
    for (int n = 1; n <= kFolderPlaces; ++n) p_.guard.LetGoOfLock(gate_ + "-" + Decimal(n));
}

void Form1::TakeWorkLocksBack() {
    for (const std::string& lock : program_.locks)
        while (!p_.guard.WaitForLock(WorkLock(lock))) p_.window.DoEvents();
}
