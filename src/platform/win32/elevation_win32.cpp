#include "platform/win32/win32_platform.h"

#include <shellapi.h>
#include <tlhelp32.h>

static_assert(kElevationDeclined == ERROR_CANCELLED);

namespace {
constexpr DWORD kLongest = 32768;  // the longest path Windows knows, with its NUL
}  // namespace

// The token's own answer; a system that cannot give one (no such query)
// counts as not elevated.
bool Win32Elevation::IsElevated() {
    OwnedHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out())) return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    return GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) &&
           elevation.TokenIsElevated != 0;
}

unsigned long Win32Elevation::ProcessId() { return GetCurrentProcessId(); }

// This process's entry in a snapshot of the running processes.
unsigned long Win32Elevation::ParentProcessId() {
    const OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.valid()) return 0;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry))
        if (entry.th32ProcessID == self) return entry.th32ParentProcessID;
    return 0;
}

namespace {
// The identity of a program file, opened by its path; "" when it cannot be.
std::string KeyOfFile(const wchar_t* path) {
    const OwnedHandle file(CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return file.valid() ? FileKeyOf(file.get()) : std::string();
}
}  // namespace

// The parent's image, as the system names it, against this program's own
// file, compared by identity: the same file under any spelling.
bool Win32Elevation::ParentIsThisProgram() {
    const unsigned long parent = ParentProcessId();
    if (parent == 0) return false;
    const OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, parent));
    if (!process.valid()) return false;
    std::vector<wchar_t> image(kLongest, L'\0'), self(kLongest, L'\0');
    DWORD size = kLongest;
    if (!QueryFullProcessImageNameW(process.get(), 0, image.data(), &size)) return false;
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), kLongest);
    if (length == 0 || length >= kLongest) return false;
    const std::string parentKey = KeyOfFile(image.data());
    return !parentKey.empty() && parentKey == KeyOfFile(self.data());
}

// The verb "runas" asks for the rights (the consent prompt, or nothing for
// an administrator who needs none); the shell shows no error box of its own.
unsigned long Win32Elevation::StartElevated(std::uintptr_t hwnd, const std::string& arguments) {
    static const auto execute = Shell32().Entry<decltype(&ShellExecuteExW)>("ShellExecuteExW");
    std::vector<wchar_t> self(kLongest, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), kLongest);
    if (length == 0 || length >= kLongest) return GetLastError() ? GetLastError() : ERROR_BAD_PATHNAME;
    const Utf16 parameters = Widen(arguments);  // taken verbatim by the copy: no quoting
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.hwnd = reinterpret_cast<HWND>(hwnd);
    info.lpVerb = L"runas";
    info.lpFile = self.data();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!execute(&info)) {
        const DWORD code = GetLastError();
        return code ? code : ERROR_GEN_FAILURE;  // never 0: that would read as started
    }
    copy_.Reset(info.hProcess);
    return copy_.valid() ? 0 : ERROR_INVALID_HANDLE;
}

// Any message in the queue wakes the wait, so that the caller handles it.
// A wait that fails cannot be tried again: the copy counts as ended, with
// whatever status the system gives for it.
bool Win32Elevation::ElevatedCopyEnded(long& exitCode) {
    const HANDLE copy = copy_.get();
    if (MsgWaitForMultipleObjectsEx(1, &copy, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE) ==
        WAIT_OBJECT_0 + 1)
        return false;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(copy, &code);
    exitCode = long(code);
    copy_.Reset();
    return true;
}
