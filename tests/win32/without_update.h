#pragma once
// Form1's window events as the platform's own tests want them: the window's
// first activation starts no update; every other event reaches Form1.
#include "form/form1.h"

class WithoutUpdate : public WindowEvents {
public:
    explicit WithoutUpdate(Form1& form) : form_(form) {}
    void Activated() override {}
    void CloseRequested() override { form_.CloseRequested(); }
    void StepClicked(int step) override { form_.StepClicked(step); }
    bool SessionEnding() override { return form_.SessionEnding(); }
    void SessionEnded(bool ending) override { form_.SessionEnded(ending); }
    int ExitCode() override { return form_.ExitCode(); }

private:
    Form1& form_;
};
