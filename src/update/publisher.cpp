// The publisher rule: a signed program is only ever replaced by a version
// that its own publisher signed. The new version usually sits on a share
// that many people can write to; without this rule, whoever drops a file
// there runs it on every desktop that updates next.
#include "form/text.h"
#include "form/form1.h"

namespace {

// Appends why a new version does not meet the rule, in plain words; appends
// nothing when it does. `editor` is the installed program's signer. An
// installed program whose bytes no longer match its signature still names
// its publisher, so its own digest and trust are never asked for: a damaged
// program never lowers the bar.
void AppendRefusal(std::string& text, const SignatureFacts& fresh, const std::string& editor) {
    if (!fresh.readable) {
        text += "No existe o no se puede abrir.";
    } else if (fresh.isSigned && !fresh.intact) {
        text += "Se modificó después de firmarla: su contenido ya no es el que se firmó.";
    } else if (fresh.isSigned && !fresh.trusted) {
        text += "Su firma no procede de ninguna entidad de certificación en la que este "
                "equipo confíe.";
    } else if (!fresh.isSigned || fresh.signer != editor || editor.empty()) {
        if (fresh.isSigned) {
            text += "Está firmada por ";
            text += fresh.signer;
            text += ", y";
        } else {
            text += "No está firmada, y";
        }
        text += " su programa solo acepta versiones firmadas por ";
        text += editor.empty() ? "su editor (su firma no se puede leer)" : editor;
        text += '.';
    }
}

}  // namespace

Ending Form1::PublisherRefusal(const SignatureFacts& fresh, const std::string& editor, const std::string& shown) {
    std::string text = Join({"No se instaló la nueva versión:\r\n", shown, "\r\n\r\n"});
    const std::size_t start = text.size();
    AppendRefusal(text, fresh, editor);
    if (text.size() == start) return Way(WayOut::Done);
    text += "\r\n\r\nSu programa sigue como estaba.";
    Ending refusal = Way(WayOut::Refused);
    refusal.refusal = Outcome::SignatureRefused;
    refusal.notice = text;
    return refusal;
}

// The held new version: the signer, the digest and the trust are read
// through the hold, from the very bytes that the copy is compared with.
Ending Form1::CheckPublisher() {
    const SignatureFacts installed = p_.signatures.Signer(ProgramOrItsBackup());
    if (!installed.isSigned) return Way(WayOut::Done);  // an unsigned program takes any new version
    return PublisherRefusal(p_.signatures.VerifyHeld(), installed.signer, newVersion_.path);
}

// A program that is a folder whose exe is missing (a crash between its
// delete and the new one's arrival) still has a publisher and still is a
// Windows program: its newest whole backup, a file or the exe in a backup
// folder, says which, so that a missing exe never lowers the bar.
std::string Form1::ExeOrItsBackup() {
    if (p_.files.Exists(program_.path)) return program_.path;
    return NewestWholeBackup(true);
}

// Nothing standing for the program ("") is not signed, and no program.
SignatureFacts Form1::SignerToMeet() { return p_.signatures.Signer(ExeOrItsBackup()); }

bool Form1::IsWindowsProgramInstalled() { return p_.files.Head(ExeOrItsBackup(), 2) == "MZ"; }
