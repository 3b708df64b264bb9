#pragma once
// What the platform contract tests need around a platform: the fake one
// natively, the real Win32 one under Wine. The tests are the same for both.
#include <memory>
#include <string>

#include "platform/platform.h"

class Form1;

struct PixelRect {
    int left, top, width, height;
};

class Harness {
public:
    virtual ~Harness() = default;
    virtual Platform& platform() = 0;
    virtual Form1& form() = 0;  // wired to the window's events
    virtual int Dpi() = 0;

    // What the screen shows, in pixels.
    virtual PixelRect OuterRect() = 0;               // screen coordinates
    virtual PixelRect ClientRect() = 0;              // size only (left, top are 0)
    virtual PixelRect ControlRect(Control c) = 0;    // client coordinates
    virtual bool ShownBold(Control c) = 0;
    virtual int ShownFontHeight(Control c) = 0;  // the em, in pixels
    virtual bool ShownVisible(Control c) = 0;
    virtual bool InFrontOf(Control front, Control back) = 0;
    virtual bool Topmost() = 0;
    virtual bool OnScreen() = 0;  // false once the window has been closed
    // Whether part of the control still waits to be painted.
    virtual bool PaintPending(Control c) = 0;

    // Input the user gives.
    virtual void PostClose() = 0;
    virtual void PostClick(int step) = 0;
    virtual void SetEscape(bool down) = 0;

    // Files: a fresh empty folder (ending in "\") and what lies in it.
    virtual std::string Folder() = 0;
    // Writes the file whole, as another program would; 0 or the system's error code.
    virtual unsigned long Write(const std::string& path, const std::string& content) = 0;
    virtual std::string Read(const std::string& path) = 0;  // "<missing>" when absent
    virtual void HoldOpen(const std::string& path) = 0;     // without delete sharing
    // Another program keeps the file open for writing (sharing it for anything).
    virtual void OpenForWriting(const std::string& path) = 0;
    virtual void MakeReadOnly(const std::string& path) = 0;
    // Other spellings of what lies in a folder of Folder()'s, made here:
    // the 8.3 short path of a file or a folder ("" when this volume makes
    // none); `folder` reached through another drive letter ("Q:\name\", the
    // letter mapped to its parent: a drive's root is a volume of its own to
    // Wine; "" when none can be made here); a hard or a symbolic link to the file `target`
    // (false when none can be made here). What is made goes with the harness.
    virtual std::string ShortPath(const std::string& path) = 0;
    virtual std::string SecondDrive(const std::string& folder) = 0;
    virtual bool Link(const std::string& link, const std::string& target, bool hard) = 0;
    virtual bool ReadOnly(const std::string& path) = 0;
    // A link to the folder `target` (a directory symbolic link or a
    // junction); false when none can be made here.
    virtual bool FolderLink(const std::string& link, const std::string& target) = 0;
    // Another program renames a file or a folder (no "\" at their end), as
    // a Windows program may: 0 or the system's error code.
    virtual unsigned long RenameAsAnother(const std::string& from, const std::string& to) = 0;
    // Another program that no hold stops (under Wine, a Linux one) moves the
    // folder (no "\" at its end) aside, to its name and "-aparte", and puts
    // a link to the folder `target` under its name; false when no such
    // program can be had here.
    virtual bool SwapForLink(const std::string& folder, const std::string& target) = 0;

    // Other processes of this machine. One more takes the lock if it can
    // and keeps it until it ends (true), or ends at once (false).
    virtual bool OtherProcessTakes(const std::string& lock) = 0;
    virtual void OtherProcessesEnd() = 0;  // killed: they let go of nothing themselves
    // Another program makes something that is not a lock under the lock's name.
    virtual void SquatLockName(const std::string& lock) = 0;
    // A program that records the parameters it was started with.
    virtual std::string LaunchableProgram() = 0;
    virtual std::string ParametersReceived() = 0;  // waits a little for them
};

std::unique_ptr<Harness> MakeHarness();
