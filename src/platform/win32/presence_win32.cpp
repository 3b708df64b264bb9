// Whether anybody can see this process, and the Application event log.
#include "platform/win32/win32_platform.h"

static_assert(EventKind::Error == EVENTLOG_ERROR_TYPE && EventKind::Warning == EVENTLOG_WARNING_TYPE &&
              EventKind::Information == EVENTLOG_INFORMATION_TYPE);

namespace {
// RegisterEventSourceW's handle goes back through DeregisterEventSource.
void DeregisterSource(HANDLE source) { DeregisterEventSource(source); }
using OwnedEventSource = Owned<HANDLE, DeregisterSource>;
}  // namespace

// A station nobody can tell is shown counts as not shown: nobody answers there.
bool Win32Presence::StationVisible() {
    USEROBJECTFLAGS flags{};
    DWORD size = 0;
    return GetUserObjectInformationW(GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof flags, &size) &&
           (flags.dwFlags & WSF_VISIBLE) != 0;
}

bool Win32Presence::InSessionZero() {
    DWORD session = 0;
    return ProcessIdToSessionId(GetCurrentProcessId(), &session) && session == 0;
}

bool Win32Presence::RunsAsSystem() {
    OwnedHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out())) return false;
    // TOKEN_USER and the SID it points to, in one buffer.
    alignas(8) unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    if (!GetTokenInformation(token.get(), TokenUser, buffer, sizeof buffer, &size)) return false;
    return IsWellKnownSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, WinLocalSystemSid) != FALSE;
}

bool Win32EventLog::Write(const std::string& source, unsigned short kind, unsigned long id, const std::string& strings) {
    const OwnedEventSource log(RegisterEventSourceW(nullptr, Widen(source).c_str()));
    if (!log.valid()) return false;
    const Utf16 texts(strings);  // its NULs kept: one string ends at each
    std::vector<const wchar_t*> pointers;
    for (const wchar_t* at = texts.c_str(); at < texts.c_str() + texts.size(); at += lstrlenW(at) + 1)
        pointers.push_back(at);
    return ReportEventW(log.get(), kind, 0, id, nullptr, WORD(pointers.size()), 0, pointers.data(), nullptr) != FALSE;
}
