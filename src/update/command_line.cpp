// The command line: NEW/INSTALLED/PARAMS.
#include "form/text.h"
#include "form/form1.h"

void Form1::ReadCommandLine() {
    const auto fields = Split(ArgumentText(p_.system.CommandLine()), '/');
    if (fields.size() > 1) ArchivoDestino = fields[1];
    if (fields.size() > 0) ArchivoOrigen = fields[0];
    if (fields.size() > 2) ParametrosPrograma = p_.system.UpperCase(fields[2]);
}
