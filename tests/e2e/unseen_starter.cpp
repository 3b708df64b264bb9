// Starts a program as a deployment tool's service does: on a desktop of a
// window station of its own, which no screen shows ("unseen"), or on this
// desktop ("seen"), and waits for it. Run from a Linux shell, so that the
// program's Wine debug output (its event-log entries) goes where that shell
// sends it.
//
//   unseen_starter.exe unseen|seen REPORT EXE ARGUMENTS
//
// ARGUMENTS is the rest of the line, verbatim but for the quotation marks
// around it that Wine adds to an argument with a blank. REPORT gets the program's
// process id on its first line as soon as it runs, and at its end a line
// "ventanas visibles N": how many visible windows of the program the
// starter saw on the program's desktop, looking every 10 ms, and
// "ventanas N": how many of its windows, shown or not, it found there (so
// that a 0 above is not a desktop it could not look into). The exit code
// is the program's, or 200 and more when it could not be started.
#include <cstdio>
#include <string>

#include "platform/win32/owned.h"

namespace {
void CloseStation(HWINSTA station) { CloseWindowStation(station); }
void CloseDesk(HDESK desktop) { CloseDesktop(desktop); }
using OwnedStation = Owned<HWINSTA, CloseStation>;
using OwnedDesktop = Owned<HDESK, CloseDesk>;

// The line's fields after the starter's own path: the first three, and the
// rest verbatim.
std::wstring NextField(const wchar_t*& at) {
    while (*at == L' ') ++at;
    std::wstring field;
    if (*at == L'"') {
        for (++at; *at && *at != L'"'; ++at) field += *at;
        if (*at) ++at;
        return field;
    }
    for (; *at && *at != L' '; ++at) field += *at;
    return field;
}

struct Seen {
    DWORD pid;
    int windows, visible;
};
BOOL CALLBACK CountVisible(HWND window, LPARAM param) {
    Seen& seen = *reinterpret_cast<Seen*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != seen.pid) return TRUE;
    ++seen.windows;
    if (IsWindowVisible(window)) ++seen.visible;
    return TRUE;
}

void Write(const std::wstring& path, const std::string& text) {
    const OwnedHandle f(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (f.valid()) WriteFile(f.get(), text.data(), DWORD(text.size()), &written, nullptr);
}
}  // namespace

int wmain() {
    const wchar_t* at = GetCommandLineW();
    NextField(at);  // the starter itself
    const std::wstring mode = NextField(at), report = NextField(at), exe = NextField(at);
    while (*at == L' ') ++at;
    std::wstring arguments = at;
    if (arguments.size() > 1 && arguments.front() == L'"' && arguments.back() == L'"')
        arguments = arguments.substr(1, arguments.size() - 2);
    std::wstring line = L"\"" + exe + L"\" " + arguments;

    STARTUPINFOW si{};
    si.cb = sizeof si;
    OwnedStation station;
    OwnedDesktop desktop;
    std::wstring desktopName;
    HDESK shown = GetThreadDesktop(GetCurrentThreadId());
    if (mode == L"unseen") {
        // A window station made here is not visible; a desktop is made in it
        // while this process's station is switched to it.
        const std::wstring name = L"actualizador-sin-pantalla-" + std::to_wstring(GetCurrentProcessId());
        station.Reset(CreateWindowStationW(name.c_str(), 0, WINSTA_ALL_ACCESS, nullptr));
        if (!station.valid()) return 201;
        const HWINSTA own = GetProcessWindowStation();
        if (!SetProcessWindowStation(station.get())) return 202;
        desktop.Reset(CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr));
        SetProcessWindowStation(own);
        if (!desktop.valid()) return 203;
        desktopName = name + L"\\Default";
        si.lpDesktop = &desktopName[0];
        shown = desktop.get();
    }
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 204;
    const OwnedHandle process(pi.hProcess), thread(pi.hThread);
    Write(report, std::to_string(pi.dwProcessId) + "\n");
    Seen seen{pi.dwProcessId, 0, 0};
    while (WaitForSingleObject(process.get(), 10) == WAIT_TIMEOUT) {
        Seen now{pi.dwProcessId, 0, 0};
        EnumDesktopWindows(shown, CountVisible, reinterpret_cast<LPARAM>(&now));
        if (now.windows > seen.windows) seen.windows = now.windows;
        if (now.visible > seen.visible) seen.visible = now.visible;
    }
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    Write(report, "ventanas visibles " + std::to_string(seen.visible) + "\nventanas " + std::to_string(seen.windows) + "\n");
    return int(code);
}
