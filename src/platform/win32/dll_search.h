#pragma once
// The program's first step: where the libraries it loads later are looked for.
#include "platform/win32/win32_platform.h"

// Limits the search for every library loaded after it by name (those the
// shell and the crypto libraries bring with them) to Windows' system folder:
// a file planted in the current folder, or beside the installed program in a
// folder users may write to, is never loaded. Libraries the exe imports are
// resolved before this runs. Windows Vista and 7 without update KB2533623
// lack SetDefaultDllDirectories: there the current folder alone is taken out.
inline void LimitDllSearchToSystem() {
    const auto setDefaultDllDirectories = reinterpret_cast<decltype(&SetDefaultDllDirectories)>(
        reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
    if (!setDefaultDllDirectories || !setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32))
        SetDllDirectoryW(L"");
}
