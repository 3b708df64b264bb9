// Purge of old backups, and the backup and removal of the installed file.
#include <new>

#include "update/backup_names.h"
#include "form/text.h"
#include "form/form1.h"

namespace {
constexpr const char* kPurgeNotice =
    "(Mensaje solo informativo). No hay copias de seguridad previas para suprimir. Causa:";
constexpr std::uint32_t kPauseMs = 2000;
constexpr std::uint32_t kSliceMs = 100;  // a close request is seen within this
}  // namespace

std::vector<std::string> Form1::BackupNames(const std::string& installed) {
    std::vector<std::string> names;
    const std::string upper = p_.system.UpperCase(FileNameOf(installed));
    for (const std::string& name : p_.files.List(FolderOf(installed)))
        if (IsOwnBackupName(p_.system.UpperCase(name), upper)) names.push_back(name);
    return names;
}

std::string Form1::FreeBackupPath(const std::string& path) {
    std::string free = path;
    for (long n = 2; p_.files.Exists(free); ++n) free = path + "-" + Decimal(n);
    return free;
}

// Deletes the backups of earlier updates: the files named as this updater
// names the installed file's backups (IsOwnBackupName), without regard to
// case, as Windows names are. It goes on past a file that
// cannot be deleted and reports the first failure. It deletes nothing when
// the path names no file (empty, a folder, or a wildcard). The folder is
// that of the full path, so that "C:app.exe" lists the current folder of
// drive C:.
//
// It keeps every backup, and says nothing, whenever this run cannot show
// that the installed file is a whole program, since a backup may then be
// the only whole copy of it:
//  - the installed file is missing (a run ended between its delete and the
//    new version's arrival);
//  - a temporary file of a crashed run lay beside it (RemoveLeftovers);
//  - the installed file is empty: no program is 0 bytes long.
void Form1::PurgeOldBackups() {
    Error failure = MakeError(ErrorNumber::FileNotFound);
    try {
        const std::string path = p_.guard.TrueName(Trim(ArchivoDestino));
        const std::string name = FileNameOf(path);
        if (!name.empty() && !HasWildcard(path)) {
            if (!p_.files.Exists(path) || state_.crashLeftovers || p_.files.Size(path) == 0) return;
            const std::string folder = FolderOf(path);
            bool any = false, failed = false;
            for (const std::string& file : BackupNames(path)) {
                any = true;
                const unsigned long code = p_.files.Delete(folder + file);
                if (code != 0 && !failed) {
                    failed = true;
                    failure = FileError(code);
                }
            }
            if (any && !failed) return;
        }
    } catch (const Error& e) {
        failure = e;
    }
    p_.dialogs.Show(kPurgeNotice + Decimal(failure.Number) + "." + failure.Description,
                    Mb::OK | Mb::IconInformation, kAppTitle);
}

bool Form1::TakeNewestBackupForMissingProgram() {
    std::string newest;
    IgnoringErrors([&] {
        if (p_.files.Exists(ArchivoDestino)) return;
        // Only a whole program is put back in its place: not an empty file,
        // nor a Windows program this Windows cannot start.
        std::vector<std::string> whole;
        for (const std::string& name : BackupNames(ArchivoDestino)) {
            const std::string path = FolderOf(ArchivoDestino) + name;
            if (p_.files.Size(path) > 0 && (p_.files.Head(path, 2) != "MZ" || !WhyNotRunnable(path)))
                whole.push_back(name);
        }
        newest = NewestBackupName(whole, FileNameOf(ArchivoDestino), p_.system.Now());
    });
    if (newest.empty()) return false;
    state_.stage = Stage::ProgramMissing;
    state_.backup = FolderOf(ArchivoDestino) + newest;
    IgnoringErrors([&] { p_.window.SetCaption("Nada que copiar: no está " + ArchivoDestino); });
    IgnoringErrors([&] { MarkStep(0, false); });
    IgnoringErrors([&] { MarkStep(1, false); });
    return true;
}

// Backs the installed file up under its time-stamped path, then deletes it,
// retrying every 2 s until the delete succeeds, Escape is held or the window
// is closed. The backup is a second name of the program's file where the
// volume has links; elsewhere a copy, written under a temporary name and
// renamed once whole and on the disk. The installed file is deleted only
// after that.
// A backup path that is taken is never overwritten: the next free name of
// the same stamp is used. A close handled while the backup is made cancels
// the update before the program is touched.
bool Form1::BackupInstalledVersion() {
    if (ArchivoDestino.find('.') == std::string::npos) return false;
    IgnoringErrors([&] { ArchivoDestino = Trim(ArchivoDestino); });
    std::string base, backupPath;
    IgnoringErrors([&] {
        base = ArchivoDestino + "." + BackupStamp(p_.system.Now());
        backupPath = FreeBackupPath(base);
    });
    if (TakeNewestBackupForMissingProgram()) return true;
    const std::string temporary = TemporaryPathOf(ArchivoDestino, "copia");
    for (;;) {
        if (Cancelado) return false;  // the window was closed: the sequence cancels
        IgnoringErrors([&] {
            p_.window.SetCaption("Renombrando " + ArchivoDestino + " como " + backupPath);
        });
        // Where the volume allows it, the backup is the program's file under
        // a second name, made in one step: nothing copied, nothing partial
        // ever under the backup's name. It keeps the old bytes when the
        // program's name is deleted and the new version takes it.
        if (state_.stage != Stage::BackedUp && p_.files.Link(ArchivoDestino, backupPath) == 0) {
            state_.stage = Stage::BackedUp;
            state_.backup = backupPath;
            IgnoringErrors([&] { MarkStep(0, false); });
        }
        if (state_.stage != Stage::BackedUp) {
            // A copy that ends with an error, whatever raised it, is told and tried again.
            Error failure{0, {}};
            try {
                if (ShellCopyFileAs(ArchivoDestino, temporary, backupPath, this, false)) {
                    PutInPlace(temporary, backupPath, p_.files.Size(ArchivoDestino));
                    state_.stage = Stage::BackedUp;
                    state_.backup = backupPath;
                    IgnoringErrors([&] { MarkStep(0, false); });
                } else {
                    p_.files.Delete(temporary);  // reports, never raises
                    IgnoringErrors([&] { MarkStep(0, true); });
                }
            } catch (const Error& e) {
                failure = e;
            } catch (const std::bad_alloc&) {
                failure = MakeError(ErrorNumber::OutOfMemory);
            }
            if (failure.Number != 0) {
                p_.files.Delete(temporary);  // reports, never raises
                IgnoringErrors([&] { MarkStep(0, true); });
                ShowBox(ArchivoDestino + "\r\n" + backupPath + "\r\n" + TextWithCode(failure),
                        Mb::OK | Mb::IconError);
                // Taken since the name was chosen: the next pass takes the next free one.
                if (failure.Number == ErrorNumber::FileAlreadyExists)
                    IgnoringErrors([&] { backupPath = FreeBackupPath(base); });
            }
            if (Cancelado) return false;  // closed during the copy: the program stays untouched
        }
        if (state_.stage == Stage::BackedUp) {
            unsigned long code = 1;
            IgnoringErrors([&] { code = p_.files.Delete(ArchivoDestino); });
            if (code == 0) {
                state_.stage = Stage::ProgramDeleted;
                IgnoringErrors([&] { MarkStep(1, false); });
                return true;
            }
            IgnoringErrors([&] { MarkStep(1, true); });
        }
        bool escape = false;
        IgnoringErrors([&] { escape = p_.system.EscapeHeld(); });
        if (escape) return false;
        PauseBetweenPasses();
    }
}

void Form1::PauseBetweenPasses() {
    for (std::uint32_t done = 0; done < kPauseMs && !Cancelado; done += kSliceMs) {
        IgnoringErrors([&] {
            p_.system.Sleep(kSliceMs);
            p_.window.DoEvents();
        });
    }
}
