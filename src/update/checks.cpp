// The checks that run before anything is touched, and the locks that keep a
// second updater of the same program out. A refused update has purged,
// copied and deleted nothing.
#include <algorithm>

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
    // Another updater may be giving a program of this folder its new
    // version: for that instant the program's name is gone, and no spelling
    // of it could be told from another. Names are read, and the program's
    // locks taken, only while no other updater works on the folder's names
    // (its gate). An update of the whole folder keeps them all to itself
    // until it ends. (A folder not known by its identity has no gate: the
    // checks refuse it.)
    gate_ = folderKey.empty() ? std::string() : LockName("carpeta " + folderKey);
    // Once another updater was met at work on this program or its folder,
    // this run updates nothing: it waits until it holds every lock of the
    // program, so that nobody works on it, then starts it for its user.
    bool anotherAtWork = false;
    for (;;) {
        LockMet met;
        Ending checked = Way(WayOut::Done);
        if (!gate_.empty() && !locks_.EnterGate(gate_, MachineLocks::kGateWaitMs)) {
            met.locks = {gate_};  // kept past its time: the folder is being updated
        } else {
            checked = CheckNames(installed, fresh, folderKey);
            if (checked.way == WayOut::Done)
                met = locks_.TakeProgramLocks(program_.locks, IsTrustedElevatedCopy(), wholeFolder_);
        }
        if (!met) {
            if (anotherAtWork) {
                locks_.LetGoOfAll();
                return StartProgramForUser();
            }
            if (checked.way == WayOut::Done) checked = CheckProgramFolder();
            // An update of the whole folder keeps the gate to itself.
            if (!wholeFolder_ || checked.way == WayOut::Refused) locks_.LeaveGates();
            return checked;
        }
        // The gate is let go before any wait for another updater: the one
        // at work needs it to give the program its new version.
        locks_.LetGoOfAll();
        Ending another = Way(WayOut::Refused);
        another.refusal = Outcome::AnotherUpdater;
        // A run marked as an elevated copy that did not count as one: the
        // updater that holds the lock may be the very one waiting for it.
        if (IsElevatedCopy() || !WaitForOthers(met.locks)) return another;
        // Every place was taken by updaters of other programs: this run
        // takes the first that is free, and goes on with its update.
        anotherAtWork = anotherAtWork || !met.placesFull;
    }
}

Ending Form1::CheckNames(const std::string& installed, const std::string& fresh, const std::string& folderKey) {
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

    // Every updater of a program in this folder meets the others by its
    // locks, named after the folder's identity: without it, none could be
    // told apart.
    if (folderKey.empty())
        return NotUpdated(Join({"No se pudo identificar la carpeta del programa instalado: sin ella, el "
                                "actualizador no puede saber si otro trabaja ya en el programa.\r\n",
                                program_.folder}));
    // Its file, wherever another name of it is (a hard link), and its name
    // in its folder, which stays while the file under it changes.
    program_.locks.clear();
    if (state_.stage != Stage::ProgramMissing && !key.empty()) program_.locks.push_back(LockName("programa " + key));
    program_.locks.push_back(LockName("nombre " + folderKey + "\\" + p_.system.UpperCase(program_.name)));
    // A journal beside the program is an update of the whole folder that
    // did not finish: finishing it needs the folder as an update of the
    // whole folder does.
    wholeFolder_ = newVersion_.folder || p_.files.Exists(program_.folder + kJournalName);
    return Way(WayOut::Done);
}

Ending Form1::CheckProgramFolder() {
    Guard& g = p_.guard;
    const std::string& whole = program_.path;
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

std::string Form1::TakeLocksOfPlannedFolders() {
    // Every folder on the way of a planned file, below the program's own:
    // "res\img\a.png" passes through "res" and "res\img". An updater of any
    // program in one of them meets this update there, and this update
    // meets it.
    // (A folder met twice is taken once: the owner holds it already.)
    std::vector<std::string> folders, gates;
    for (const ProgramFile& file : newVersion_.files)
        for (std::size_t end = file.path.find('\\'); end != std::string::npos; end = file.path.find('\\', end + 1)) {
            std::string folder = file.path.substr(0, end + 1);
            if (std::find(folders.begin(), folders.end(), folder) != folders.end()) continue;  // each folder once
            // A folder not known by its identity holds no program another
            // updater could work on: each refuses such a folder. Its key
            // is read as a folder's own updaters read it.
            const std::string key = p_.guard.FileKey(InProgramFolder(folder));
            folders.push_back(std::move(folder));
            if (!key.empty()) gates.push_back(LockName("carpeta " + key));
        }
    return locks_.TakeWay(gates);
}
