#include "platform/win32/win32_platform.h"

#include <vector>

PathKind Win32Guard::Kind(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? PathKind::Folder : PathKind::File;
}

namespace {
// Calls a Win32 function that fills a buffer and returns the length it
// needs when the buffer is too small; "" when it fails.
template <class F>
std::vector<wchar_t> Filled(F&& fill) {
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (int tries = 0; tries < 3; ++tries) {
        const DWORD n = fill(buffer.data(), DWORD(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) {
            buffer.resize(n + 1);
            return buffer;
        }
        buffer.assign(std::size_t(n) + 1, L'\0');
    }
    return {};
}

// Short 8.3 names written long: the whole path when it exists, else its
// folder with the name as given.
std::string LongForm(const std::vector<wchar_t>& full) {
    std::vector<wchar_t> whole = Filled([&](wchar_t* b, DWORD n) { return GetLongPathNameW(full.data(), b, n); });
    if (!whole.empty()) return Narrow(whole.data());
    std::size_t slash = 0;
    bool found = false;
    for (std::size_t i = 0; full[i] != L'\0'; ++i)
        if (full[i] == L'\\') slash = i, found = true;
    if (!found) return Narrow(full.data());
    std::vector<wchar_t> folder(full.begin(), full.begin() + std::ptrdiff_t(slash) + 1);
    folder.push_back(L'\0');
    std::vector<wchar_t> longFolder =
        Filled([&](wchar_t* b, DWORD n) { return GetLongPathNameW(folder.data(), b, n); });
    if (longFolder.empty()) return Narrow(full.data());
    std::string out = Narrow(longFolder.data());
    if (out.empty() || out.back() != '\\') out += '\\';
    return out + Narrow(full.data() + slash + 1);
}
}  // namespace

std::string Win32Guard::FullPath(const std::string& path) {
    if (path.empty()) return "";
    const Utf16 wide = Widen(path);
    std::vector<wchar_t> full =
        Filled([&](wchar_t* b, DWORD n) { return GetFullPathNameW(wide.c_str(), n, b, nullptr); });
    if (full.empty()) return "";
    return LongForm(full);
}

std::string Win32Guard::FileId(const std::string& path) {
    // No access asked, only attributes: opens also a file a running program holds.
    OwnedHandle file(CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!file || !GetFileInformationByHandle(file.get(), &info)) return "";
    std::string id;
    for (const DWORD part : {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow}) {
        for (int shift = 28; shift >= 0; shift -= 4) id += "0123456789ABCDEF"[(part >> shift) & 0xF];
        id += ':';
    }
    return id;
}

unsigned long Win32Guard::TryCreate(const std::string& path) {
    OwnedHandle file(CreateFileW(Widen(path).c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                 nullptr));
    return file ? 0 : GetLastError();
}

// A named mutex, in the machine-wide namespace so that updaters of two
// sessions see each other; the session's own where that cannot be made.
// Another user's mutex of that name refuses access: it is held all the same.
bool Win32Guard::HoldLock(const std::string& name) {
    for (const char* space : {"Global\\", "Local\\"}) {
        OwnedHandle mutex(CreateMutexW(nullptr, FALSE, Widen(space + name).c_str()));
        const DWORD code = GetLastError();
        if (mutex && code == ERROR_ALREADY_EXISTS) return false;
        if (mutex) {
            lock_ = std::move(mutex);
            return true;
        }
        if (code == ERROR_ACCESS_DENIED) return false;
    }
    return true;  // no lock can be made at all: the update is not kept from running
}
