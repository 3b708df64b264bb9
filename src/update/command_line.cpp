// The command line: NEW/INSTALLED/PARAMS, or the repair mode that the
// next logon runs ("/INSTALLED//repair-at-logon", form/logon_repair.h).
#include "form/text.h"
#include "form/form1.h"

void Form1::ReadCommandLine() {
    const std::string text = ArgumentText(p_.system.CommandLine());
    repairing_ = IsRepairArgumentText(text);
    const auto fields = Split(text, '/');
    if (fields.size() > 1) ArchivoDestino = fields[1];
    if (fields.size() > 0) ArchivoOrigen = fields[0];
    if (fields.size() > 2) ParametrosPrograma = p_.system.UpperCase(fields[2]);
}
