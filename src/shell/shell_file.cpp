// Start a file through the shell with the verb "Open".
#include "form/form1.h"

namespace {
constexpr int kShowNormal = 1;  // SW_SHOWNORMAL
}

std::int32_t Form1::ShellFile(std::string Archivo, std::string ParametrosDelArchivo) {
    // The owner is the updater's own window, never one from the caller.
    return p_.shell.Execute(hWnd(), "Open", Archivo, ParametrosDelArchivo, kShowNormal);
}
