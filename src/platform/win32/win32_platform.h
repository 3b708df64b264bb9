#pragma once
// The real platform: Win32, W entry points, UTF-16 inside, UTF-8 at the seam.
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "platform/layout.h"
#include "platform/platform.h"
#include "platform/win32/owned.h"
#include "platform/window_events.h"

// UTF-16 text for the W entry points, NUL-terminated. A vector rather than
// std::wstring: libstdc++'s wide string instantiation would double the exe.
class Utf16 {
public:
    explicit Utf16(const std::string& utf8);  // keeps embedded NULs
    const wchar_t* c_str() const { return text_.data(); }
    wchar_t* data() { return text_.data(); }
    int size() const { return int(text_.size()) - 1; }  // without the terminating NUL

private:
    std::vector<wchar_t> text_;
};
inline Utf16 Widen(const std::string& utf8) { return Utf16(utf8); }
std::string Narrow(const wchar_t* utf16, int length = -1);  // -1: up to the NUL

// The progress window. Control state is kept beside the real controls, so
// that reads after the window has been closed give the last values.
class Win32Window : public Window {
public:
    explicit Win32Window(HINSTANCE instance);
    ~Win32Window() override;
    Win32Window(const Win32Window&) = delete;  // it holds the window's handle
    Win32Window& operator=(const Win32Window&) = delete;
    // Creates the window and its controls, hidden, and raises their events
    // into `events`, which must outlive the window or be gone with it.
    void Create(WindowEvents& events);
    HWND hwnd() const { return hwnd_; }
    int dpi() const { return dpi_; }
    HWND ControlHwnd(Control c) const { return controls_[int(c)].hwnd; }
    // Runs the message loop until the window has been closed and the update
    // is over; returns the exit code. `show`: the window is shown first
    // (a run nobody can see keeps it hidden throughout).
    int Run(bool show = true);

    double Left() override;
    double Width() override;
    void SetLeft(double) override;
    void SetTop(double) override;
    void SetWidth(double) override;
    void SetHeight(double) override;
    double ScreenWidth() override;
    void SetCaption(const std::string&) override;
    void MakeTopmost() override;
    void Refresh() override;
    void Show() override;
    void Hide() override;
    void Minimize() override;
    void DoEvents() override;
    std::uintptr_t Handle() override;
    std::string Text(Control) override;
    void SetText(Control, const std::string&) override;
    void SetVisible(Control, bool) override;
    double ControlLeft(Control) override;
    double ControlTop(Control) override;
    void MoveControl(Control, double, double) override;
    void BringToFront(Control) override;
    void SetBold(Control, bool) override;
    void SetFontSize(Control, double) override;
    void RefreshControl(Control) override;
    void SetShutdownBlock(const std::string& reason) override;

private:
    struct State : Layout::ControlState {
        HWND hwnd = nullptr;
        OwnedFont font;
    };

    void CreateMainWindow();
    void CreateControl(const Layout::ControlDesign& design);
    static LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK ShapeProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT OnMessage(UINT, WPARAM, LPARAM);
    void RunActivation();
    int Px(double twips) const;
    double Twips(int pixels) const;
    RECT OuterRect();
    void SetOuter(int x, int y, int cx, int cy, UINT flags);
    void ApplyFont(Control c);
    void Refont(Control c);
    void AutoSize(Control c);
    void Place(Control c);
    void Invalidate(const RECT& clientRect);
    bool Open() const { return hwnd_ != nullptr; }

    HINSTANCE instance_;
    HWND hwnd_ = nullptr;
    WindowEvents* events_ = nullptr;
    int dpi_ = 96;
    OwnedIcon tick_, cross_;
    std::array<State, kControlCount> controls_;
    RECT lastOuter_{};
    bool activationQueued_ = false, running_ = false, closed_ = false;
    bool shutdownBlocked_ = false;
};

class Win32Shell : public Shell {
public:
    int FileOperation(FileOperationRecord& record) override;
    std::int32_t Execute(std::uintptr_t hwnd, const std::string& verb, const std::string& file,
                         const std::string& parameters, int show) override;
};

class Win32System : public System {
public:
    std::uint32_t TickCount() override;
    void Sleep(std::uint32_t ms) override;
    bool EscapeHeld() override;
    LocalTime Now() override;
    std::string CommandLine() override;
    std::string UpperCase(const std::string& text) override;
    [[noreturn]] void ExitProcess(int code) override;
    bool RunsMachine(std::uint16_t machine) override;
    std::string OwnPath() override;
};

class Win32Dialogs : public Dialogs {
public:
    explicit Win32Dialogs(Win32Window& window) : window_(window) {}
    int Show(const std::string& text, unsigned style, const std::string& title) override;

private:
    Win32Window& window_;
};

class Win32Files : public Files {
public:
    ~Win32Files() override;
    unsigned long Delete(const std::string& path) override;
    bool Exists(const std::string& path) override;
    std::vector<FolderEntry> Entries(const std::string& folder) override;
    unsigned long MakeFolder(const std::string& path) override;
    unsigned long RemoveFolder(const std::string& path) override;
    std::string Sha256(const std::string& path) override;
    bool ReadAll(const std::string& path, std::size_t most, std::string& content) override;
    unsigned long WriteNew(const std::string& path, const std::string& content) override;
    unsigned long Flush(const std::string& path) override;
    unsigned long Rename(const std::string& from, const std::string& to) override;
    unsigned long RenameOver(const std::string& from, const std::string& to) override;
    long long Size(const std::string& path) override;
    long long WriteTime(const std::string& path) override;
    long long FreeSpace(const std::string& folder) override;
    bool SameBytes(const std::string& a, const std::string& b) override;
    std::string Head(const std::string& path, std::size_t bytes) override;
    unsigned long Link(const std::string& existing, const std::string& newName) override;
    unsigned long Hold(const std::string& path) override;
    void Release() noexcept override;
    long long HeldSize() override;
    std::string HeldHead(std::size_t bytes) override;
    bool SameBytesAsHeld(const std::string& path) override;
    unsigned long Claim(const std::string& path, std::string& key) override;
    unsigned long DeleteClaimed(const std::string& path, const std::string& otherName) override;
    unsigned long DeleteClaimedFreeingName(const std::string& path, const std::string& otherName) override;
    unsigned long RenameClaimed(const std::string& path, const std::string& to) override;
    void LetGo(const std::string& path) noexcept override;
    unsigned long DeleteLink(const std::string& path) override;
    bool IsItselfThere(const std::string& path) override;
    unsigned long HoldFolder(const std::string& folder) override;
    bool IsHeldFolderInPlace(const std::string& folder) override;
    void LetGoOfFolders() noexcept override;

    // The held file (Hold) and its path, for those that read it through the
    // hold; null when none.
    HANDLE held() const { return held_.get(); }
    const std::string& heldPath() const { return heldPath_; }

private:
    struct Claimed {
        std::string path;
        OwnedHandle file;
    };
    Claimed* FindClaim(const std::string& path);
    struct HeldFolder {
        std::string path;  // as it was held, without its "\" at the end
        std::string key;   // its identity (FileKeyOf)
        std::string name;  // the name the system gave it when held (upper-cased)
        OwnedHandle folder;
    };
    std::vector<HeldFolder> heldFolders_;  // the folders HoldFolder holds
    unsigned long DeleteThroughClaim(const std::string& path, const std::string& otherName, bool plainAllowed);
    OwnedHandle held_;              // the file Hold holds
    std::string heldPath_;          // and its path
    std::vector<Claimed> claimed_;  // the files claimed to be replaced
};

// The identity of an open file, as Guard::FileKey writes it: the volume's
// serial and the file's index, in hexadecimal digits; "" when it cannot be read.
std::string FileKeyOf(HANDLE file);

// Opens the name itself (a link, never what it leads to, with
// FILE_FLAG_OPEN_REPARSE_POINT added to `flags`), and refuses with
// Files::kLinkRefused a link, and a name that the system does not give the
// file it opened: under Wine a Unix symbolic link opens as what it leads to,
// which only its name tells. `code` is 0 or the system's error code; the
// handle is empty when it is not 0.
OwnedHandle OpenItself(const std::string& path, DWORD access, DWORD share, DWORD flags, unsigned long& code);

// A library of Windows' own, loaded from the system folder, never from the
// program's folder or the current one, and freed with its owner.
class SystemLibrary {
public:
    explicit SystemLibrary(const char* name);  // e.g. "crypt32.dll"; throws Error when it fails
    // The named entry point; throws Error when the library lacks it.
    template <class F>
    F Entry(const char* entry) const {
        return reinterpret_cast<F>(reinterpret_cast<void*>(Address(entry)));
    }

private:
    FARPROC Address(const char* entry) const;
    const char* name_;
    OwnedModule module_;
};

// Windows' shell, loaded once, on first use.
const SystemLibrary& Shell32();

// Authenticode through Windows' own wintrust and crypt32, which are loaded
// on first use: only when the installed program is signed.
class Win32Signatures : public Signatures {
public:
    explicit Win32Signatures(const Win32Files& files) : files_(files) {}
    SignatureFacts Signer(const std::string& path) override;
    SignatureFacts VerifyHeld() override;
    SignatureFacts Verify(const std::string& path) override;

private:
    const Win32Files& files_;  // whose held file VerifyHeld reads
};

class Win32Guard : public Guard {
public:
    PathKind Kind(const std::string& path) override;
    std::string TrueName(const std::string& path) override;
    std::string FileKey(const std::string& path) override;
    unsigned long TryCreate(const std::string& path) override;
    bool TakeLock(const std::string& name) override;
    void LetGoOfLock(const std::string& name) noexcept override;
    bool WaitForLock(const std::string& name) override;

private:
    struct Lock {
        std::string name;
        OwnedHandle mutex;  // owned by this process's one thread
    };
    bool Holds(const std::string& name) const;
    std::vector<Lock> locks_;  // the locks held, until let go or the process ends
};

class Win32Elevation : public Elevation {
public:
    bool IsElevated() override;
    unsigned long ProcessId() override;
    unsigned long ParentProcessId() override;
    bool ParentIsThisProgram() override;
    unsigned long StartElevated(std::uintptr_t hwnd, const std::string& arguments) override;
    bool ElevatedCopyEnded(long& exitCode) override;

private:
    OwnedHandle copy_;  // the elevated copy's process
};

// The user's Run key (HKCU\Software\Microsoft\Windows\CurrentVersion\Run),
// and the tasks of the machine's start (Windows' task scheduler).
class Win32Logon : public Logon {
public:
    unsigned long SetRunValue(const std::string& name, const std::string& command) override;
    unsigned long RemoveRunValue(const std::string& name) override;
    bool ReadRunValue(const std::string& name, std::string& command) override;
    unsigned long SetStartTask(const std::string& name, const std::string& command) override;
    unsigned long RemoveStartTask(const std::string& name) override;
    bool ReadStartTask(const std::string& name, std::string& command) override;
};

// Whether anybody can see this process: its window station, session and account.
class Win32Presence : public Presence {
public:
    bool StationVisible() override;
    bool InSessionZero() override;
    bool RunsAsSystem() override;
};

// The Application event log, under a source that needs no registration.
class Win32EventLog : public EventLog {
public:
    bool Write(const std::string& source, unsigned short kind, unsigned long id, const std::string& strings) override;
};

class Win32Processes : public Processes {
public:
    ~Win32Processes() override;
    bool FindCaller(const std::string& programKey) override;
    bool WaitForCaller() override;
    FileHolders HoldersOf(const std::string& path) override;

private:
    OwnedHandle caller_;  // the process that started this one, while it runs the program
};

// Every part of the real platform, wired together as the program uses it.
struct Win32Platform {
    explicit Win32Platform(HINSTANCE instance) : window(instance), dialogs(window) {}
    Win32Platform(const Win32Platform&) = delete;
    Win32Platform& operator=(const Win32Platform&) = delete;

    Win32Window window;
    Win32Shell shell;
    Win32System system;
    Win32Dialogs dialogs;
    Win32Files files;
    Win32Signatures signatures{files};
    Win32Guard guard;
    Win32Elevation elevation;
    Win32Logon logon;
    Win32Presence presence;
    Win32EventLog eventLog;
    Win32Processes processes;
    Platform platform{window, shell, system, dialogs, files, signatures, guard, elevation, logon, presence, eventLog,
                      processes};
};
