#pragma once
// A scripted stand-in for the operating system. It keeps the window's state
// as the real window would show it, records what Form1 asks of it, and lets
// a test script the world: files, locks, the clock, keys, answers to boxes.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/layout.h"
#include "platform/platform.h"
#include "platform/window_events.h"

// Thrown by the fake's ExitProcess: the process ended.
struct ProcessExited {
    int code;
};

struct FakeControl : Layout::ControlState {
    bool autoSize = false;
    int refreshes = 0;
    bool dirty = false;  // changed since it was last painted
};

class FakeWindow : public Window {
public:
    FakeWindow();
    WindowEvents* events = nullptr;  // receives the events of DoEvents
    // What DoEvents delivers, one batch per call; each entry acts on `events`.
    std::deque<std::vector<std::function<void()>>> pending;
    void QueueClose();
    void QueueClick(int step);

    std::array<FakeControl, kControlCount> controls;
    std::vector<Control> zOrder;  // back to front
    double left = 0, top = 0, width = 0, height = 0;  // outer, twips
    static constexpr double kFrameWidth = 90;    // thin frame of 3 px each side
    static constexpr double kFrameHeight = 345;  // small caption bar and frame
    double screenWidth = 1280 * 15;
    std::string caption;
    bool topmost = false, shown = false, minimized = false, open = true;
    int refreshes = 0, doEvents = 0;
    std::vector<std::string> log;  // window-level operations in order
    std::function<void(const char*)> failOn;  // may throw for a named operation

    FakeControl& operator[](Control c) { return controls[int(c)]; }
    int ZIndex(Control c) const;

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

    std::string shutdownBlock;                // the reason while the session is kept
    std::vector<std::string> shutdownBlocks;  // every change, in order
    void SetShutdownBlock(const std::string& reason) override;

private:
    void Op(const char* name);
};

struct FakeFile {
    std::string content;
    // Deletes refused before one is allowed; -1 for ever. With 32 (another
    // program holds it, as one still exiting does) the file cannot even be
    // claimed; with 5 (a running program) it can, but not deleted.
    int refusals = 0;
    unsigned long refusalCode = 32;
    bool readOnly = false;        // deleted all the same, as the real side does
    bool openForWriting = false;  // someone else writes it: it cannot be held or read
    // Someone reads it sharing its delete (a virus scanner): a plain delete
    // leaves its name taken until that reader lets go (FakeFiles::ReaderLetsGo).
    bool readSharingDelete = false;
    long long writeTime = 0;      // when its data were last written
    std::uint64_t id = 0;         // its identity, given when first asked (FakeFiles::Key); a link shares it
};

class FakeFiles : public Files {
public:
    std::map<std::string, FakeFile> files;
    std::vector<std::string> deletes;  // every delete asked for
    std::vector<std::string> hashed;   // every file whose digest was asked for
    std::function<void()> onList;      // may throw; runs as a folder is listed
    // Every change asked of the files, in order: "copy FROM TO" (the shell's),
    // "flush PATH", "rename FROM TO", "delete PATH", "link EXISTING NEW",
    // "rename-over FROM TO".
    std::vector<std::string> journal;
    // Runs as each change is asked, before it takes effect; a copy has then
    // written half its bytes. May throw to end the process at that instant.
    std::function<void(const std::string& entry)> onChange;
    // Answers a system error code that makes "copy", "flush" or "rename" of
    // a path (the copy's target, the rename's source) fail; 0 lets it be.
    std::function<unsigned long(const std::string& op, const std::string& path)> refuse;
    void Note(const std::string& entry);
    unsigned long Refused(const std::string& op, const std::string& path) const {
        return refuse ? refuse(op, path) : 0;
    }

    // The file Hold holds, "" when none: nobody else may write, rename or
    // delete it, and the shell's copy onto it fails; it is still read.
    std::string held;
    // When not 0, every Link fails with it. The fake volume has no links
    // (as FAT32: 5) unless a test gives it some with 0.
    unsigned long linkRefusal = 5;
    long long freeSpace = -1;          // what FreeSpace answers
    // Folders made or given (no "\" at their end); those in `links` are
    // links to the folders they lead to.
    std::set<std::string> folders;
    std::map<std::string, std::string> links;
    std::set<std::string> claimed;     // the files claimed to be replaced
    // Links to files: the link's path -> the file it leads to (elsewhere).
    // Listed as links, unless `fileLinksListedPlain` (as Wine lists a Unix
    // symbolic link to a file: as the file).
    std::map<std::string, std::string> fileLinks;
    bool fileLinksListedPlain = false;
    // Whether a link can be deleted as a link; false as under Wine, where
    // opening a link opens what it leads to (DeleteLink: kNotALink).
    bool linksDeletable = true;
    // Folders held (no "\" at their end) -> whether each is still where it
    // was held: another program swapped it for a link since (false).
    std::map<std::string, bool> heldFolders;
    // Another program renames a file or folder, as Windows lets it: refused
    // (32) while it is held or holds a held folder. 0 or the error code.
    unsigned long RenameByAnother(const std::string& from, const std::string& to);
    // Another program that no hold stops (a Linux one, under Wine) moves the
    // folder aside and puts a link to `target` under its name.
    void SwapForLink(const std::string& folder, const std::string& target);
    // Whether the name is a link (to a file or to a folder).
    bool IsLink(const std::string& path) const;
    // Folders the guard knows of besides these (FakeGuard::folders), for a hold.
    const std::set<std::string>* guardFolders = nullptr;
    // Whether the volume has a delete that frees a name at once while the
    // file is still read (NTFS on Windows 10); names deleted but still
    // taken because a reader had the file open, until it lets go.
    bool freesNamesAtOnce = true;
    std::set<std::string> pendingNames;
    void ReaderLetsGo(const std::string& path) { pendingNames.erase(path); }
    // The identity of a stored file, as Guard::FileKey gives it: equal for
    // every name of one file.
    std::string Key(const std::string& path);

    void Put(const std::string& path, const std::string& content) { files[path] = {content}; }
    // Someone else writes the file whole, as a program publishing a new
    // version does: 32 while it is held, 5 when it is read-only, else 0.
    unsigned long Write(const std::string& path, const std::string& content);
    bool Has(const std::string& path) const { return files.count(path) != 0; }
    // Whether the folder (no "\" at its end) is there: made or given, or
    // holding something, or a drive's root.
    bool HasFolder(const std::string& folder) const;
    std::string Content(const std::string& path) const { return files.at(path).content; }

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
    long long FreeSpace(const std::string&) override { return freeSpace; }
    unsigned long Hold(const std::string& path) override;
    void Release() noexcept override { held.clear(); }
    long long HeldSize() override { return held.empty() ? -1 : Size(held); }
    std::string HeldHead(std::size_t bytes) override { return held.empty() ? "" : Head(held, bytes); }
    bool SameBytesAsHeld(const std::string& path) override { return !held.empty() && SameBytes(path, held); }
    bool SameBytes(const std::string& a, const std::string& b) override;
    std::string Head(const std::string& path, std::size_t bytes) override;
    unsigned long Link(const std::string& existing, const std::string& newName) override;
    unsigned long Claim(const std::string& path, std::string& key) override;
    unsigned long DeleteClaimed(const std::string& path, const std::string& otherName) override;
    unsigned long DeleteClaimedFreeingName(const std::string& path, const std::string& otherName) override;
    unsigned long RenameClaimed(const std::string& path, const std::string& to) override;
    void LetGo(const std::string& path) noexcept override { claimed.erase(path); }
    unsigned long DeleteLink(const std::string& path) override;
    bool IsItselfThere(const std::string& path) override;
    unsigned long HoldFolder(const std::string& folder) override;
    bool IsHeldFolderInPlace(const std::string& folder) override;
    void LetGoOfFolders() noexcept override { heldFolders.clear(); }

private:
    bool Readable(const std::string& path) const;
    static inline std::uint64_t nextId_ = 1;  // identities are unique across every fake in the process
};

class FakeShell : public Shell {
public:
    explicit FakeShell(FakeFiles& files) : files_(files) {}
    struct Outcome {
        int result;
        bool aborted;
    };
    // Scripted outcomes, taken one per call; when none is left the fake
    // copies or moves within FakeFiles (0x402 when the source is missing).
    std::deque<Outcome> outcomes;
    std::function<void(FileOperationRecord&)> before;  // may throw or change files
    std::vector<FileOperationRecord> operations;

    struct Launch {
        std::uintptr_t hwnd;
        std::string verb, file, parameters;
        int show;
    };
    std::vector<Launch> launches;
    std::int32_t executeResult = 42;

    int FileOperation(FileOperationRecord& record) override;
    std::int32_t Execute(std::uintptr_t, const std::string&, const std::string&,
                         const std::string&, int) override;

private:
    FakeFiles& files_;
};

class FakeSystem : public System {
public:
    std::string ownPath = "C:\\Prog\\actualizador.exe";
    std::uint32_t tick = 1000;
    std::vector<std::uint32_t> sleeps;
    std::function<void(std::uint32_t)> onSleep;  // runs after the clock moved
    std::function<bool()> escapeDown = [] { return false; };
    int keyReads = 0;
    LocalTime now{2026, 12, 16, 9, 7};
    std::string commandLine = "actualizador.exe";
    std::set<std::uint16_t> machines{Machine::X86, Machine::X64};  // a 64-bit Windows

    std::uint32_t TickCount() override { return tick; }
    void Sleep(std::uint32_t ms) override;
    bool EscapeHeld() override;
    LocalTime Now() override { return now; }
    std::string CommandLine() override { return commandLine; }
    std::string UpperCase(const std::string& text) override;
    [[noreturn]] void ExitProcess(int code) override { throw ProcessExited{code}; }
    bool RunsMachine(std::uint16_t machine) override { return machines.count(machine) != 0; }
    std::string OwnPath() override { return ownPath; }
};

class FakeDialogs : public Dialogs {
public:
    struct Box {
        std::string text;
        unsigned style;
        std::string title;
        bool ownerOpen;
    };
    explicit FakeDialogs(FakeWindow& window) : window_(window) {}
    std::vector<Box> boxes;
    std::deque<int> answers;                // taken one per box
    std::function<void(const Box&)> onShow;  // runs while the box is open

    int Show(const std::string& text, unsigned style, const std::string& title) override;
    // Every box any fake has shown in this test process, in order: the
    // whole suite drives the updater down every way to every box, and each
    // of them must have an answer when nobody can give one.
    static std::vector<Box>& EveryBoxShown();

private:
    FakeWindow& window_;
};

// Signatures by path; a file with no entry is unsigned, a missing file is
// not readable. VerifyHeld reads the file FakeFiles holds.
class FakeSignatures : public Signatures {
public:
    explicit FakeSignatures(FakeFiles& files) : files_(files) {}
    std::map<std::string, SignatureFacts> facts;
    std::vector<std::string> calls;  // "Signer <path>", "VerifyHeld <path>", "Verify <path>"

    // A file signed by `signer`, intact and trusted unless told otherwise.
    void Sign(const std::string& path, const std::string& signer, bool intact = true,
              bool trusted = true);

    SignatureFacts Signer(const std::string& path) override;
    SignatureFacts VerifyHeld() override;
    SignatureFacts Verify(const std::string& path) override;

private:
    FakeFiles& files_;
};

// Paths resolved as Windows does, on FakeFiles: absolute, relative to the
// current folder, or relative to a drive's current folder ("C:app.exe");
// "." and ".." resolved, trailing dots and blanks of the name dropped, a
// drive's or a share's path past "\\.\" or "\\?\" written plainly; other
// spellings (8.3 names, symbolic links, drive letters mapped to one folder)
// given by `aliases`; names compared without regard to case. A file's true
// name is spelled as FakeFiles stores it; its key is its resolved path (a
// hard link's, its first name's), also for a missing file whose folder
// exists: one in `folders`, one that holds a file, or a drive's root.
class FakeGuard : public Guard {
public:
    explicit FakeGuard(FakeFiles& files) : files_(files) {}
    ~FakeGuard() override;  // the process ends: its locks go with it
    FakeGuard(const FakeGuard&) = delete;
    FakeGuard& operator=(const FakeGuard&) = delete;
    std::set<std::string> folders;  // paths that name folders
    // Full path -> where it leads; an entry ending in "\" stands for every
    // path in that folder ("Y:\" -> "C:\Datos\" maps a drive letter).
    std::map<std::string, std::string> aliases;
    std::map<std::string, std::string> hardLinks;  // a second name -> the file's first name
    std::set<std::string> unidentified;  // folders (ending in "\") whose identity cannot be read: no key
    std::string currentFolder = "C:\\Trabajo\\";
    std::map<char, std::string> driveFolders{{'C', "C:\\Trabajo\\"}, {'D', "D:\\Datos\\"}};
    std::map<std::string, unsigned long> createRefusals;  // folder -> error of a create there
    std::vector<std::string> probes;                     // every create tried
    // Locks of every updater that shares this set: another FakeGuard may
    // point here. A name in it that no updater holds stands for one another
    // program took.
    std::shared_ptr<std::set<std::string>> locks = std::make_shared<std::set<std::string>>();
    std::vector<std::string> held;  // locks this one holds
    std::vector<std::string> taken;  // every lock this one took, in order
    // A wait for a lock moves this clock on by its tenth of a second, then
    // runs `onWait` (which may end the other updater's work).
    std::uint32_t* clock = nullptr;
    std::function<void(const std::string& lock)> onWait;

    PathKind Kind(const std::string& path) override;
    std::string TrueName(const std::string& path) override;
    std::string FileKey(const std::string& path) override;
    unsigned long TryCreate(const std::string& path) override;
    bool TakeLock(const std::string& name) override;
    void LetGoOfLock(const std::string& name) noexcept override;
    bool WaitForLock(const std::string& name) override;

private:
    std::string Resolved(const std::string& path) const;  // absolute, aliases followed
    const std::string* Stored(const std::string& resolved) const;  // the file's stored path
    bool FolderExists(const std::string& folder) const;            // ending in "\"
    FakeFiles& files_;
};

// Administrator's rights as scripted: whether this process has them, what a
// start of the elevated copy answers, and how that copy ends. The copy runs
// during the last pass of the wait: `copy`, when set, plays it (a Form1 of
// its own on the same files, say) and gives its exit code.
class FakeElevation : public Elevation {
public:
    bool elevated = false;
    unsigned long processId = 4242, parentId = 4100;
    bool parentIsThisProgram = true;
    unsigned long startResult = 0;  // 0: started; else the system's code
    struct Start {
        std::uintptr_t hwnd;
        std::string arguments;
    };
    std::vector<Start> starts;
    int passes = 3;         // waits that a message ends before the copy does
    long exitCode = 0;      // the copy's, when `copy` is not set
    std::function<long(const std::string& arguments)> copy;

    bool IsElevated() override { return elevated; }
    unsigned long ProcessId() override { return processId; }
    unsigned long ParentProcessId() override { return parentId; }
    bool ParentIsThisProgram() override { return parentIsThisProgram; }
    unsigned long StartElevated(std::uintptr_t hwnd, const std::string& arguments) override;
    bool ElevatedCopyEnded(long& code) override;
};

// The user's Run key as a map of its values, and the machine's start tasks
// as another. `refusal`, when not 0, is what every change answers (a key
// that policy closes), and nothing changes.
class FakeLogon : public Logon {
public:
    std::map<std::string, std::string> values;
    unsigned long refusal = 0;
    std::vector<std::string> changes;  // "set NAME", "remove NAME", in order

    unsigned long SetRunValue(const std::string& name, const std::string& command) override {
        changes.push_back("set " + name);
        if (refusal == 0) values[name] = command;
        return refusal;
    }
    unsigned long RemoveRunValue(const std::string& name) override {
        changes.push_back("remove " + name);
        if (refusal == 0) values.erase(name);
        return refusal;
    }
    bool ReadRunValue(const std::string& name, std::string& command) override {
        return Read(values, name, command);
    }
    unsigned long SetStartTask(const std::string& name, const std::string& command) override {
        changes.push_back("set task " + name);
        if (refusal == 0) tasks[name] = command;
        return refusal;
    }
    unsigned long RemoveStartTask(const std::string& name) override {
        changes.push_back("remove task " + name);
        if (refusal == 0) tasks.erase(name);
        return refusal;
    }
    bool ReadStartTask(const std::string& name, std::string& command) override { return Read(tasks, name, command); }

    std::map<std::string, std::string> tasks;  // the machine's start tasks, by name

private:
    static bool Read(const std::map<std::string, std::string>& of, const std::string& name, std::string& command) {
        const auto found = of.find(name);
        if (found == of.end()) return false;
        command = found->second;
        return true;
    }
};

// Who can see the updater: a person at the screen, unless a test says otherwise.
class FakePresence : public Presence {
public:
    bool visible = true, sessionZero = false, system = false;
    int reads = 0;  // how often any of the three was asked
    bool StationVisible() override { return ++reads, visible; }
    bool InSessionZero() override { return ++reads, sessionZero; }
    bool RunsAsSystem() override { return ++reads, system; }
};

// The system's event log: every entry written, in order.
class FakeEventLog : public EventLog {
public:
    struct Entry {
        std::string source;
        unsigned short kind;
        unsigned long id;
        std::vector<std::string> strings;
    };
    std::vector<Entry> entries;
    bool refuses = false;  // a log that cannot be written: nothing is kept
    bool Write(const std::string& source, unsigned short kind, unsigned long id, const std::string& strings) override {
        if (refuses) return false;
        entries.push_back({source, kind, id, Strings(strings)});
        return true;
    }
    // The strings of an entry, each of which ends in a NUL.
    static std::vector<std::string> Strings(const std::string& strings) {
        std::vector<std::string> each;
        for (std::size_t at = 0, end; at < strings.size(); at = end + 1) {
            end = strings.find('\0', at);
            if (end == std::string::npos) end = strings.size();
            each.push_back(strings.substr(at, end - at));
        }
        return each;
    }
};

// The process that started the updater and who holds which file, as
// scripted. The caller runs the file whose identity is `callerKey` ("" no
// caller: a launcher, a script) until the clock reaches `callerEndsAt`; a
// wait for it moves the clock on by its tenth of a second at most, and
// runs `onCallerEnds` (say, the caller lets go of its file) as it ends.
class FakeProcesses : public Processes {
public:
    std::string callerKey;
    bool callerStartedFirst = true;     // false: the parent's id was given again to a later process
    std::uint32_t callerEndsAt = 0;
    std::uint32_t* clock = nullptr;
    std::function<void()> onCallerEnds;
    int waits = 0;                      // waits for the caller that returned
    bool found = false;                 // FindCaller found it
    std::map<std::string, FileHolders> holders;  // by path
    std::vector<std::string> asked;     // every path HoldersOf was asked about

    bool FindCaller(const std::string& programKey) override;
    bool WaitForCaller() override;
    FileHolders HoldersOf(const std::string& path) override;

private:
    bool ended_ = false;
};

// The whole fake, ready to hand to Form1.
struct FakePlatform {
    FakeWindow window;
    FakeFiles files;
    FakeShell shell{files};
    FakeSystem system;
    FakeDialogs dialogs{window};
    FakeSignatures signatures{files};
    FakeGuard guard{files};
    FakeElevation elevation;
    FakeLogon logon;
    FakePresence presence;
    FakeEventLog eventLog;
    FakeProcesses processes;
    Platform platform{window, shell, system, dialogs, files, signatures, guard, elevation, logon, presence, eventLog,
                      processes};
    FakePlatform() {
        guard.clock = &system.tick;
        files.guardFolders = &guard.folders;
        processes.clock = &system.tick;
    }
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;
};
