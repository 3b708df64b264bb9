// A run that meets another updater of the same program: twenty users start
// the same program at nine, and each program starts the updater. One works;
// the others wait for it to end, touching nothing, then start the program
// as their user asked.
#include "update/program_image.h"
#include "form/text.h"
#include "form/form1.h"

Ending Form1::WaitForOtherUpdater(const std::string& lock) {
    Ending ending = Way(WayOut::Refused);
    ending.refusal = Outcome::AnotherUpdater;
    // A run marked as an elevated copy that did not count as one: the
    // updater that holds the lock may be the very one waiting for it.
    if (IsElevatedCopy()) return ending;
    Window& w = p_.window;
    IgnoringErrors([&] { w.SetText(Control::Label1, "Ya se está actualizando este programa. Espere, por favor..."); });
    bool otherEnded = false;
    for (;;) {
        if (p_.guard.WaitForLock(lock)) {
            p_.guard.LetGoOfLock(lock);
            otherEnded = true;
            break;
        }
        if (EscapeHeld() || Cancelado || unattended_.OutOfTime(Limit::OtherUpdater)) break;
        IgnoringErrors([&] { w.DoEvents(); });
    }
    if (!otherEnded || ParametrosPrograma.empty() || unattended_.NobodyAnswers()) return ending;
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
