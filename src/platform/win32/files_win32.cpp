#include "platform/win32/win32_platform.h"

#include <cstdlib>
#include <cstring>

namespace {

// Opens a file to read it, letting others only read it too: nobody writes
// it while it is open, and a file someone is writing is not opened (32).
// `code` is 0 or the system's error code; the caller owns the handle.
HANDLE OpenToRead(const std::string& path, DWORD flags, unsigned long& code) {
    const Utf16 name = Widen(path);
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, flags, nullptr);
    code = IsHandle(file) ? 0 : GetLastError();
    return file;
}

// Renames `from` to `to`, written through to the disk, or gives `from` the
// second name `to`; neither ever replaces a file named `to`. 0 or the
// system's error code.
unsigned long OnTwoNames(const std::string& from, const std::string& to, bool link) {
    const Utf16 a = Widen(from), b = Widen(to);
    const BOOL done = link ? CreateHardLinkW(b.c_str(), a.c_str(), nullptr)
                           : MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_WRITE_THROUGH);
    return done ? 0 : GetLastError();
}

void FreeMemory(char* memory) { std::free(memory); }
using OwnedMemory = Owned<char*, FreeMemory>;

}  // namespace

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
    return OnTwoNames(from, to, false);
}

long long Win32Files::Size(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Shared for reading as Win32Signatures::Verify holds a file: each allows the
// other, and the shell's copy, which only reads its source.
unsigned long Win32Files::Hold(const std::string& path) {
    unsigned long code;
    held_.Reset(OpenToRead(path, FILE_ATTRIBUTE_NORMAL, code));  // the file held before goes
    return code;
}

void Win32Files::Release() noexcept { held_.Reset(); }

Win32Files::~Win32Files() = default;

// A read from a file gives all the bytes asked for, but at its end. Nobody
// writes either file while it is open: both end in the same block, or
// their sizes differ.
bool Win32Files::SameBytes(const std::string& a, const std::string& b) {
    constexpr DWORD kBlock = 512 * 1024;  // of each file, read at a time
    unsigned long code;
    const OwnedHandle first(OpenToRead(a, FILE_FLAG_SEQUENTIAL_SCAN, code));
    const OwnedHandle second(OpenToRead(b, FILE_FLAG_SEQUENTIAL_SCAN, code));
    const OwnedMemory buffer(static_cast<char*>(std::malloc(2 * kBlock)));  // a block of each
    char* const one = buffer.get();
    DWORD got, otherGot;
    do {
        if (!one || !ReadFile(first.get(), one, kBlock, &got, nullptr) ||
            !ReadFile(second.get(), one + kBlock, kBlock, &otherGot, nullptr) || got != otherGot ||
            std::memcmp(one, one + kBlock, got) != 0)
            return false;  // also when a file was not opened
    } while (got == kBlock);
    return true;
}

std::string Win32Files::Head(const std::string& path, std::size_t bytes) {
    std::string head(bytes, '\0');
    unsigned long code;
    const OwnedHandle file(OpenToRead(path, FILE_ATTRIBUTE_NORMAL, code));
    DWORD got = 0;
    // Nothing when the file was not opened, or not read.
    head.resize(ReadFile(file.get(), &head[0], DWORD(bytes), &got, nullptr) ? got : 0);
    return head;
}

unsigned long Win32Files::Link(const std::string& existing, const std::string& newName) {
    return OnTwoNames(existing, newName, true);
}
