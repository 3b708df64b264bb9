#include "platform/shell.h"

namespace {
// The paths, each ended by a NUL, and the list by a second one.
std::string PathList(const std::string* paths, std::size_t count) {
    std::string list;
    for (std::size_t i = 0; i < count; ++i) list.append(paths[i]).append(1, '\0');
    return list.append(1, '\0');
}
}  // namespace

FileOperationRecord FileOperationFor(std::uintptr_t hwnd, std::uint32_t wFunc, const std::string& from,
                                     const std::string& to, std::uint16_t flags) {
    FileOperationRecord record;
    record.hwnd = hwnd;
    record.wFunc = wFunc;
    record.pFrom = PathList(&from, 1);
    record.pTo = PathList(&to, 1);
    record.fFlags = flags;
    return record;
}

FileOperationRecord FileOperationForMany(std::uintptr_t hwnd, std::uint32_t wFunc, const std::vector<std::string>& from,
                                         const std::vector<std::string>& to, std::uint16_t flags) {
    FileOperationRecord record = FileOperationFor(hwnd, wFunc, std::string(), std::string(), flags | Fof::MultipleDestinations);
    record.pFrom = PathList(from.data(), from.size());
    record.pTo = PathList(to.data(), to.size());
    return record;
}
