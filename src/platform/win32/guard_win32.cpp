#include "platform/win32/win32_platform.h"

#include <sddl.h>

PathKind Win32Guard::Kind(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? PathKind::Folder : PathKind::File;
}

namespace {
constexpr DWORD kLongest = 32768;  // the longest path Windows knows, with its NUL

// The path past "\\.\" or "\\?\", where a drive's path ("C:\...") or a
// share's ("\\server\...", its "\" written over "UNC") begins; the path
// itself when it does not begin so; nullptr when what follows is a device's.
wchar_t* Plain(wchar_t* p) {
    if (p[0] != L'\\' || p[1] != L'\\' || (p[2] != L'.' && p[2] != L'?') || p[3] != L'\\') return p;
    if ((p[4] | 0x20) == L'u' && (p[5] | 0x20) == L'n' && (p[6] | 0x20) == L'c' && p[7] == L'\\') {
        p[6] = L'\\';
        return p + 6;
    }
    return p[4] && p[5] == L':' && p[6] == L'\\' ? p + 4 : nullptr;
}

HANDLE OpenForAttributes(const wchar_t* path) {
    return CreateFileW(path, FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// TrueName and FileKey, in one place: both make the path absolute (a
// drive's or a share's path past "\\.\" or "\\?\" written plainly, then the
// current folders, "." and "..", trailing dots and blanks resolved as
// Windows resolves them for any file call), then open the file for its
// attributes only (so also one a running program holds; links followed),
// else its folder. A device's path is never opened.
std::string Resolve(const std::string& path, bool key) {
    std::vector<wchar_t> buffer;
    buffer.assign(2 * kLongest, L'\0');
    wchar_t* const full = buffer.data();
    wchar_t* const out = full + kLongest;  // what is given back, wide
    Utf16 wide = Widen(path);
    wchar_t* const plain = Plain(wide.data());
    const DWORD length = GetFullPathNameW(plain ? plain : wide.data(), kLongest, full, nullptr);
    if (length == 0 || length >= kLongest) return key ? std::string() : path;
    OwnedHandle opened;
    DWORD name = length;  // where the file's name begins, when only its folder opened
    while (name > 0 && full[name - 1] != L'\\') --name;
    if (Plain(full) == full) {  // not a device's
        opened.Reset(OpenForAttributes(full));
        if (!opened.valid() && name > 0 && name < length) {
            const wchar_t kept = full[name];
            full[name] = L'\0';  // the folder with its "\": "C:\" stays the root
            opened.Reset(OpenForAttributes(full));
            full[name] = kept;
        } else {
            name = 0;
        }
    }
    if (key) {
        std::string id = opened.valid() ? FileKeyOf(opened.get()) : std::string();
        if (id.empty() || !name) return id;
        // A missing file: its folder's key, "\" and its name.
        CharUpperBuffW(full + name, DWORD(lstrlenW(full + name)));
        return id + Narrow(full + name - 1);
    }
    // Where the handle leads on its volume, by a drive letter ("\\?\C:\...")
    // or a share ("\\?\UNC\server\share\..."), long names as stored.
    const DWORD n = opened.valid() ? GetFinalPathNameByHandleW(opened.get(), out, kLongest, 0) : 0;
    wchar_t* const trueName = n && n < kLongest ? Plain(out) : nullptr;
    if (!trueName || trueName == out) return Narrow(full);
    if (name) {
        if (out[n - 1] == L'\\') ++name;  // a root's "\" is there already
        lstrcpyW(out + n, full + name - 1);
    }
    return Narrow(trueName);
}
}  // namespace

std::string FileKeyOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) return std::string();
    // The volume's serial and the file's index, in hexadecimal digits.
    char digits[24];
    char* digit = digits;
    const DWORD id[3] = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    for (const DWORD part : id)
        for (int shift = 28; shift >= 0; shift -= 4) {
            const char value = char(part >> shift & 15);
            *digit++ = char(value < 10 ? '0' + value : 'A' - 10 + value);
        }
    return std::string(digits, sizeof digits);
}

std::string Win32Guard::TrueName(const std::string& path) { return Resolve(path, false); }

std::string Win32Guard::FileKey(const std::string& path) { return Resolve(path, true); }

unsigned long Win32Guard::TryCreate(const std::string& path) {
    const OwnedHandle file(CreateFileW(Widen(path).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    return file.valid() ? 0 : GetLastError();
}

namespace {
void FreeLocal(PSECURITY_DESCRIPTOR memory) { LocalFree(memory); }
using OwnedDescriptor = Owned<PSECURITY_DESCRIPTOR, FreeLocal>;

// The machine-wide name of a lock, so that updaters in every session (the
// users of one terminal server) meet it.
Utf16 GlobalName(const std::string& name) { return Widen("Global\\" + name); }

// Opens the named lock, making it when nobody has: a mutex that every user
// may wait for and let go of (so that updaters of other users meet it), and
// that only the system and administrators may change. Null when the name
// cannot be had as a lock: taken by another kind of object (ERROR_INVALID_HANDLE),
// or by a mutex that refuses this user.
HANDLE OpenLock(const std::string& name) {
    const Utf16 global = GlobalName(name);
    OwnedDescriptor descriptor;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"D:(A;;0x1F0001;;;SY)(A;;0x1F0001;;;BA)(A;;0x100001;;;WD)", SDDL_REVISION_1, descriptor.out(), nullptr))
        attributes.lpSecurityDescriptor = descriptor.get();
    const HANDLE made = CreateMutexW(&attributes, FALSE, global.c_str());
    if (made || GetLastError() != ERROR_ACCESS_DENIED) return made;
    // Another user's lock: this user may wait for it and let it go, no more.
    return OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, global.c_str());
}
}  // namespace

bool Win32Guard::Holds(const std::string& name) const {
    for (const Lock& lock : locks_)
        if (lock.name == name) return true;
    return false;
}

// Held by whoever owns the mutex: a process that merely has the name open
// holds nothing, and a lock whose owner ended, however, is free again.
bool Win32Guard::TakeLock(const std::string& name) {
    if (Holds(name)) return true;
    OwnedHandle mutex(OpenLock(name));
    if (!mutex.valid()) return false;  // what cannot be proven free counts as held
    const DWORD result = WaitForSingleObject(mutex.get(), 0);
    if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) return false;
    locks_.push_back({name, std::move(mutex)});
    return true;
}

void Win32Guard::LetGoOfLock(const std::string& name) noexcept {
    for (auto it = locks_.begin(); it != locks_.end(); ++it)
        if (it->name == name) {
            ReleaseMutex(it->mutex.get());
            locks_.erase(it);
            return;
        }
}

bool Win32Guard::WaitForLock(const std::string& name) {
    constexpr DWORD kTenth = 100;
    if (Holds(name)) return true;
    OwnedHandle mutex(OpenLock(name));
    const HANDLE handle = mutex.get();
    const DWORD result = MsgWaitForMultipleObjectsEx(mutex.valid() ? 1 : 0, mutex.valid() ? &handle : nullptr,
                                                     kTenth, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (!mutex.valid() || (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED_0)) return false;
    locks_.push_back({name, std::move(mutex)});
    return true;
}
