// Purge of old backups, the backup of the installed file, and the delete
// of its name once nobody holds it.
#include <new>

#include "update/backup_names.h"
#include "update/folder_records.h"
#include "update/folder_update.h"
#include "update/held_program.h"
#include "update/path_checks.h"
#include "update/tree_removal.h"
#include "form/text.h"
#include "form/form1.h"

namespace {
constexpr const char* kPurgeNotice =
    "(Mensaje solo informativo). No hay copias de seguridad previas para suprimir. Causa:";
constexpr std::uint32_t kBackupPauseMs = 2000;  // between two attempts at a backup that failed
constexpr std::uint32_t kDeletePauseMs = 40;    // between two deletes of a program still held
constexpr std::uint32_t kSliceMs = 100;         // a close request is seen within this
constexpr unsigned long kNotFound = 2, kPathNotFound = 3;
}  // namespace

// Backups of a program that is a folder are folders; a link is nobody's backup.
std::vector<std::string> Form1::BackupNames(const std::string& installed) {
    std::vector<std::string> names;
    const std::string upper = p_.system.UpperCase(FileNameOf(installed));
    for (const FolderEntry& entry : p_.files.Entries(FolderOf(installed)))
        if (!entry.link && IsOwnBackupName(p_.system.UpperCase(entry.name), upper)) names.push_back(entry.name);
    return names;
}

// A name that anything has (a file, or a folder that bears a backup's
// name) is taken.
std::string Form1::FreeBackupPath(const std::string& path) {
    std::string free = path;
    for (long n = 2; p_.guard.Kind(free) != PathKind::Missing; ++n) free = path + "-" + Decimal(n);
    return free;
}

// Deletes the backups of earlier updates: the files (and the folders that
// bear this updater's mark of a backup of a program that is a folder)
// named as this updater names the installed file's backups
// (IsOwnBackupName), without regard to case, as Windows names are; a
// backup folder whole, deleting a link inside it as a link, never what it
// leads to (RemoveFolderTree): a link that cannot be deleted so stays, with
// the folders that hold it, and is reported. A folder of
// another's that bears such a name stays, unmentioned. It
// goes on past one that cannot be deleted and reports the first failure.
// The folder is that of the program's true name.
//
// It keeps every backup, and says nothing, whenever this run cannot show
// that the program is whole, since a backup may then be the only whole
// copy of it:
//  - the installed file is missing (a run ended between its delete and the
//    new version's arrival);
//  - a temporary file of a crashed run lay beside it (RemoveLeftovers), or
//    an update of the whole folder did not finish;
//  - the installed file is not a whole program (empty, or a Windows
//    program cut short);
//  - a file this updater installed with the program's folder is not there
//    with its size.
void Form1::PurgeOldBackups() {
    Error failure = MakeError(ErrorNumber::FileNotFound);
    try {
        const std::string& path = program_.path;
        if (state_.stage == Stage::ProgramMissing || state_.crashLeftovers || !IsWholeProgram(path) ||
            !InstalledFilesWhole(p_, program_))
            return;
        bool any = false, failed = false;
        for (const std::string& name : BackupNames(path)) {
            any = true;
            const std::string backup = program_.folder + name;
            unsigned long code = 0;
            if (p_.guard.Kind(backup) == PathKind::Folder) {
                if (!p_.files.Exists(Join({backup, "\\", kBackupMarkName}))) continue;  // not a backup of this updater's
                code = RemoveFolderTree(p_.files, backup).code;
            } else {
                code = p_.files.Delete(backup);
            }
            if (code != 0 && !failed) {
                failed = true;
                failure = FileError(code);
            }
        }
        if (any && !failed) return;
    } catch (const Error& e) {
        failure = e;
    }
    p_.dialogs.Show(kPurgeNotice + Decimal(failure.Number) + "." + failure.Description,
                    Mb::OK | Mb::IconInformation, kAppTitle);
}

void Form1::RemoveTree(const std::string& folder) {
    if (p_.guard.Kind(folder) == PathKind::Folder) RemoveFolderTree(p_.files, folder);
}

// Only a whole program is put back in its place: when the program's name
// is a program's, or any of its backups is a Windows program, a whole
// image this Windows runs; otherwise any backup that is not empty. Of
// those, the one written last (the file's own time, which the clock moving
// back does not reorder among versions already written), the stamp
// breaking ties. A stamp later than the clock says now is no reason to
// pass a backup over: it was made while the clock was ahead, and its time
// of writing still places it.
namespace {
// The file that stands for the program in a backup: the backup itself, or
// with `inFolders` the exe in a backup folder that bears this updater's mark.
std::string StandingFile(Files& files, const std::string& backup, const std::string& exe, bool inFolders) {
    std::string mark = Join({backup, "\\", kBackupMarkName});
    return inFolders && files.Exists(mark) ? mark.replace(backup.size() + 1, std::string::npos, exe) : backup;
}
}  // namespace

std::string Form1::NewestWholeBackup(bool inFolders) {
    try {
    const std::vector<std::string> names = BackupNames(program_.path);
    const auto standing = [&](const std::string& name) {
        return StandingFile(p_.files, program_.folder + name, program_.name, inFolders);
    };
    const std::string upperName = p_.system.UpperCase(program_.name);
    const auto endsWith = [&](const char* ending) {
        const std::size_t n = std::char_traits<char>::length(ending);
        return upperName.size() >= n && upperName.compare(upperName.size() - n, n, ending) == 0;
    };
    bool programs = endsWith(".EXE") || endsWith(".DLL");
    for (const std::string& name : names) programs = programs || p_.files.Head(program_.folder + name, 2) == "MZ";
    std::vector<std::string> newest;
    long long latest = -1;
    for (const std::string& name : names) {
        const std::string path = standing(name);
        const bool whole = programs ? p_.files.Head(path, 2) == "MZ" && IsWholeProgram(path) : p_.files.Size(path) > 0;
        const long long written = whole ? p_.files.WriteTime(path) : -1;
        if (written < 0 || written < latest) continue;
        if (written > latest) newest.clear();
        latest = written;
        newest.push_back(name);
    }
    // Of those written at one time, the latest stamp, whatever the clock
    // says now.
    constexpr LocalTime kAnyTime{9999, 12, 31, 23, 59};
    const std::string name = NewestBackupName(newest, program_.name, kAnyTime);
    return name.empty() ? name : standing(name);
    } catch (const Error&) {
        return std::string();  // a folder that cannot be read holds no backup to take
    }
}

void Form1::TakeNewestBackupForMissingProgram() {
    state_.backup = NewestWholeBackup();
    // Nothing to back up: a first copy when there is no backup either.
    ShowCaption("Nada que copiar: no está " + program_.path);
    Tick(0);
    Tick(1);
}

// Backs the installed file up under its time-stamped path: a second name of
// the program's file where the volume has links; elsewhere a copy, written
// under a temporary name and renamed once whole and on the disk. A backup
// path that is taken is never overwritten: the next free name of the same
// stamp is used. A close handled meanwhile cancels the update before the
// program is touched.
bool Form1::BackupInstalledVersion() {
    if (ArchivoDestino.find('.') == std::string::npos) return false;
    IgnoringErrors([&] { ArchivoDestino = Trim(ArchivoDestino); });
    if (state_.stage == Stage::ProgramMissing) {
        TakeNewestBackupForMissingProgram();
        return true;
    }
    if (!BackUpUntilMade()) return false;
    Tick(0);
    return true;
}

void Form1::ChooseBackupPath(std::string& base, std::string& path) {
    IgnoringErrors([&] {
        if (stamp_.empty()) stamp_ = BackupStamp(p_.system.Now());
        base = Join({program_.path, ".", stamp_});
        path = FreeBackupPath(base);
    });
}

bool Form1::BackUpUntilMade() {
    std::string base, backupPath;
    ChooseBackupPath(base, backupPath);
    for (;;) {
        if (Cancelado) return false;  // the window was closed: the sequence cancels
        ShowCaption(Join({"Renombrando ", program_.path, " como ", backupPath}));
        // A copy that ends with an error, whatever raised it, is told and tried again.
        Error failure{0, {}};
        try {
            if (MakeBackup(backupPath)) return true;
        } catch (const Error& e) {
            failure = e;
        } catch (const std::bad_alloc&) {
            failure = MakeError(ErrorNumber::OutOfMemory);
        }
        if (GaveUpAfter(failure, program_.path, backupPath, base)) return false;
    }
}

bool Form1::GaveUpAfter(const Error& failure, const std::string& what, std::string& backupPath, const std::string& base) {
    Tick(0, true);
    if (failure.Number != 0) {
        ShowBox(Join({what, "\r\n", backupPath, "\r\n", TextWithCode(failure)}), Mb::OK | Mb::IconError);
        // Taken since the name was chosen: the next pass takes the next free one.
        if (failure.Number == ErrorNumber::FileAlreadyExists) IgnoringErrors([&] { backupPath = FreeBackupPath(base); });
    }
    if (Cancelado) return true;  // closed during the copy: the program stays untouched
    if (EscapeHeld() || unattended_.OutOfTime(Limit::BackupRetry)) return true;
    PauseBetweenPasses(kBackupPauseMs);
    return false;
}

bool Form1::MakeBackup(const std::string& backupPath) {
    // Where the volume allows it, the backup is the program's file under
    // a second name, made in one step: nothing copied, nothing partial
    // ever under the backup's name. It keeps the old bytes when the
    // program's name is deleted and the new version takes it.
    if (p_.files.Link(program_.path, backupPath) == 0) {
        state_.stage = Stage::BackedUp;
        state_.backup = backupPath;
        state_.backedUpKey = p_.guard.FileKey(backupPath);
        return true;
    }
    const long long size = p_.files.Size(program_.path);
    CheckRoomFor(size, "la copia de seguridad");
    const std::string temporary = TemporaryPathOf(program_.path, "copia");
    // The file copied is the one whose identity is the same before and after.
    const std::string key = p_.guard.FileKey(program_.path);
    try {
        if (!ShellCopyFileAs(program_.path, temporary, backupPath, this, false)) {
            p_.files.Delete(temporary);  // reports, never raises
            return false;
        }
        PutInPlace(temporary, backupPath, size);
    } catch (...) {
        p_.files.Delete(temporary);  // reports, never raises
        throw;
    }
    if (key.empty() || p_.guard.FileKey(program_.path) != key) return false;  // changed meanwhile: once more
    state_.stage = Stage::BackedUp;
    state_.backup = backupPath;
    state_.backedUpKey = key;
    return true;
}

// Frees the program's name as soon as nobody holds the program in a way
// that forbids it (a program that is still exiting holds it a moment),
// trying again every few milliseconds until it is free, Escape is held or
// the window is closed. Other sessions' running copies and readers that
// allow a rename are not waited for: the old file steps aside beside the
// program, and goes once they let go (FreeProgramsName). The program that
// started this update has ended before (WaitForCaller). Only the file that was backed up is deleted, through a handle
// whose identity was compared with it: a file that has taken the
// program's name since (a program that updated itself its own way, an
// installer) is backed up too, under a further name of this run, first.
// From the delete until the new version has the program's name, the names
// of the program's folder are this updater's alone.
bool Form1::DeleteInstalledVersion() {
    if (state_.stage == Stage::ProgramMissing) {
        const bool entered = locks_.EnterGate(gate_, MachineLocks::kNoTimeLimit);
        if (entered && !state_.backup.empty()) RegisterRepairAtLogon();  // the path is empty until the rename
        return entered;
    }
    for (;;) {
        std::string key;
        unsigned long code = p_.files.Claim(program_.path, key);
        if (code == 0 && key != state_.backedUpKey) {
            p_.files.LetGo(program_.path);
            if (!BackUpUntilMade()) return false;
            continue;
        }
        if (code == 0 || code == kNotFound || code == kPathNotFound) {
            if (!locks_.EnterGate(gate_, MachineLocks::kNoTimeLimit)) {
                p_.files.LetGo(program_.path);
                return false;  // closed while another updater had the folder's names
            }
            std::string aside;
            if (code == 0) RegisterRepairAtLogon();  // before the path can be empty
            if (code == 0) code = FreeProgramsName(p_, program_.path, state_.backup, aside);
            if (code == 0 || code == kNotFound || code == kPathNotFound) {
                state_.stage = Stage::ProgramDeleted;
                Tick(1);
                return true;
            }
            p_.files.LetGo(program_.path);
            locks_.LeaveGates();
        }
        if (UserGivesUp()) return false;
    }
}

bool Form1::UserGivesUp() {
    Tick(1, true);
    ShowHolders();
    if (EscapeHeld() || Cancelado || unattended_.OutOfTime(Limit::FileInUse)) return true;
    PauseBetweenPasses(kDeletePauseMs);
    return Cancelado;
}

void Form1::PauseBetweenPasses(std::uint32_t ms) {
    for (std::uint32_t done = 0; done < ms && !Cancelado; done += kSliceMs) {
        IgnoringErrors([&] {
            p_.system.Sleep(ms - done < kSliceMs ? ms - done : kSliceMs);
            p_.window.DoEvents();
        });
    }
}

bool Form1::EscapeHeld() {
    bool held = false;
    IgnoringErrors([&] { held = p_.system.EscapeHeld(); });
    return held;
}
