#include "platform/win32/win32_platform.h"

#include <shellapi.h>

// The wide entry point: every path reaches the shell, whatever the ANSI code page.
int Win32Shell::FileOperation(FileOperationRecord& record) {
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
    const int result = SHFileOperationW(&op);
    record.fAnyOperationsAborted = op.fAnyOperationsAborted != FALSE;
    return result;
}

std::int32_t Win32Shell::Execute(std::uintptr_t hwnd, const std::string& verb,
                                 const std::string& file, const std::string& parameters,
                                 int show) {
    const HINSTANCE result =
        ShellExecuteW(reinterpret_cast<HWND>(hwnd), Widen(verb).c_str(), Widen(file).c_str(),
                      Widen(parameters).c_str(), nullptr, show);
    return std::int32_t(reinterpret_cast<std::intptr_t>(result));
}
