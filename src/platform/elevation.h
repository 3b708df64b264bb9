#pragma once
// An administrator's rights: whether this process has them, and a copy of
// this program started with them, waited for while the window lives on.
#include <cstdint>
#include <string>

class Elevation {
public:
    virtual ~Elevation() = default;
    // Whether this process runs with an administrator's full rights.
    virtual bool IsElevated() = 0;
    // This process's id, and the id of the process that started it (0 when
    // it cannot be read).
    virtual unsigned long ProcessId() = 0;
    virtual unsigned long ParentProcessId() = 0;
    // Whether the process that started this one runs this program's own
    // file (the same file, not a copy of it).
    virtual bool ParentIsThisProgram() = 0;
    // Starts this program again with an administrator's rights, `arguments`
    // as its whole argument text; the system may ask the user first, in a
    // prompt owned by `hwnd`. Returns 0 when the copy is running, else the
    // system's error code (1223: the user said no).
    virtual unsigned long StartElevated(std::uintptr_t hwnd, const std::string& arguments) = 0;
    // Waits until the copy started last has ended, or until a message has
    // come for this process's window, whichever is first. True, with the
    // copy's exit code, when it has ended.
    virtual bool ElevatedCopyEnded(long& exitCode) = 0;
};

// What StartElevated returns when the user declined the prompt.
constexpr unsigned long kElevationDeclined = 1223;
