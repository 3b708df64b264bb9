#pragma once
// Form1 on the fake platform, with its inner operations reachable.
#include <gtest/gtest.h>

#include "test_form.h"

class FormTest : public ::testing::Test {
protected:
    FormTest() { fake.window.events = &form; }

    // Runs an operation that ends the process; returns the exit code, or -1
    // when it came back instead.
    template <class F>
    int ExitCodeOf(F&& f) {
        try {
            f();
        } catch (const ProcessExited& e) {
            return e.code;
        }
        return -1;
    }

    // Runs the update as the platform does; returns the exit code whether
    // the process ended by itself or the window stayed open.
    int Run() {
        form.Form_Load();
        const int code = ExitCodeOf([&] { form.Form_Activate(); });
        ended = code != -1;
        return ended ? code : int(form.ExitCode());
    }
    bool ended = false;  // the last Run ended the process

    FakePlatform fake;
    TestForm form{fake.platform};
    FakeWindow& window = fake.window;
    FakeFiles& files = fake.files;
    FakeShell& shell = fake.shell;
    FakeSystem& sys = fake.system;
    FakeDialogs& dialogs = fake.dialogs;
};
