#pragma once
// The shell's file operation and its execute.
#include <cstdint>
#include <string>
#include <vector>

// The shell's values the updater uses, named once.
namespace Fo {  // operations
constexpr std::uint32_t Move = 1;
constexpr std::uint32_t Copy = 2;
}  // namespace Fo
namespace Fof {  // operation flags
constexpr std::uint16_t MultipleDestinations = 0x0001;  // the targets are a list, one for each source
constexpr std::uint16_t NoConfirmation = 0x0010;  // answers "Yes to all" to every question
constexpr std::uint16_t FilesOnly = 0x0080;       // wildcards match files, not folders
constexpr std::uint16_t NoConfirmMkDir = 0x0200;  // makes a missing target folder unasked
// The updater's own copies: every question answered "yes", files only. The
// shell still shows its progress (this is not its "silent" flag).
constexpr std::uint16_t NoQuestions = NoConfirmation | FilesOnly;
// A copy that may also make the target's folder.
constexpr std::uint16_t NoQuestionsMakingFolders = NoQuestions | NoConfirmMkDir;
}  // namespace Fof
// How a started program's window first shows: as it normally opens.
constexpr int kShowNormal = 1;
// Whether a result of Shell::Execute is a failure (the shell's rule: an
// error code is 32 or less; anything above stands for the started program).
constexpr bool ExecuteFailed(std::int32_t result) { return result <= 32; }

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
FileOperationRecord FileOperationFor(std::uintptr_t hwnd, std::uint32_t wFunc, const std::string& from,
                                     const std::string& to, std::uint16_t flags);
// A fresh record for many files at once, each to its own target: every
// path ended by a NUL, each list by a second one.
FileOperationRecord FileOperationForMany(std::uintptr_t hwnd, std::uint32_t wFunc, const std::vector<std::string>& from,
                                         const std::vector<std::string>& to, std::uint16_t flags);

class Shell {
public:
    virtual ~Shell() = default;
    // Runs the operation; returns the shell's result and writes the abort
    // flag back into the record.
    virtual int FileOperation(FileOperationRecord& record) = 0;
    // Opens `file` with the shell's `verb`, owned by `hwnd`, in the current
    // folder; see ExecuteFailed for the result.
    virtual std::int32_t Execute(std::uintptr_t hwnd, const std::string& verb,
                                 const std::string& file, const std::string& parameters,
                                 int show) = 0;
};
