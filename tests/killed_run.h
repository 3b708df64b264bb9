#pragma once
// One run of the whole updater on a fake machine, as the platform runs it,
// ended as by a kill at a chosen change to the disk.
#include <cstddef>
#include <optional>

#include "fake/fake_platform.h"
#include "test_form.h"

struct Killed {};  // the process ended at this instant: no handler runs

// Runs the updater over `fake`'s files; `killAt` ends it as its n-th change
// (counted from 0) is asked. The exit code, or -1 when it was killed. A
// watch of the changes the test set stays, and sees each change first.
// Loads and runs a form whose window's events are its own; its exit code,
// whether the run ends the process or comes back.
inline int RunToTheEnd(TestForm& form) {
    try {
        form.Form_Load();
        form.Form_Activate();
        return int(form.ExitCode());
    } catch (const ProcessExited& e) {
        return e.code;
    }
}

inline int RunKilledAt(FakePlatform& fake, std::optional<std::size_t> killAt) {
    fake.files.onChange = [&fake, killAt, watch = fake.files.onChange](const std::string& change) {
        if (watch) watch(change);
        if (killAt && fake.files.journal.size() == *killAt + 1) throw Killed{};
    };
    TestForm form(fake.platform);
    fake.window.events = &form;
    try {
        return RunToTheEnd(form);
    } catch (const Killed&) {
        return -1;
    }
}
