// A stand-in for the user's program. Started, it appends its version and the
// parameters it got to the file named by FIXTURE_LOG (when set), one line.
#include <cstdio>

#include "platform/win32/owned.h"

#ifndef FIXTURE_VERSION
#define FIXTURE_VERSION 0
#endif

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR args, int) {
    wchar_t log[MAX_PATH];
    if (GetEnvironmentVariableW(L"FIXTURE_LOG", log, MAX_PATH) == 0) return FIXTURE_VERSION;
    const OwnedHandle f(CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f.valid()) return 100;
    char line[4096];
    int n = std::snprintf(line, sizeof line, "v%d|", FIXTURE_VERSION);
    n += WideCharToMultiByte(CP_UTF8, 0, args, -1, line + n, int(sizeof line) - n - 2, nullptr,
                             nullptr) - 1;
    line[n++] = '\n';
    DWORD written;
    WriteFile(f.get(), line, DWORD(n), &written, nullptr);
    return FIXTURE_VERSION;
}
