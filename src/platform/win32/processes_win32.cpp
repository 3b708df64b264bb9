// The program that started this updater, waited for by its process; who
// holds a file, from Windows' Restart Manager, loaded on first use.
#include "platform/win32/win32_platform.h"

#include <cstdlib>

#include <restartmanager.h>
#include <tlhelp32.h>

namespace {
constexpr DWORD kLongest = 32768;  // the longest path Windows knows, with its NUL

void FreeMemory(char* memory) { std::free(memory); }
using OwnedMemory = Owned<char*, FreeMemory>;

// The id of the process that started this one, from a snapshot of the
// running processes; 0 when it cannot be read.
DWORD ParentId() {
    const OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.valid()) return 0;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
        if (entry.th32ProcessID == self) return entry.th32ParentProcessID;
    return 0;
}

// When a process started, in 100 ns units since 1601; 0 when not told.
unsigned long long StartOf(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// The identity of the file a process runs; "" when it cannot be read.
std::string ImageKeyOf(HANDLE process) {
    std::vector<wchar_t> image(kLongest, L'\0');
    DWORD size = kLongest;
    if (!QueryFullProcessImageNameW(process, 0, image.data(), &size)) return std::string();
    const OwnedHandle file(CreateFileW(image.data(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return file.valid() ? FileKeyOf(file.get()) : std::string();
}

// Windows' Restart Manager, whose session is ended with its owner.
struct RestartManager {
    decltype(&RmStartSession) start;
    decltype(&RmRegisterResources) add;
    decltype(&RmGetList) list;
    decltype(&RmEndSession) end;
};

const RestartManager& Rm() {
    static const SystemLibrary library("rstrtmgr.dll");
    static const RestartManager rm{library.Entry<decltype(&RmStartSession)>("RmStartSession"),
                                   library.Entry<decltype(&RmRegisterResources)>("RmRegisterResources"),
                                   library.Entry<decltype(&RmGetList)>("RmGetList"),
                                   library.Entry<decltype(&RmEndSession)>("RmEndSession")};
    return rm;
}

class RmSession {
public:
    RmSession() {
        WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
        started_ = Rm().start(&handle_, 0, key) == ERROR_SUCCESS;
    }
    [[gnu::always_inline]] ~RmSession() {
        if (started_) Rm().end(handle_);
    }
    RmSession(const RmSession&) = delete;
    RmSession& operator=(const RmSession&) = delete;
    bool started() const { return started_; }
    DWORD handle() const { return handle_; }

private:
    DWORD handle_ = 0;
    bool started_ = false;
};
}  // namespace

Win32Processes::~Win32Processes() = default;

// The parent is opened first and its start compared with this process's:
// a parent that ended and whose id went to a later process is no caller.
bool Win32Processes::FindCaller(const std::string& programKey) {
    caller_.Reset();
    const DWORD parent = ParentId();
    if (parent == 0 || programKey.empty()) return false;
    OwnedHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, parent));
    if (!process.valid()) return false;
    const unsigned long long parentStart = StartOf(process.get()), ownStart = StartOf(GetCurrentProcess());
    if (parentStart == 0 || ownStart == 0 || parentStart > ownStart) return false;
    if (WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT) return false;  // ended already
    if (ImageKeyOf(process.get()) != programKey) return false;
    caller_ = std::move(process);
    return true;
}

// Any message in the queue wakes the wait, so that the caller handles it.
bool Win32Processes::WaitForCaller() {
    constexpr DWORD kTenth = 100;
    if (!caller_.valid()) return true;
    const HANDLE caller = caller_.get();
    if (MsgWaitForMultipleObjectsEx(1, &caller, kTenth, QS_ALLINPUT, MWMO_INPUTAVAILABLE) != WAIT_OBJECT_0)
        return false;
    caller_.Reset();
    return true;
}

// The list is read into a buffer that holds a few processes: when more
// hold the file, the count tells how many, and the first is read again.
FileHolders Win32Processes::HoldersOf(const std::string& path) {
    constexpr UINT kRoom = 4;
    FileHolders holders;
    const RmSession session;
    if (!session.started()) return holders;
    const Utf16 name = Widen(path);
    LPCWSTR names[] = {name.c_str()};
    if (Rm().add(session.handle(), 1, names, 0, nullptr, 0, nullptr) != ERROR_SUCCESS) return holders;
    const OwnedMemory memory(static_cast<char*>(std::calloc(kRoom, sizeof(RM_PROCESS_INFO))));
    auto* found = reinterpret_cast<RM_PROCESS_INFO*>(memory.get());
    UINT needed = 0, count = kRoom;
    DWORD reasons = 0;
    if (!found) return holders;
    const DWORD code = Rm().list(session.handle(), &needed, &count, found, &reasons);
    if (code == ERROR_MORE_DATA) {
        holders.count = int(needed);  // named by count alone
        return holders;
    }
    if (code != ERROR_SUCCESS || count == 0) return holders;
    DWORD ownSession = 0;
    holders.count = int(count);
    holders.firstName = Narrow(found[0].strAppName);
    holders.firstInOtherSession = ProcessIdToSessionId(GetCurrentProcessId(), &ownSession) && found[0].TSSessionId != ownSession;
    return holders;
}
