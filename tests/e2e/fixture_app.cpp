// A stand-in for the user's program. Started, it appends its version and the
// parameters it got to the file named by FIXTURE_LOG (when set), one line,
// and the id of the process that started it to the file named by
// FIXTURE_STARTER_LOG (when set), one line. With FIXTURE_CALLS_UPDATER set
// (a command line), it is a program that starts its own update and quits:
// it starts that command, and exits 700 ms later; FIXTURE_TIMES (when set)
// gets "salida <ms>" as it exits, and every start "inicio v<N> <ms>" (ms
// of the system's clock).
#include <cstdio>

#include "platform/win32/owned.h"

#include <tlhelp32.h>

#ifndef FIXTURE_VERSION
#define FIXTURE_VERSION 0
#endif

namespace {
// One writer at a time: under Wine two programs that append at once
// through FILE_APPEND_DATA may both write at the same end, one line over
// the other. The log is opened for writing by nobody else (a program that
// finds it open tries again, for ten seconds at most), and written at its end.
bool Append(const wchar_t* variable, const char* line, int length) {
    wchar_t log[MAX_PATH];
    if (GetEnvironmentVariableW(variable, log, MAX_PATH) == 0) return true;
    for (int attempt = 0; attempt < 10000; ++attempt) {
        const OwnedHandle f(CreateFileW(log, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!f.valid()) {
            if (GetLastError() != ERROR_SHARING_VIOLATION) return false;
            Sleep(1);
            continue;
        }
        LARGE_INTEGER end{};
        DWORD written;
        return SetFilePointerEx(f.get(), end, nullptr, FILE_END) &&
               WriteFile(f.get(), line, DWORD(length), &written, nullptr) && written == DWORD(length);
    }
    return false;
}

DWORD Starter() {
    const OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    if (!snapshot.valid() || !Process32FirstW(snapshot.get(), &entry)) return 0;
    do {
        if (entry.th32ProcessID == GetCurrentProcessId()) return entry.th32ParentProcessID;
    } while (Process32NextW(snapshot.get(), &entry));
    return 0;
}
}  // namespace

// Milliseconds of the system's clock.
unsigned long long NowMs() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return ((static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime) / 10000;
}

bool Time(const char* what) {
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%s %llu\n", what, NowMs());
    return Append(L"FIXTURE_TIMES", line, n);
}

// Starts the update named by FIXTURE_CALLS_UPDATER, which its children do
// not inherit, and quits 700 ms later.
int CallUpdaterAndQuit() {
    wchar_t command[4096];
    if (GetEnvironmentVariableW(L"FIXTURE_CALLS_UPDATER", command, 4096) == 0) return -1;
    SetEnvironmentVariableW(L"FIXTURE_CALLS_UPDATER", nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 101;
    const OwnedHandle process(pi.hProcess), thread(pi.hThread);
    Sleep(700);
    return Time("salida") ? FIXTURE_VERSION : 100;
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR args, int) {
    if (const int code = CallUpdaterAndQuit(); code >= 0) return code;
    char tag[16];
    std::snprintf(tag, sizeof tag, "inicio v%d", FIXTURE_VERSION);
    if (!Time(tag)) return 100;
    char line[4096];
    int n = std::snprintf(line, sizeof line, "v%d|", FIXTURE_VERSION);
    n += WideCharToMultiByte(CP_UTF8, 0, args, -1, line + n, int(sizeof line) - n - 2, nullptr,
                             nullptr) - 1;
    line[n++] = '\n';
    if (!Append(L"FIXTURE_LOG", line, n)) return 100;
    n = std::snprintf(line, sizeof line, "%lu\n", static_cast<unsigned long>(Starter()));
    if (!Append(L"FIXTURE_STARTER_LOG", line, n)) return 100;
    return FIXTURE_VERSION;
}
