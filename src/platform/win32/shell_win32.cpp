#include "platform/win32/win32_platform.h"

#include <shellapi.h>

// The shell is loaded from the system folder on first use rather than at
// start: shell32 brings a dozen libraries with it, and the window should be
// on the screen before any of them is needed.
const SystemLibrary& Shell32() {
    static const SystemLibrary shell32("shell32.dll");
    return shell32;
}

static_assert(Fo::Move == FO_MOVE && Fo::Copy == FO_COPY);
static_assert(Fof::MultipleDestinations == FOF_MULTIDESTFILES && Fof::NoConfirmation == FOF_NOCONFIRMATION && Fof::FilesOnly == FOF_FILESONLY &&
              Fof::NoConfirmMkDir == FOF_NOCONFIRMMKDIR);
static_assert(kShowNormal == SW_SHOWNORMAL);

// The wide entry point: every path reaches the shell, whatever the ANSI code page.
int Win32Shell::FileOperation(FileOperationRecord& record) {
    static const auto fileOperation = Shell32().Entry<decltype(&SHFileOperationW)>("SHFileOperationW");
    const Utf16 from = Widen(record.pFrom);
    const Utf16 to = Widen(record.pTo);
    SHFILEOPSTRUCTW op{};
    op.hwnd = reinterpret_cast<HWND>(record.hwnd);
    op.wFunc = record.wFunc;
    op.pFrom = from.c_str();
    op.pTo = to.c_str();
    op.fFlags = record.fFlags;
    op.fAnyOperationsAborted = record.fAnyOperationsAborted;
    op.hNameMappings = nullptr;
    op.lpszProgressTitle = nullptr;
    const int result = fileOperation(&op);
    record.fAnyOperationsAborted = op.fAnyOperationsAborted != FALSE;
    return result;
}

std::int32_t Win32Shell::Execute(std::uintptr_t hwnd, const std::string& verb,
                                 const std::string& file, const std::string& parameters,
                                 int show) {
    static const auto execute = Shell32().Entry<decltype(&ShellExecuteW)>("ShellExecuteW");
    const HINSTANCE result =
        execute(reinterpret_cast<HWND>(hwnd), Widen(verb).c_str(), Widen(file).c_str(),
                Widen(parameters).c_str(), nullptr, show);
    return std::int32_t(reinterpret_cast<std::intptr_t>(result));
}
