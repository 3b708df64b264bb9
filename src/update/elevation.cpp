// A program folder this user may not write to, as under "Program Files":
// the work on the disk goes to a copy of the updater started with an
// administrator's rights, once; the program is restarted as the user.
#include "update/backup_names.h"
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
}  // namespace

bool Form1::MayElevate() { return !IsElevatedCopy() && !p_.elevation.IsElevated(); }

bool Form1::IsElevatedCopy() {
    return FourthField(p_.system.CommandLine()).compare(0, kMarkLength, kMark) == 0;
}

bool Form1::IsElevatedCopyOfParent() {
    const unsigned long parent = p_.elevation.ParentProcessId();
    return parent != 0 && FourthField(p_.system.CommandLine()) == kMark + Decimal(parent);
}

Ending Form1::UpdateElevated() {
    Window& w = p_.window;
    // Full paths: the copy may start in another current folder.
    const std::string installed = ArchivoDestino;  // its true name, from the checks
    std::string arguments = newVersion_;
    arguments += '/';
    arguments += installed;
    arguments += "//";
    arguments += kMark;
    arguments += Decimal(p_.elevation.ProcessId());
    Ending ending = Way(WayOut::Elevated);
    const unsigned long started = p_.elevation.StartElevated(hWnd(), arguments);
    if (started != 0) {
        ending.way = WayOut::Refused;
        std::string& notice = ending.notice;
        notice = "No se actualizó.\r\n\r\n";
        notice += started == kElevationDeclined ? "No se dio" : "No se pudo pedir";
        notice += " permiso de administrador para escribir en la carpeta del programa:\r\n";
        notice += FolderOf(installed);
        if (started != kElevationDeclined) notice += "\r\nCódigo del sistema: " + Decimal(started);
        return ending;
    }

    // One updater window on the screen at a time. This process keeps the
    // program's lock meanwhile; a close of its window stops nothing: the
    // copy goes on, and its end is this update's end.
    state_.stage = Stage::HandedOver;
    w.Hide();
    while (!p_.elevation.ElevatedCopyEnded(ending.elevatedExit)) w.DoEvents();
    if (ending.elevatedExit != 0) return ending;

    // The copy made the backup and put the new version in place.
    state_.stage = Stage::NewInPlace;
    IgnoringErrors([&] {
        const std::string newest = NewestBackupName(BackupNames(installed), FileNameOf(installed), p_.system.Now());
        if (!newest.empty()) state_.backup = FolderOf(installed) + newest;
    });
    w.Show();
    MarkStep(0, false);
    MarkStep(1, false);
    RestartProgram(ending, ParametrosPrograma.empty());
    return ending;
}
