#pragma once
// The test driver: starts the real updater under Wine and watches and works
// its window and message boxes as a user and a screen reader would.
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/owned.h"

namespace e2e {

// Control ids of the updater's window, in the order of its design.
enum Id : int {
    Label1 = 100, Label2, Espera0, Espera1, Espera2, Espera3,
    Tick0, Tick1, Tick2, Tick3, PictureError, Shape1,
};
constexpr wchar_t kWindowClass[] = L"BrelosanActualizador";

std::wstring Widen(const std::string& s);
std::string Narrow(const std::wstring& s);
std::wstring Env(const wchar_t* name);   // a path from the environment, as a Windows path
bool WaitUntil(int timeoutMs, const std::function<bool()>& condition);

// A fresh folder for one test, ending in "\".
std::wstring Scratch(const std::wstring& name);
void Put(const std::wstring& path, const std::string& bytes);
std::string Read(const std::wstring& path);  // "<missing>" when there is no such file
// A log that programs started a moment ago append to, read once it holds
// `lines` lines or a time-out passes: a program another one started may not
// have run yet when that one ends.
std::string ReadWhenLines(const std::wstring& path, std::size_t lines, int timeoutMs = 20000);
// Whether a file's name (without folder) is that of a backup of the
// installed file's: its name, ".", a stamp of 10 to 12 digits and maybe "-N".
bool IsBackupName(const std::wstring& name, const std::wstring& installedName);
std::wstring FindBackup(const std::wstring& installed);  // the one backup, or "" when not exactly one
int CountBackups(const std::wstring& installed);
// A program of `bytes` bytes: a fixture exe followed by data of its own,
// which `seed` picks.
std::string Program(const std::wstring& fixture, std::size_t bytes, unsigned seed);

// The updater, started with one argument text.
class Updater {
public:
    explicit Updater(const std::wstring& arguments);
    // Started in the given working folder (ending in "\\").
    Updater(const std::wstring& arguments, const std::wstring& workingFolder);
    // Started as a standard user: with the token linked to the driver's
    // elevated one (under Wine every process is elevated otherwise); from
    // another copy of the updater's exe when `exe` is given.
    struct StandardUser {
        std::wstring exe;
    };
    Updater(const std::wstring& arguments, const StandardUser& user);
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;
    DWORD pid() const { return pid_; }
    HWND Window(int timeoutMs = 10000);     // its progress window, or null
    bool Running();
    // Waits for the end of the process; the exit code, or -1 on time-out.
    long ExitCode(int timeoutMs = 20000);

private:
    OwnedHandle process_, thread_;
    DWORD pid_ = 0;
};

// Whether a process runs with an administrator's full rights (its token's
// answer); false when it cannot be read.
bool IsElevated(HANDLE process);
// The processes the given one started that are still running, by id.
std::vector<DWORD> ChildrenOf(DWORD parent);
// A process, opened by id to be waited for.
class Process {
public:
    explicit Process(DWORD pid);
    bool valid() const { return handle_.valid(); }
    HANDLE get() const { return handle_.get(); }
    // Waits for its end; the exit code, or -1 on time-out.
    long ExitCode(int timeoutMs = 20000);

private:
    OwnedHandle handle_;
};
// The threads of a process, opened ahead, so that the process can be held
// still the moment an instant comes; let go when destroyed.
class Threads {
public:
    explicit Threads(DWORD pid);
    ~Threads() { Resume(); }
    Threads(const Threads&) = delete;
    Threads& operator=(const Threads&) = delete;
    bool any() const { return !threads_.empty(); }
    void Suspend();
    void Resume();

private:
    std::vector<OwnedHandle> threads_;
    bool suspended_ = false;
};
// Every thread of a process held still while the owner lives.
class Suspended {
public:
    explicit Suspended(DWORD pid) : threads_(pid) { threads_.Suspend(); }
    Suspended(const Suspended&) = delete;
    Suspended& operator=(const Suspended&) = delete;
    bool any() const { return threads_.any(); }

private:
    Threads threads_;
};

// A visible top-level window of the process with this class, or null.
HWND Find(DWORD pid, const wchar_t* cls);

struct Box {
    HWND hwnd = nullptr;
    std::wstring title, text;
    HWND owner = nullptr;
};
// The next visible message box of the process, or none within the time-out.
std::optional<Box> WaitBox(DWORD pid, int timeoutMs = 15000);
bool Press(const Box& box, int buttonId);  // IDOK 1, IDYES 6, IDNO 7

std::wstring Text(HWND window, int id);
std::wstring Caption(HWND window);  // the title bar
RECT Rect(HWND window, int id);  // client coordinates of the window
bool Visible(HWND window, int id);
// A step shows as failed when the cross stands visible on its tick.
bool ShowsFailed(HWND window, int tickId);
// Whether a self-sizing label is drawn bold: its width is that of its text in
// the bold face rather than the regular one (fonts cannot be read across
// processes).
bool ShownBold(HWND window, int id, const wchar_t* face, double points);
constexpr wchar_t kStepFace[] = L"MS Sans Serif";
int Dpi();

// Holds the Escape key down, repeating as a keyboard does, until destroyed,
// or, given a process, until a message box of that process shows: as a user
// lets go of the key when a message appears (a held key would close it).
// A window of the driver's takes the keyboard focus first, so that the
// repeated key-downs queue there and not in the updater's window, as when a
// user holds the key with another window in front.
class EscapeHeld {
public:
    explicit EscapeHeld(DWORD untilBoxOf = 0);
    ~EscapeHeld();
    EscapeHeld(const EscapeHeld&) = delete;
    EscapeHeld& operator=(const EscapeHeld&) = delete;

private:
    HWND focus_;
    DWORD untilBoxOf_;
    std::atomic<bool> holding_{true};
    std::thread repeater_;
};

// Holds a file open without delete sharing, as a running program does.
class FileHeld {
public:
    explicit FileHeld(const std::wstring& path);
    FileHeld(const FileHeld&) = delete;
    FileHeld& operator=(const FileHeld&) = delete;
    bool held() const { return handle_.valid(); }
    void Release() { handle_.Reset(); }

private:
    OwnedHandle handle_;
};

// Saves the whole screen as a BMP file; returns false when it cannot.
bool Screenshot(const std::wstring& path);

// Every file of a folder (not its subfolders) with its bytes, by name.
std::map<std::wstring, std::string> Listing(const std::wstring& folder);
// The same, in a line per file (name, size, checksum of its bytes) for a report.
std::string Describe(const std::map<std::wstring, std::string>& listing);
// Starts a program with this command line and lets it run: false when it
// could not be started.
bool StartDetached(std::wstring commandLine);
// Runs a command of the Linux shell (the driver runs under Wine, as root)
// and waits for its end; true when it exits 0. Wine starts a Linux program
// but cannot wait for it: the command's status is read from a file.
bool LinuxShell(const std::string& command, int timeoutMs = 20000);
long long FileSize(const std::wstring& path);  // -1 when there is no such file
std::vector<std::wstring> FilesIn(const std::wstring& folder);  // names of the files, sorted
// Ends a process at once, as a crash or Task Manager does, and waits for it.
void Kill(DWORD pid);
// A folder in which nobody may create a file, not even root (who runs these
// tests): the Linux file system's immutable flag, lifted with its owner or
// before. The Linux program that lifts it is started with it, and waits for
// a file to appear: under Wine a process held still can hold up the start
// of another one.
class ImmutableFolder {
public:
    explicit ImmutableFolder(const std::wstring& folder);
    ~ImmutableFolder() { Lift(); }
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;
    bool set() const { return set_; }
    // Opens the folder again; true once a file can be made there.
    bool Lift();

private:
    std::wstring folder_, lift_;
    bool started_ = false, set_ = false;
};
// Under Wine, the Linux path of a Windows one (its last part need not
// exist); "" elsewhere.
std::string UnixPath(const std::wstring& path);
// A symbolic link to a file: Windows makes one for an administrator or in
// developer mode; Wine takes a Linux one. False when there is none.
bool SymbolicLink(const std::wstring& link, const std::wstring& target);
// Trusts a certificate (DER) as a root of this Wine prefix's current user;
// returns the registry key under HKEY_CURRENT_USER that holds it, to delete
// when done (deleting it through the store does not last under Wine), or ""
// when it could not be trusted.
std::wstring TrustRoot(const std::string& der);
// The test certificate authority (ca.der among SIGNED_FIXTURES) trusted as
// a root of this Wine prefix's current user while it lives; its registry
// key is deleted at the end (deleting it through the store does not last
// under Wine).
class TrustedTestCa {
public:
    TrustedTestCa();
    ~TrustedTestCa();
    TrustedTestCa(const TrustedTestCa&) = delete;
    TrustedTestCa& operator=(const TrustedTestCa&) = delete;
    bool trusted() const { return !key_.empty(); }

private:
    std::wstring key_;  // under HKEY_CURRENT_USER
};

}  // namespace e2e
