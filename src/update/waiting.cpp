// A run that meets another updater of the same program: twenty users start
// the same program at nine, and each program starts the updater. One works;
// the others wait for it to end, touching nothing, then start the program
// as their user asked.
#include "update/program_image.h"
#include "form/text.h"
#include "form/form1.h"

namespace {
// The way out of a run that met another updater at work (5).
Ending AnotherUpdaterAtWork() {
    Ending ending = Way(WayOut::Refused);
    ending.refusal = Outcome::AnotherUpdater;
    return ending;
}
}  // namespace

bool Form1::WaitForOthers(const std::vector<std::string>& locks) {
    IgnoringErrors([&] { p_.window.SetText(Control::Label1, "Ya se está actualizando este programa. Espere, por favor..."); });
    return locks_.WaitUntilFree(locks, MachineLocks::Stops::OnEscapeOrClose);
}

Ending Form1::WaitForOtherUpdater(const std::string& lock) {
    // A run that waits for another updater holds nothing.
    locks_.LetGoOfAll();
    // A run marked as an elevated copy that did not count as one: the
    // updater that holds the lock may be the very one waiting for it.
    if (IsElevatedCopy() || !WaitForOthers({lock})) return AnotherUpdaterAtWork();
    // Nobody starts a program while another updater works on it.
    for (const std::string& own : program_.locks)
        if (!WaitForOthers({own})) return AnotherUpdaterAtWork();
    return StartProgramForUser();
}

Ending Form1::StartProgramForUser() {
    const Ending ending = AnotherUpdaterAtWork();
    if (ParametrosPrograma.empty()) return ending;
    if (unattended_.NobodyAnswers()) {  // nobody would see it
        unattended_.NoteNotStarted();
        return ending;
    }
    // The other updater has ended: whatever it left at the program's path
    // is started, if it is a whole program.
    std::string program;
    IgnoringErrors([&] { program = p_.guard.TrueName(Trim(ArchivoDestino)); });
    if (!IsWholeProgram(program)) {
        ShowBox("No hay ningún programa en su sitio:\r\n" + program, Mb::OK | Mb::IconError);
        return ending;
    }
    const std::int32_t started = ShellFile(program, Trim(ParametrosPrograma));
    if (ExecuteFailed(started))
        ShowBox("No se pudo iniciar el programa:\r\n" + program + "\r\nCódigo del sistema: " + Decimal(started),
                Mb::OK | Mb::IconError);
    return ending;
}
