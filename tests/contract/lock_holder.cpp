// Another process for the lock contract: takes the lock named by its first
// argument through the updater's own platform, writes "1" (held) or "0"
// into the file named by its second, and keeps what it took until it is
// ended.
#include "platform/win32/win32_platform.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    Win32Guard guard;
    const bool held = guard.TakeLock(Narrow(argv[1]));
    {
        const OwnedHandle result(CreateFileW(argv[2], GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        if (!result.valid() || !WriteFile(result.get(), held ? "1" : "0", 1, &written, nullptr)) return 1;
    }
    if (!held) return 0;
    Sleep(INFINITE);  // until it is ended
    return 0;
}
