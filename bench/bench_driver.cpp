// Measures the real updater under Wine for the benchmark command. Each
// sub-command prints one line of figures; see bench/run.sh.
#include "e2e/driver.h"

#include <psapi.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace e2e;

namespace {

double Now() {
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) * 1000.0 / double(f.QuadPart);
}

// Whether the window is on the screen with its background drawn (the
// updater's and the minimal window's background colour).
bool Drawn(HWND w) {
    if (!IsWindowVisible(w)) return false;
    POINT p{2, 2};
    ClientToScreen(w, &p);
    const WindowDC screen(nullptr);
    return GetPixel(screen.get(), p.x, p.y) == RGB(0x80, 0xFF, 0xFF);
}

// Whether the updater's window is drawn whole: the frame around its steps,
// which the window paints last (it lies beneath the other controls), shows
// its black outline.
bool DrawnWhole(HWND w) {
    if (!Drawn(w)) return false;
    const RECT frame = Rect(w, Shape1);
    if (frame.right <= frame.left) return false;
    POINT p{frame.left + 5, frame.top};
    ClientToScreen(w, &p);
    const WindowDC screen(nullptr);
    return GetPixel(screen.get(), p.x, p.y) == RGB(0, 0, 0);
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

HANDLE Open(DWORD pid) {
    return OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE, FALSE, pid);
}

// Start until the window's background shows on the screen; the program is
// started with `arguments` and stopped once its window is drawn.
int Startup(const std::wstring& exe, const wchar_t* cls, int runs,
            const std::wstring& arguments = L"") {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        std::wstring line = L"\"" + exe + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        const double start = Now();
        if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return 1;
        const OwnedHandle process(pi.hProcess), thread(pi.hThread);
        bool drawn = WaitUntil(10000, [&] {
            HWND w = FindWindowW(cls, nullptr);
            if (!w) return false;
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            return pid == pi.dwProcessId && Drawn(w);
        });
        const double end = Now();
        TerminateProcess(pi.hProcess, 0);
        WaitForSingleObject(pi.hProcess, 5000);
        if (!drawn) return 1;
        times.push_back(end - start);
        Sleep(300);
    }
    std::sort(times.begin(), times.end());
    std::printf("%.1f\n", times[times.size() / 2]);
    return 0;
}

// One whole update: wall time until the process ended by itself.
int Update(const std::wstring& arguments) {
    const double start = Now();
    Updater u(arguments);
    const long code = u.ExitCode(600000);
    std::printf("%.1f %ld\n", Now() - start, code);
    return code == 0 ? 0 : 1;
}

// Holds a file open, as a running program does, for a number of seconds.
int Hold(const std::wstring& path, int seconds) {
    FileHeld held(path);
    Sleep(DWORD(seconds) * 1000);
    return 0;
}

// Frames a second of the closing animation: from the headline's hiding to
// the end of the process, with the frame count the window's width gives.
int Closing(const std::wstring& arguments) {
    Updater u(arguments);
    const HWND w = u.Window();
    if (!w) return 1;
    RECT r;
    GetWindowRect(w, &r);
    const int twips = (r.right - r.left) * 1440 / Dpi();
    if (!WaitUntil(30000, [&] { return !Visible(w, Label1); })) return 1;
    const double start = Now();
    if (u.ExitCode(30000) != 0) return 1;
    const double ms = Now() - start;
    const int frames = (twips - 1) / 100 + 1;
    std::printf("%.1f %d %.2f\n", frames * 1000.0 / ms, frames, ms / frames);
    return 0;
}

// Consecutive updates of the same program, alternating two versions.
int Soak(const std::wstring& dir, int runs) {
    const std::wstring installed = dir + L"app.exe", fresh = dir + L"nuevo.exe",
                       log = dir + L"reiniciado.log";
    const std::string versions[2] = {Read(Env(L"APP_V1")), Read(Env(L"APP_V2"))};
    SetEnvironmentVariableW(L"FIXTURE_LOG", log.c_str());
    Put(installed, versions[0]);
    Put(installed + L".2000010100", versions[0]);  // an earlier backup: the purge is quiet
    std::vector<double> peaks;
    for (int i = 1; i <= runs; ++i) {
        const int v = i % 2;  // 1: version 2, 0: version 1
        Put(fresh, versions[v]);
        DeleteFileW(log.c_str());
        const std::wstring parameters = L"corrida " + std::to_wstring(i);
        Updater u(fresh + L"/" + installed + L"/" + parameters);
        const OwnedHandle process(Open(u.pid()));
        SIZE_T peak = 0;
        while (u.Running()) {
            PROCESS_MEMORY_COUNTERS pmc{};
            pmc.cb = sizeof pmc;
            if (GetProcessMemoryInfo(process.get(), &pmc, sizeof pmc)) peak = std::max(peak, pmc.PeakWorkingSetSize);
            Sleep(50);
        }
        const long code = u.ExitCode();
        WaitUntil(5000, [&] { return Read(log) != "<missing>"; });
        const std::string expected = "v" + std::to_string(v + 1) + "|CORRIDA " + std::to_string(i) + "\n";
        if (code != 0 || CountBackups(installed) != 1 || Read(installed) != versions[v] || Read(log) != expected) {
            std::fprintf(stderr, "soak run %d failed: exit %ld, %d backups, %s\n", i, code,
                         CountBackups(installed), Read(log).c_str());
            return 1;
        }
        peaks.push_back(double(peak) / 1024.0);
    }
    const auto [lo, hi] = std::minmax_element(peaks.begin(), peaks.end());
    std::printf("%d %.0f %.0f %.0f\n", runs, peaks.front(), *lo, *hi);
    return 0;
}

// ---- downtime: the updater against what a user would run instead ----

// Starts a process with this command line; its handle, or none.
OwnedHandle Start(std::wstring line) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return OwnedHandle();
    const OwnedHandle thread(pi.hThread);
    return OwnedHandle(pi.hProcess);
}

// Copies a file and writes the copy through to the disk under a temporary
// name, then gives it its name in one step: a whole file or none.
bool CopyWhole(const std::wstring& from, const std::wstring& to) {
    const std::wstring temporary = to + L".tmp";
    if (!CopyFileW(from.c_str(), temporary.c_str(), FALSE)) return false;
    {
        const OwnedHandle copy(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr,
                                           OPEN_EXISTING, 0, nullptr));
        if (!copy.valid() || !FlushFileBuffers(copy.get())) return false;
    }
    return MoveFileExW(temporary.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

// The same update done by hand with the updater's guarantees on the disk:
// the backup whole and on the disk before the delete, the new version whole
// and on the disk before it takes the program's name, then the start. A
// program that still holds its file is waited for by trying the delete
// again every 50 ms (for at most a minute).
int SafeUpdate(const std::wstring& installed, const std::wstring& fresh,
               const std::wstring& parameters) {
    if (!CopyWhole(installed, installed + L".bak")) return 1;
    for (int tries = 0; !DeleteFileW(installed.c_str()); ++tries) {
        if (tries == 1200) return 1;
        Sleep(50);
    }
    if (!CopyWhole(fresh, installed)) return 1;
    const OwnedHandle started(Start(L"\"" + installed + L"\" " + parameters));
    return started.valid() ? 0 : 1;
}

// Makes an empty file: a mark whose time of appearance the race reads.
void Mark(const std::wstring& path) {
    const OwnedHandle f(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
}

// The version the restarted program says it is (its log's "vN|..."), 0 when
// nothing started; waits a moment for its line.
int VersionStarted(const std::wstring& log) {
    std::string line;
    WaitUntil(2000, [&] {
        line = Read(log);
        return line.find('\n') != std::string::npos;
    });
    return line.size() > 1 && line[0] == 'v' ? line[1] - '0' : 0;
}

// Lets the updater end at once after the restart: it waits 2 s there,
// shortened by a click on a step.
void SkipRestartWait(HWND w) {
    if (!w) return;
    const LPARAM label = LPARAM(GetDlgItem(w, Espera3));
    PostMessageW(w, WM_COMMAND, MAKEWPARAM(Espera3, STN_CLICKED), label);
}

// The end of a timed run: the version the restart started, the updater let
// end at once, then one line: that version and each phase's time (-1: not
// seen). 0.
template <std::size_t N>
int PrintRun(const std::wstring& log, HWND w, HANDLE process, const double (&at)[N]) {
    const int version = VersionStarted(log);
    SkipRestartWait(w);
    WaitForSingleObject(process, 30000);
    std::printf("%d", version);
    for (const double phase : at) std::printf(" %.1f", phase);
    std::printf("\n");
    return 0;
}

// The command line of one update by KIND: "updater" (ARGUMENTS is its own
// argument text), "batch" (the batch file, given RIVAL) or "safe" (this
// driver's RIVAL sub-command, given RIVAL's arguments).
std::wstring UpdateLine(const std::wstring& kind, const std::wstring& arguments,
                        const std::wstring& batch, const std::wstring& rival,
                        const std::wstring& rivalArguments) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (kind == L"updater") return L"\"" + Env(L"UPDATER_EXE") + L"\" " + arguments;
    if (kind == L"batch") return L"cmd /c \"\"" + batch + L"\" " + rivalArguments + L"\"";  // cmd drops the outer quotes
    if (kind == L"safe") return L"\"" + std::wstring(self) + L"\" " + rival + L" " + rivalArguments;
    return L"";
}

// One update of INSTALLED to NEW with the parameter X, by the updater, the
// batch file or the safe update above, started now; while the program, as
// one that is still exiting, holds its file (without delete sharing) for
// HOLD ms from the start (0: not held; below 0: held for the whole run by
// another holder that shares its delete). Prints one line:
//   version let-go shown staging full backup backed-up deleted in-place restarted
// the version the restarted program says it is (0: none started), then ms
// from the start: the program letting go of its file (-1 when not held);
// for the updater its phases, seen from outside: its window drawn whole,
// the staging of the new version begun (its caption, or the staged file
// there), the staged file at the new version's full size, the backup begun
// (its caption, or its temporary copy there: the staging is over, copied,
// compared and flushed), the backup done (step 0 ticked), the program
// deleted (its name gone, or step 1 ticked), the new version in place (the
// staged file renamed to the program's name); and the restart (the
// program's log there). -1 for a phase not seen, or not the kind's.
int Race(const std::wstring& kind, const std::wstring& installed, const std::wstring& fresh,
         const std::wstring& batch, int hold) {
    const std::wstring log = Env(L"FIXTURE_LOG");
    DeleteFileW(log.c_str());
    const std::wstring line = UpdateLine(kind, fresh + L"/" + installed + L"/X", batch, L"safe-update",
                                         L"\"" + installed + L"\" \"" + fresh + L"\" X");
    if (line.empty()) return 2;
    enum { LetGo, Shown, Staging, Full, BackupStarted, BackedUp, Deleted, InPlace, Restarted, kPhases };
    double at[kPhases];
    std::fill(at, at + kPhases, -1.0);
    const std::wstring staged = installed + L".actualizador-nueva.tmp",
                       copying = installed + L".actualizador-copia.tmp";
    const long long size = FileSize(fresh);
    FileHeld held(installed);
    if (hold <= 0) held.Release();
    // Held for good by another holder that allows a rename (another
    // session's running copy, a scanner): read and delete shared.
    const OwnedHandle heldForGood(hold < 0 ? CreateFileW(installed.c_str(), GENERIC_READ,
                                                         FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                                         OPEN_EXISTING, 0, nullptr)
                                           : INVALID_HANDLE_VALUE);
    if (hold < 0 && !heldForGood.valid()) return 1;
    const double start = Now();
    const OwnedHandle process(Start(line));
    if (!process.valid()) return 1;
    const DWORD pid = GetProcessId(process.get());
    HWND w = nullptr;
    bool stagedSeen = false, ended = false;
    const auto seen = [&](int phase, bool now, double t) {
        if (at[phase] < 0 && now) at[phase] = t;
    };
    while (Now() - start < 120000) {
        const double t = Now() - start;
        if (hold > 0 && at[LetGo] < 0 && t >= hold) {
            held.Release();
            at[LetGo] = Now() - start;
        }
        if (at[Restarted] < 0 && Exists(log)) at[Restarted] = t;
        if (at[Restarted] >= 0 && (hold <= 0 || at[LetGo] >= 0)) break;
        if (kind == L"updater" && at[Restarted] < 0) {
            if (!w) w = Find(pid, kWindowClass);
            if (w) {
                if (at[Shown] < 0 && DrawnWhole(w)) at[Shown] = t;
                const std::wstring caption = Caption(w);
                seen(Staging, caption.rfind(L"Copiando la nueva versi", 0) == 0, t);
                seen(BackupStarted, caption.rfind(L"Renombrando", 0) == 0, t);
                seen(BackedUp, Visible(w, Tick0), t);
                seen(Deleted, Visible(w, Tick1), t);
            }
            const long long stagedSize = FileSize(staged);
            stagedSeen = stagedSeen || stagedSize >= 0;
            seen(Staging, stagedSize >= 0, t);
            seen(Full, stagedSize == size, t);
            seen(BackupStarted, Exists(copying), t);
            const bool there = Exists(installed);
            seen(Deleted, !there, t);
            seen(InPlace, stagedSeen && stagedSize < 0 && there, t);
        }
        if (!ended && at[Restarted] < 0 && WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) {
            // The program it started may still be on its way.
            ended = true;
            WaitUntil(5000, [&] { return Exists(log); });
            if (Exists(log)) at[Restarted] = Now() - start;
            else break;
        }
        Sleep(1);
    }
    held.Release();
    if (at[Restarted] < 0) {
        std::fprintf(stderr, "race %ls: no restart seen\n", kind.c_str());
        TerminateProcess(process.get(), 99);
        return 1;
    }
    return PrintRun(log, w, process.get(), at);
}

// The milliseconds the times log gives for `what` ("salida", "inicio v2"), 0 when none.
unsigned long long TimeIn(const std::string& times, const std::string& what) {
    for (std::size_t at = 0; at < times.size();) {
        const std::size_t end = std::min(times.find('\n', at), times.size());
        if (times.compare(at, what.size() + 1, what + " ") == 0)
            return std::strtoull(times.c_str() + at + what.size() + 1, nullptr, 10);
        at = end + 1;
    }
    return 0;
}

// The program starts its own update (the stand-in program's
// FIXTURE_CALLS_UPDATER) and exits 700 ms later; the updater waits for its
// process. Prints the ms from the caller's exit to the new version's start
// (both as the programs log them, FIXTURE_TIMES), then the version started.
int Caller(const std::wstring& installed, const std::wstring& fresh, const std::wstring& timesLog) {
    DeleteFileW(timesLog.c_str());
    DeleteFileW(Env(L"FIXTURE_LOG").c_str());
    SetEnvironmentVariableW(L"FIXTURE_TIMES", timesLog.c_str());
    SetEnvironmentVariableW(L"FIXTURE_CALLS_UPDATER",
                            (L"\"" + Env(L"UPDATER_EXE") + L"\" " + fresh + L"/" + installed + L"/X").c_str());
    const OwnedHandle program(Start(L"\"" + installed + L"\""));
    SetEnvironmentVariableW(L"FIXTURE_CALLS_UPDATER", nullptr);
    SetEnvironmentVariableW(L"FIXTURE_TIMES", nullptr);
    if (!program.valid()) return 1;
    std::string times;
    WaitUntil(60000, [&] {
        times = Read(timesLog);
        return TimeIn(times, "inicio v2") != 0;
    });
    const unsigned long long exited = TimeIn(times, "salida"), started = TimeIn(times, "inicio v2");
    // The updater, let end at once after the restart.
    HWND w = nullptr;
    WaitUntil(5000, [&] { return (w = FindWindowW(kWindowClass, nullptr)) != nullptr; });
    SkipRestartWait(w);
    WaitUntil(30000, [&] { return !FindWindowW(kWindowClass, nullptr); });
    if (exited == 0 || started == 0) {
        std::fprintf(stderr, "caller: times not seen: %s\n", times.c_str());
        return 1;
    }
    std::printf("%lld %d\n", (long long)started - (long long)exited, VersionStarted(Env(L"FIXTURE_LOG")));
    return 0;
}

// ---- a program that is a folder ----

// The files below FOLDER (ending in "\"), as paths relative to it.
void FilesBelow(const std::wstring& folder, const std::wstring& under, std::vector<std::wstring>& files) {
    WIN32_FIND_DATAW data;
    const OwnedFind find(FindFirstFileW((folder + under + L"*").c_str(), &data));
    if (!find.valid()) return;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) FilesBelow(folder, under + name + L"\\", files);
        else files.push_back(under + name);
    } while (FindNextFileW(find.get(), &data));
}

// A program's folder updated by hand with care: every file of the
// published folder (as xcopy /E takes them), each copied under a temporary
// name, flushed and renamed over its place (CopyWhole), the program's exe
// last; then the program started. MARKS gets "-desde.mark" made after the
// first rename (the folder is mixed from there) and "-hasta.mark" after the
// last.
int SafeFolderUpdate(const std::wstring& installed, const std::wstring& published,
                     const std::wstring& parameters, const std::wstring& marks) {
    const std::wstring folder = installed.substr(0, installed.rfind(L'\\') + 1),
                       exe = installed.substr(folder.size());
    const std::wstring from = published + L"\\";
    std::vector<std::wstring> files;
    FilesBelow(from, L"", files);
    std::stable_partition(files.begin(), files.end(),
                          [&](const std::wstring& f) { return lstrcmpiW(f.c_str(), exe.c_str()) != 0; });
    bool first = true;
    for (const std::wstring& file : files) {
        for (std::size_t at = 0; (at = file.find(L'\\', at)) != std::wstring::npos; ++at)
            CreateDirectoryW((folder + file.substr(0, at)).c_str(), nullptr);
        if (!CopyWhole(from + file, folder + file)) return 1;
        if (first) Mark(marks + L"-desde.mark");
        first = false;
    }
    Mark(marks + L"-hasta.mark");
    const OwnedHandle started(Start(L"\"" + installed + L"\" " + parameters));
    return started.valid() ? 0 : 1;
}

// One update of the program whose exe is INSTALLED, from the published
// folder NEW (ending in "\"), by the updater, the batch file (xcopy) or the
// careful update above, started now. FIRST is the first file the updater's
// list names after the exe is set aside: the first it swaps. Prints one
// line:
//   version restarted mixed-from mixed-to shown staging copied backup
//   backed-up journal exe-gone first-swapped exe-back journal-gone exe-checked
// the version the restarted program says it is, then ms from the start:
// the restart (the program's log there); when the program's folder stopped
// and started again being one whole version: for the updater the exe gone
// and back (it deletes the exe before the first file is replaced and
// renames the new one last), for the batch file and the careful update
// their marks (the batch file's around its xcopy, the careful update's at
// its first and after its last rename); then the updater's phases, seen
// from outside: its window drawn whole, the staging begun (its caption),
// the copy done (the caption of the check against the list), the backup
// begun (its caption) and done (step 0 ticked), its journal on the disk,
// the exe gone, the first file swapped (its staged name gone), the exe
// back, the journal gone; and the check of the exe begun (the last file
// checked against the list: after it, its flush of every file). -1 for a
// phase not seen, or not the kind's.
int FolderRace(const std::wstring& kind, const std::wstring& installed, const std::wstring& published,
               const std::wstring& batch, const std::wstring& first) {
    const std::wstring log = Env(L"FIXTURE_LOG");
    DeleteFileW(log.c_str());
    const std::wstring folder = installed.substr(0, installed.rfind(L'\\') + 1),
                       exeName = L": " + installed.substr(folder.size());
    const std::wstring marks = batch.substr(0, batch.rfind(L'\\') + 1) + L"mezcla";
    DeleteFileW((marks + L"-desde.mark").c_str());
    DeleteFileW((marks + L"-hasta.mark").c_str());
    // The rivals get the folder without its last "\": before a quote it would escape it.
    const std::wstring bare = published.substr(0, published.size() - 1);
    const std::wstring line =
        UpdateLine(kind, published + L"/" + installed + L"/X", batch, L"safe-folder-update",
                   L"\"" + installed + L"\" \"" + bare + L"\" X" + (kind == L"safe" ? L" \"" + marks + L"\"" : L""));
    if (line.empty()) return 2;
    enum { Restarted, MixedFrom, MixedTo, Shown, Staging, Copied, BackupStarted, BackedUp, Journal,
           ExeGone, FirstSwapped, ExeBack, JournalGone, ExeChecked, kPhases };
    double at[kPhases];
    std::fill(at, at + kPhases, -1.0);
    const std::wstring journal = folder + L"actualizador-en-curso.txt",
                       firstStaged = folder + first + L".actualizador-nueva.tmp";
    const double start = Now();
    const OwnedHandle process(Start(line));
    if (!process.valid()) return 1;
    const DWORD pid = GetProcessId(process.get());
    HWND w = nullptr;
    bool firstSeen = false;
    const auto seen = [&](int phase, bool now, double t) {
        if (at[phase] < 0 && now) at[phase] = t;
    };
    while (at[Restarted] < 0 && Now() - start < 300000) {
        const double t = Now() - start;
        if (Exists(log)) {
            at[Restarted] = t;
            break;
        }
        if (kind == L"updater") {
            if (!w) w = Find(pid, kWindowClass);
            if (w) {
                if (at[Shown] < 0 && DrawnWhole(w)) at[Shown] = t;
                const std::wstring caption = Caption(w);
                seen(Staging, caption.rfind(L"Copiando la nueva versi", 0) == 0, t);
                seen(Copied, caption.rfind(L"Comprobando", 0) == 0, t);
                seen(ExeChecked, caption.rfind(L"Comprobando", 0) == 0 && caption.size() > exeName.size() &&
                                     caption.compare(caption.size() - exeName.size(), exeName.size(), exeName) == 0, t);
                seen(BackupStarted, caption.rfind(L"Renombrando", 0) == 0, t);
                seen(BackedUp, Visible(w, Tick0), t);
            }
            const bool journalThere = Exists(journal), exeThere = Exists(installed),
                       firstThere = Exists(firstStaged);
            firstSeen = firstSeen || firstThere;
            seen(Journal, journalThere, t);
            seen(ExeGone, !exeThere, t);
            seen(FirstSwapped, firstSeen && !firstThere && at[Journal] >= 0, t);
            seen(ExeBack, at[ExeGone] >= 0 && exeThere, t);
            seen(JournalGone, at[Journal] >= 0 && !journalThere, t);
        } else {
            seen(MixedFrom, Exists(marks + L"-desde.mark"), t);
            seen(MixedTo, Exists(marks + L"-hasta.mark"), t);
        }
        if (WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) {
            // The program it started may still be on its way.
            WaitUntil(5000, [&] { return Exists(log); });
            if (Exists(log)) at[Restarted] = Now() - start;
            break;
        }
        Sleep(1);
    }
    if (at[Restarted] < 0) {
        std::fprintf(stderr, "folder race %ls: no restart seen\n", kind.c_str());
        TerminateProcess(process.get(), 99);
        return 1;
    }
    if (kind == L"updater") {
        at[MixedFrom] = at[ExeGone];
        at[MixedTo] = at[ExeBack];
    }
    return PrintRun(log, w, process.get(), at);
}

// Trusts a certificate (DER) as a root in this Wine prefix, as the tests do.
int Trust(const std::wstring& path) { return TrustRoot(Read(path)).empty() ? 1 : 0; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"startup" && argc == 5) return Startup(argv[2], argv[3], _wtoi(argv[4]));
    if (command == L"startup" && argc == 6) return Startup(argv[2], argv[3], _wtoi(argv[4]), argv[5]);
    if (command == L"update" && argc == 3) return Update(argv[2]);
    if (command == L"hold" && argc == 4) return Hold(argv[2], _wtoi(argv[3]));
    if (command == L"closing" && argc == 3) return Closing(argv[2]);
    if (command == L"soak" && argc == 4) return Soak(argv[2], _wtoi(argv[3]));
    if (command == L"trust" && argc == 3) return Trust(argv[2]);
    if (command == L"caller" && argc == 5) return Caller(argv[2], argv[3], argv[4]);
    if (command == L"race" && argc == 7) return Race(argv[2], argv[3], argv[4], argv[5], _wtoi(argv[6]));
    if (command == L"safe-update" && argc == 5) return SafeUpdate(argv[2], argv[3], argv[4]);
    if (command == L"folder-race" && argc == 7) return FolderRace(argv[2], argv[3], argv[4], argv[5], argv[6]);
    if (command == L"safe-folder-update" && argc == 6) return SafeFolderUpdate(argv[2], argv[3], argv[4], argv[5]);
    std::fprintf(stderr, "usage: bench_driver startup EXE CLASS RUNS [ARGS] | update ARGS | hold FILE SECONDS"
                         " | closing ARGS | soak DIR RUNS | trust CERT.DER"
                         " | race updater|batch|safe INSTALLED NEW BATCH HOLD_MS"
                         " | safe-update INSTALLED NEW PARAMETERS"
                         " | folder-race updater|batch|safe INSTALLED NEW_FOLDER\\ BATCH FIRST"
                         " | safe-folder-update INSTALLED NEW_FOLDER PARAMETERS MARKS\n");
    return 2;
}
