// The new version as it will be installed: held from its check until the
// update is over, a program this Windows runs when it replaces one, and each
// copy of it checked byte for byte before it takes the program's name.
#include "update/program_image.h"
#include "form/text.h"
#include "form/form1.h"

const char* Form1::WhyNotRunnable(const std::string& path) {
    const std::string head = p_.files.Head(path, kProgramHeadBytes);
    if (head.empty()) return "está vacía o no se puede leer";
    const std::uint16_t machine = PeMachineOf(head);
    if (machine == 0) return "no es un programa de Windows";
    if (!p_.system.RunsMachine(machine)) return "es un programa que este Windows no puede ejecutar";
    return nullptr;
}

Ending Form1::CheckNewVersion() {
    // Readers only from here on: nobody can change it while it is checked
    // and copied. A share that is not there yet is held at the copy.
    p_.files.Hold(newVersion_);
    // A Windows program is only replaced by a program this Windows runs.
    state_.replacesProgram = p_.files.Head(Trim(ArchivoDestino), 2) == "MZ";
    if (!state_.replacesProgram || !p_.files.Exists(newVersion_)) return Way(WayOut::Done);
    const char* why = WhyNotRunnable(newVersion_);
    if (!why) return Way(WayOut::Done);
    Ending refusal = Way(WayOut::Refused);
    refusal.notice = std::string("No se actualizó.\r\n\r\nLa nueva versión ") + why + ":\r\n" + newVersion_;
    return refusal;
}

bool Form1::IsWholeNewVersion(const std::string& copy) {
    if (!p_.files.SameBytes(copy, newVersion_)) return false;
    return !state_.replacesProgram || WhyNotRunnable(copy) == nullptr;
}
