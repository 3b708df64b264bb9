#pragma once
// Another updater process on the same machine, for Form1's tests: started
// from C:\Prog\actualizador.exe with the given argument text.
#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "test_form.h"

// Another updater process on the same machine: a window, boxes, shell,
// clock and rights of its own; the same files and the same machine-wide locks.
struct OtherUpdater {
    OtherUpdater(FakePlatform& machine, const std::string& arguments)
        : files(machine.files), shell(machine.files), signatures(machine.files), guard(machine.files) {
        guard.locks = machine.guard.locks;
        guard.clock = &system.tick;
        system.now = machine.system.now;
        system.commandLine = "\"C:\\Prog\\actualizador.exe\" " + arguments;
        window.events = &form;
    }
    // Runs it as the platform does, to the end of its process: its exit
    // code, whether it ended by itself or its window was closed after.
    long Run() {
        form.Form_Load();
        long code;
        try {
            form.Form_Activate();
            code = form.ExitCode();
        } catch (const ProcessExited& e) {
            ended = true;
            code = e.code;
        }
        const std::vector<std::string> held = guard.held;  // its locks go with its process
        for (const std::string& lock : held) guard.LetGoOfLock(lock);
        return code;
    }

    FakeFiles& files;
    FakeWindow window;
    FakeShell shell;
    FakeSystem system;
    FakeDialogs dialogs{window};
    FakeSignatures signatures;
    FakeGuard guard;
    FakeElevation elevation;
    FakeLogon logon;
    FakePresence presence;
    FakeEventLog eventLog;
    FakeProcesses processes;
    Platform platform{window, shell, system, dialogs, files, signatures, guard, elevation, logon, presence, eventLog,
                      processes};
    TestForm form{platform};
    bool ended = false;
};
