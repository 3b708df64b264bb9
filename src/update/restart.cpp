// The restart of the program once the new version holds its name.
#include "form/text.h"
#include "form/form1.h"

void Form1::RestartProgram(Ending& ending, bool SoloCopia) {
    // Copy only; or the session is ending: nothing is started now.
    if (SoloCopia || sessionEnding_) return;
    // Nobody would see it, and it would run as whoever runs the updater.
    if (unattended_.NobodyAnswers()) return unattended_.NoteNotStarted();
    MarkStep(2, false);
    p_.window.SetText(Control::Label1, "Actualizado. Su Programa se está reiniciando.");
    ending.launchResult = ShellFile(program_.path, Trim(ParametrosPrograma));
    if (ExecuteFailed(ending.launchResult)) {
        MarkStep(3, true);
        return;
    }
    state_.stage = Stage::Restarted;
    MarkStep(3, false);
    WaitOnStep(2000, "2");
}
