#include "platform/win32/win32_platform.h"

// A read-only file refuses its delete with 5, as a running program does:
// the mark is lifted for the delete, and put back when the file stays. The
// mark belongs to the file, not to a name: another name of it (a link) is
// left without it.
unsigned long Win32Files::Delete(const std::string& path) {
    const Utf16 name = Widen(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    if (readOnly) SetFileAttributesW(name.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    if (DeleteFileW(name.c_str())) return 0;
    const DWORD code = GetLastError();
    if (readOnly) SetFileAttributesW(name.c_str(), attributes);
    return code;
}

bool Win32Files::Exists(const std::string& path) { return Win32Files::Size(path) >= 0; }

std::vector<std::string> Win32Files::List(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW data;
    const Utf16 pattern = Widen(folder + '*');
    const OwnedFind find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                          FindExSearchNameMatch, nullptr, 0));
    if (!find.valid()) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES) return names;
        throw FileError(code);
    }
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(Narrow(data.cFileName));
    } while (FindNextFileW(find.get(), &data));
    return names;
}

unsigned long Win32Files::Flush(const std::string& path) {
    const Utf16 name = Widen(path);
    // A copy keeps its source's read-only mark, which would refuse the
    // write access a flush needs: lifted for the flush, then put back.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    if (readOnly) SetFileAttributesW(name.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    DWORD code = 0;
    {
        const OwnedHandle file(CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid() || !FlushFileBuffers(file.get())) code = GetLastError();
    }
    if (readOnly) SetFileAttributesW(name.c_str(), attributes);
    return code;
}

unsigned long Win32Files::Rename(const std::string& from, const std::string& to) {
    return MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : GetLastError();
}

long long Win32Files::Size(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}
