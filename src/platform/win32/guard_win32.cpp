#include "platform/win32/win32_platform.h"

PathKind Win32Guard::Kind(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? PathKind::Folder : PathKind::File;
}

namespace {
constexpr DWORD kLongest = 32768;  // the longest path Windows knows, with its NUL
}  // namespace

// GetFullPathNameW resolves the current folders, "." and ".."; GetLongPathNameW
// writes 8.3 names long, for the whole path when it exists, else for its folder.
std::string Win32Guard::FullPath(const std::string& path) {
    if (path.empty()) return path;
    std::vector<wchar_t> full, longer;
    full.assign(kLongest, L'\0');
    longer.assign(kLongest, L'\0');
    wchar_t* const fullBuffer = full.data();
    wchar_t* const longBuffer = longer.data();
    const DWORD n = GetFullPathNameW(Widen(path).c_str(), kLongest, fullBuffer, nullptr);
    if (n == 0 || n >= kLongest) return path;
    // A path this long is refused as too long whatever its 8.3 names; and
    // Wine's GetLongPathNameW faults on a name longer than MAX_PATH.
    if (n >= MAX_PATH) return Narrow(fullBuffer);
    const DWORD whole = GetLongPathNameW(fullBuffer, longBuffer, kLongest);
    if (whole > 0 && whole < kLongest) return Narrow(longBuffer);
    DWORD slash = n;
    while (slash > 0 && fullBuffer[slash - 1] != L'\\') --slash;
    if (slash == 0) return Narrow(fullBuffer);
    const wchar_t kept = fullBuffer[slash];
    fullBuffer[slash] = L'\0';
    const DWORD folder = GetLongPathNameW(fullBuffer, longBuffer, kLongest);
    fullBuffer[slash] = kept;
    if (folder == 0 || folder + (n - slash) >= kLongest) return Narrow(fullBuffer);
    lstrcpyW(longBuffer + folder, fullBuffer + slash);  // the folder's "\" is kept by both
    return Narrow(longBuffer);
}

std::string Win32Guard::FileId(const std::string& path) {
    // No access asked, only attributes: opens also a file a running program holds.
    const OwnedHandle file(CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!file.valid() || !GetFileInformationByHandle(file.get(), &info)) return "";
    // Twelve bytes, compared whole: the volume's serial and the file's index.
    const DWORD id[3] = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return std::string(reinterpret_cast<const char*>(id), sizeof id);
}

unsigned long Win32Guard::TryCreate(const std::string& path) {
    const OwnedHandle file(CreateFileW(Widen(path).c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                       CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                       nullptr));
    return file.valid() ? 0 : GetLastError();
}

// A named mutex in the machine-wide namespace, so that updaters in two
// sessions see each other. Another user's mutex of that name refuses
// access: it is held all the same. When no mutex can be made at all, the
// update is not kept from running.
bool Win32Guard::HoldLock(const std::string& name) {
    std::string global = "Global\\";
    global += name;
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, Widen(global).c_str());
    const DWORD code = GetLastError();
    if (!mutex) return code != ERROR_ACCESS_DENIED;
    lock_.Reset(mutex);  // closed with the guard, or at once when another holds the name
    if (code != ERROR_ALREADY_EXISTS) return true;
    lock_.Reset();
    return false;
}
