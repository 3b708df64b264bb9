// The new version as it will be installed: held from its check until the
// update is over, a whole program this Windows runs when it replaces one,
// and each copy of it checked byte for byte against the held one before it
// takes the program's name.
#include "update/program_image.h"
#include "form/text.h"
#include "form/form1.h"

const char* Form1::WhyNotRunnable(const std::string& head, long long size) {
    if (head.empty() || size <= 0) return "está vacía o no se puede leer";
    const std::uint16_t machine = PeMachineOf(head);
    if (machine == 0) return "no es un programa de Windows";
    if (!IsWholeImage(head, size)) return "es un programa incompleto";
    if (!p_.system.RunsMachine(machine)) return "es un programa que este Windows no puede ejecutar";
    return nullptr;
}

bool Form1::IsWholeProgram(const std::string& path) {
    const long long size = p_.files.Size(path);
    if (size <= 0) return false;
    const std::string head = p_.files.Head(path, kProgramHeadBytes);
    return head.compare(0, 2, "MZ") != 0 || WhyNotRunnable(head, size) == nullptr;
}

std::string Form1::ProgramOrItsBackup() {
    if (state_.stage != Stage::ProgramMissing) return program_.path;
    return NewestWholeBackup();
}

Ending Form1::CheckHeldNewVersion() {
    Ending checked = CheckPublisher();
    if (checked.way != WayOut::Done) return checked;
    // A Windows program is only replaced by a whole program this Windows
    // runs; a missing one, by what its backups are.
    const std::string installed = ProgramOrItsBackup();
    state_.replacesProgram = !installed.empty() && p_.files.Head(installed, 2) == "MZ";
    if (!state_.replacesProgram) return checked;
    const char* why = WhyNotRunnable(p_.files.HeldHead(kProgramHeadBytes), p_.files.HeldSize());
    if (!why) return checked;
    return NotUpdated(Join({"La nueva versión ", why, ":\r\n", newVersion_.path}));
}
