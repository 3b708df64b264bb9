// A program folder this user may not write to, as under "Program Files":
// the work on the disk goes to a copy of the updater started with an
// administrator's rights, once; the program is restarted as the user.
#include "update/backup_names.h"
#include "update/folder_records.h"
#include "update/folder_update.h"
#include "form/text.h"
#include "form/form1.h"

namespace {
// The elevated copy's argument text is "NEW/INSTALLED//" and this mark
// followed by the starter's process id: a fourth field, which callers never
// give, and an empty third, so that the copy restarts nothing.
constexpr char kMark[] = "elevated-copy-of-";
constexpr std::size_t kMarkLength = sizeof kMark - 1;

std::string FourthField(const std::string& commandLine) {
    const auto fields = Split(ArgumentText(commandLine), '/');
    return fields.size() > 3 ? fields[3] : std::string();
}

// Whether `path` lies in `folder` or below it; both true names, the folder
// ending in "\".
bool Inside(System& system, const std::string& path, const std::string& folder) {
    return path.size() > folder.size() &&
           system.UpperCase(path.substr(0, folder.size())) == system.UpperCase(folder);
}
}  // namespace

bool Form1::MayElevate() { return !IsElevatedCopy() && !p_.elevation.IsElevated(); }

bool Form1::IsElevatedCopy() {
    return FourthField(p_.system.CommandLine()).compare(0, kMarkLength, kMark) == 0;
}

// The mark alone proves nothing: any program can write it. It counts only
// in a process that has an administrator's rights, whose parent is this
// very program, named by the mark, and holds the program's locks.
bool Form1::IsTrustedElevatedCopy() {
    const unsigned long parent = p_.elevation.ParentProcessId();
    if (parent == 0 || FourthField(p_.system.CommandLine()) != kMark + Decimal(parent)) return false;
    if (!p_.elevation.IsElevated() || !p_.elevation.ParentIsThisProgram()) return false;
    for (const std::string& lock : program_.locks) {
        if (!p_.guard.TakeLock(lock)) continue;  // held by another: the starter
        p_.guard.LetGoOfLock(lock);
        return false;
    }
    return true;
}

// An administrator approves "the updater", not the program it will write:
// the rights are asked only for a program in the updater's own folder or
// below it, where the program's author installed both.
Ending Form1::CheckElevation() {
    std::string own;
    IgnoringErrors([&] { own = FolderOf(p_.guard.TrueName(p_.system.OwnPath())); });
    if (!own.empty() && Inside(p_.system, program_.path, own)) return Way(WayOut::Elevated);
    return NotUpdated(Join({"La carpeta del programa necesita permiso de administrador, y el actualizador solo lo pide "
                            "para un programa que esté en su misma carpeta o debajo de ella:\r\n",
                            program_.folder, "\r\n\r\nEl actualizador está en:\r\n", own}));
}

// Whether the program is the new version, as the disk says: the new
// version's bytes at the program's path; of a published folder, no update
// of it under way and every file of the published list installed, as the
// list of what is installed says, with its size.
bool Form1::NewVersionInPlace() {
    if (!newVersion_.folder) return p_.files.Hold(newVersion_.path) == 0 && p_.files.SameBytesAsHeld(program_.path);
    bool inPlace = false;
    IgnoringErrors([&] {
        inPlace = Folder().PlanFromPublished().way == WayOut::Done && !p_.files.Exists(InProgramFolder(kJournalName)) &&
                  Folder().NothingChanges();
    });
    return inPlace;
}

Ending Form1::UpdateElevated() {
    Window& w = p_.window;
    // Full paths: the copy may start in another current folder.
    std::string arguments = newVersion_.path;
    if (newVersion_.folder) arguments += '\\';  // a published folder, even before the share answers
    arguments += '/';
    arguments += program_.path;
    arguments += "//";
    arguments += kMark;
    arguments += Decimal(p_.elevation.ProcessId());
    // The copy's parent is this process: the program that started the
    // update, which the copy cannot see, is waited for here.
    if (!WaitForCaller()) return Way(Cancelado ? WayOut::Cancelled : WayOut::BackupFailed);
    Ending ending = Way(WayOut::Elevated);
    // The copy takes over the work locks and the folder's (an update of the
    // whole folder holds them all); this process keeps the program's locks,
    // so that no other updater of the program comes between.
    LetGoOfWorkLocks();
    LetGoOfFolderLocks();
    const unsigned long started = p_.elevation.StartElevated(hWnd(), arguments);
    if (started != 0) {
        TakeWorkLocksBack();
        ending.way = WayOut::Refused;
        std::string& notice = ending.notice;
        notice = "No se actualizó.\r\n\r\n";
        notice += started == kElevationDeclined ? "No se dio" : "No se pudo pedir";
        notice += " permiso de administrador para escribir en la carpeta del programa:\r\n";
        notice += program_.folder;
        if (started != kElevationDeclined) notice += "\r\nCódigo del sistema: " + Decimal(started);
        return ending;
    }

    // One updater window on the screen at a time. A close of this hidden
    // window stops nothing: the copy goes on, and its end is this update's end.
    state_.stage = Stage::HandedOver;
    w.Hide();
    while (!p_.elevation.ElevatedCopyEnded(ending.elevatedExit)) w.DoEvents();
    TakeWorkLocksBack();

    // What the copy left is read off the disk, not off its status: a copy
    // that was killed or crashed told nobody anything.
    const long status = ending.elevatedExit;
    if (NewVersionInPlace()) {
        // The copy made the backup and put the new version in place.
        state_.stage = Stage::NewInPlace;
        ending.way = WayOut::Done;
        state_.backup = NewestWholeBackup();
        w.Show();
        MarkStep(0, false);
        MarkStep(1, false);
        RestartProgram(ending, ParametrosPrograma.empty());
        return ending;
    }
    std::string notice;
    if (!p_.files.Exists(program_.path)) {
        ending.elevatedExit = long(Outcome::ProgramMissing);
        if (status != ending.elevatedExit) {
            notice = "No hay ningún programa en su sitio:\r\n" + program_.path;
            const std::string newest = NewestWholeBackup();
            if (!newest.empty()) notice += "\r\n\r\nLa versión anterior está guardada en:\r\n" + newest;
        }
    } else if (status == long(Outcome::AnotherUpdater)) {
        // It could not join this updater's lock: it never had the rights.
        ending.elevatedExit = long(Outcome::NotUpdated);
        notice = "No se actualizó.\r\n\r\nEl actualizador no recibió permiso de administrador para escribir "
                 "en la carpeta del programa:\r\n" + program_.folder;
    } else if (status != long(Outcome::NotUpdated) && status != long(Outcome::Cancelled) &&
               status != long(Outcome::SignatureRefused)) {
        ending.elevatedExit = long(Outcome::NotUpdated);
        notice = "No se actualizó.\r\n\r\nEl actualizador con permiso de administrador terminó sin acabar "
                 "(código " + Decimal(status) + "). Su programa sigue en su sitio:\r\n" + program_.path;
    }
    // The old program, or none: the copy's window told the user why, or this one does.
    if (!notice.empty()) {
        w.Show();
        ShowBox(notice, Mb::OK | Mb::IconError);
    }
    return ending;
}
