#pragma once
// The shell's file operation and its execute.
#include <cstdint>
#include <string>

namespace Fo {
constexpr std::uint32_t Move = 1;  // FO_MOVE
constexpr std::uint32_t Copy = 2;  // FO_COPY
}  // namespace Fo

// The file-operation record as Form1 fills it. Path lists are UTF-8 and end
// in two NULs; the platform converts them for the shell. The name mappings
// and the progress title are always null and so have no field here.
struct FileOperationRecord {
    std::uintptr_t hwnd = 0;
    std::uint32_t wFunc = 0;
    std::string pFrom;
    std::string pTo;
    std::uint16_t fFlags = 0;
    bool fAnyOperationsAborted = false;  // in: false; out: as the shell left it
};

// A fresh record for one file: both paths as given, each path list ended by
// two NULs, the abort flag clear.
inline FileOperationRecord FileOperationFor(std::uintptr_t hwnd, std::uint32_t wFunc,
                                            const std::string& from, const std::string& to,
                                            std::uint16_t flags) {
    const std::string endOfList(2, '\0');
    FileOperationRecord record;
    record.hwnd = hwnd;
    record.wFunc = wFunc;
    record.pFrom = from + endOfList;
    record.pTo = to + endOfList;
    record.fFlags = flags;
    return record;
}

class Shell {
public:
    virtual ~Shell() = default;
    // Runs the operation; returns the shell's result and writes the abort
    // flag back into the record.
    virtual int FileOperation(FileOperationRecord& record) = 0;
    // ShellExecute(hwnd, verb, file, parameters, no directory, show).
    virtual std::int32_t Execute(std::uintptr_t hwnd, const std::string& verb,
                                 const std::string& file, const std::string& parameters,
                                 int show) = 0;
};
