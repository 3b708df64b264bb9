#include "platform/win32/win32_platform.h"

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
        BY_HANDLE_FILE_INFORMATION info;
        if (!opened.valid() || !GetFileInformationByHandle(opened.get(), &info)) return std::string();
        // The volume's serial and the file's index, in hexadecimal digits.
        const DWORD id[3] = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
        wchar_t* digit = out;
        for (const DWORD part : id)
            for (int shift = 28; shift >= 0; shift -= 4) {
                const wchar_t value = wchar_t(part >> shift & 15);
                *digit++ = wchar_t(value < 10 ? L'0' + value : L'A' - 10 + value);
            }
        if (name) {  // a missing file: its folder's key, "\" and its name
            CharUpperBuffW(full + name, DWORD(lstrlenW(full + name)));
            lstrcpyW(digit, full + name - 1);
        }
        return Narrow(out);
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

std::string Win32Guard::TrueName(const std::string& path) { return Resolve(path, false); }

std::string Win32Guard::FileKey(const std::string& path) { return Resolve(path, true); }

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
    wchar_t global[MAX_PATH];  // a mutex's name is no longer
    for (int i = 0; i < 7; ++i) global[i] = wchar_t("Global\\"[i]);
    const HANDLE mutex =
        MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, global + 7, MAX_PATH - 7)
            ? CreateMutexW(nullptr, FALSE, global)
            : nullptr;
    const DWORD code = GetLastError();
    if (!mutex) return code != ERROR_ACCESS_DENIED;
    lock_.Reset(mutex);  // closed with the guard, or at once when another holds the name
    if (code != ERROR_ALREADY_EXISTS) return true;
    lock_.Reset();
    return false;
}
