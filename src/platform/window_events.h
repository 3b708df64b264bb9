#pragma once
// What happens to the window, raised by the platform into whatever owns the
// window. The platform knows nothing else of its owner.
class WindowEvents {
public:
    virtual ~WindowEvents() = default;
    virtual void Activated() = 0;            // the first activation only
    virtual void CloseRequested() = 0;       // the user closes the window; it closes after this
    virtual void StepClicked(int step) = 0;  // a step's caption, 0 to 3
    virtual bool SessionEnding() = 0;        // log-off or shutdown asked; true lets it go on
    virtual void SessionEnded(bool ending) = 0;  // the session ends, or goes on after all
    // The process's exit status, asked once the window has gone.
    virtual int ExitCode() = 0;
};
