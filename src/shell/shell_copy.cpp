// Copy or move one file through the shell's file operation.
#include "form/form1.h"

namespace {
// A box's text of four lines.
std::string Lines(const char* a, const std::string& b, const char* c, const std::string& d) {
    return std::string(a) + "\r\n" + b + "\r\n" + c + "\r\n" + d;
}
}  // namespace

bool Form1::ShellCopyFile(const std::string& Origen, const std::string& Destino, Form1* FRM,
                          bool Mover) {
    return ShellCopyFileAs(Origen, Destino, Destino, FRM, Mover);
}

bool Form1::ShellCopyFileAs(const std::string& Origen, const std::string& Destino,
                            const std::string& shownDestination, Form1* FRM, bool Mover) {
    if (FRM == nullptr)
        throw MakeError(ErrorNumber::ObjectNotSet);
    FileOperationRecord record =
        FileOperationFor(FRM->hWnd(), Mover ? Fo::Move : Fo::Copy, Origen, Destino,
                         Fof::NoQuestionsMakingFolders);

    const int result = p_.shell.FileOperation(record);
    if (result != 0) {
        p_.dialogs.Show(Lines("#352·No se pudo copiar el archivo:", Origen, "#353·en:", shownDestination),
                        Mb::OK | Mb::IconError, kAppTitle);
        return false;
    }
    if (record.fAnyOperationsAborted) {
        p_.dialogs.Show(Lines("#354·La operación de Copia falló.", Origen, "#355·en:", shownDestination),
                        Mb::OK | Mb::IconError, kAppTitle);
        return false;
    }
    return true;
}
