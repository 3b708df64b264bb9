// Start a file through the shell with the verb "Open".
#include "form/form1.h"

std::int32_t Form1::ShellFile(std::string Archivo, std::string ParametrosDelArchivo) {
    // The owner is the updater's own window, never one from the caller.
    return p_.shell.Execute(hWnd(), "Open", Archivo, ParametrosDelArchivo, kShowNormal);
}
