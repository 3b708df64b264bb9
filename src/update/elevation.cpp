// A program folder this user may not write to, as under "Program Files":
// the work on the disk goes to a copy of the updater started with an
// administrator's rights, once; the program is restarted as the user.
#include "update/backup_names.h"
#include "update/folder_records.h"
#include "update/folder_update.h"
#include "update/planned_files.h"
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

// Nobody could see the consent prompt when nobody answers.
bool Form1::MayElevate() { return !IsElevatedCopy() && !p_.elevation.IsElevated() && !unattended_.NobodyAnswers(); }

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
    for (const std::string& lock : program_.locks)
        if (!locks_.HeldByAnother(lock)) return false;  // the starter would hold it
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

// Whether the program is the new version, as the disk says. The share is
// not asked again when the version was checked before the hand-over: it
// may be gone by now, with the new version installed all the same. One
// file: the held version's bytes, by their SHA-256, at the program's
// path. A published folder: no update of it under way, and every planned
// file at its place with its digest, every one removed gone. What could
// not be checked before (the share was not there yet) is checked now.
bool Form1::NewVersionInPlace(std::string digest) {
    bool inPlace = false;
    IgnoringErrors([&] {
        if (newVersion_.folder ? newVersion_.files.empty() : digest.empty()) digest = CheckNewVersionBeforeHandOver();
        inPlace = newVersion_.folder ? !p_.files.Exists(InProgramFolder(kJournalName)) &&
                                           PlannedFilesInPlace(p_.files, program_.folder, newVersion_.files, Folder().Plan())
                                     : !digest.empty() && p_.files.Sha256(program_.path) == digest;
    });
    return inPlace;
}

std::string Form1::CheckNewVersionBeforeHandOver() {
    std::string digest;
    bool planned = false;
    IgnoringErrors([&] {
        if (newVersion_.folder) planned = Folder().PlanFromPublished().way == WayOut::Done;
        else if (p_.files.Hold(newVersion_.path) == 0) digest = p_.files.Sha256(newVersion_.path);  // the held bytes
    });
    if (!planned) newVersion_.files.clear();  // no plan, or half of one: nothing to judge by
    return digest;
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
    std::string digest = CheckNewVersionBeforeHandOver();
    // The copy takes over the work locks and the folder's (an update of the
    // whole folder holds them all); this process keeps the program's locks,
    // so that no other updater of the program comes between.
    locks_.HandOverWork();
    RegisterRepairAtLogon();  // the copy may empty the program's path; the user who logs on is this one
    const unsigned long started = p_.elevation.StartElevated(hWnd(), arguments);
    if (started != 0) {
        // Nothing started: a lock another program keeps stops nothing more
        // than the user's own wait.
        (void)locks_.TakeWorkBack();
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
    // The copy has ended: a work lock that another program keeps is waited
    // for only until the user gives up (Escape, or the close); the update
    // then ends as it would have, from what the copy left on the disk.
    (void)locks_.TakeWorkBack();

    // What the copy left is read off the disk, not off its status: a copy
    // that was killed or crashed told nobody anything.
    const long status = ending.elevatedExit;
    if (NewVersionInPlace(std::move(digest))) {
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
