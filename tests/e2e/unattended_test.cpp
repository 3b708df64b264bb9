// The real exe started where nobody can answer it: on a window station of
// its own that no screen shows, as a deployment tool's service starts it.
// It shows no window, asks nothing, gives up a wait at its limit and leaves
// one entry in the event log. Wine writes each entry's strings to the
// process's debug output (WINEDEBUG=+eventlog), which a Linux shell keeps
// in a file for the test to read; the starter (unseen_starter.cpp) makes
// the window station and waits for the updater.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "e2e/driver.h"

namespace e2e {
namespace {

constexpr int kCopyRetryMs = 2 * 60 * 1000;  // the limits of a run nobody answers
constexpr int kFileInUseMs = 4 * 60 * 1000;

// A folder without blanks: the starter hands the updater its argument text
// through a Linux shell and Wine, which would quote a path with a blank.
std::wstring PlainScratch() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    static int made = 0;
    const std::wstring folder =
        std::wstring(temp) + L"sin-pantalla-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++made) + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

struct Outcome {
    long code = -1;
    int tookMs = 0;
    int visibleWindows = -1;
    int windows = -1;  // of the updater's, shown or not, on its desktop
    DWORD pid = 0;
    std::string events;  // the event log's channel, as Wine wrote it
    std::string report;  // the starter's report and the exit code, for a failure's message
    // The entries written: one line of Wine's per string; each entry's first
    // string is its exit code.
    int Entries() const {
        int n = 0;
        for (std::size_t at = events.find("digo de salida "); at != std::string::npos;
             at = events.find("digo de salida ", at + 1))
            ++n;
        return n;
    }
    bool Says(const std::string& text) const { return events.find(text) != std::string::npos; }
};

struct Scene {
    std::wstring dir, installed, fresh, log;
    std::string v1, v2;
    Scene() {
        dir = PlainScratch();
        CreateDirectoryW((dir + L"Programa").c_str(), nullptr);
        CreateDirectoryW((dir + L"share").c_str(), nullptr);
        installed = dir + L"Programa\\app.exe";
        fresh = dir + L"share\\app.exe";
        log = dir + L"reiniciado.log";
        v1 = Read(Env(L"APP_V1"));
        v2 = Read(Env(L"APP_V2"));
        Put(installed, v1);
        Put(fresh, v2);
        SetEnvironmentVariableW(L"FIXTURE_LOG", log.c_str());
    }
    // Starts the updater through the starter, in `mode` ("unseen" or
    // "seen"), and waits for its end; `meanwhile` runs once the updater has
    // started (its process id known).
    Outcome Start(const char* mode, const std::wstring& parameters, int timeoutMs,
              const std::function<void(DWORD)>& meanwhile = nullptr) const {
        const std::wstring report = dir + L"informe.txt", events = dir + L"eventos.txt", code = dir + L"codigo.txt";
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring starter = self;
        starter = starter.substr(0, starter.rfind(L'\\') + 1) + L"unseen_starter.exe";
        const std::string command = "WINEDEBUG=-all,+eventlog ${WINELOADER:-wine} '" + Narrow(starter) + "' " + mode +
                                    " '" + Narrow(report) + "' '" + Narrow(Env(L"UPDATER_EXE")) + "' '" +
                                    Narrow(fresh + L"/" + installed + L"/" + parameters) + "' 2>'" +
                                    UnixPath(events) + "'; echo $? >'" + UnixPath(code) + "'";
        Outcome run;
        const auto start = std::chrono::steady_clock::now();
        std::thread shell([&] { LinuxShell(command, timeoutMs); });
        if (meanwhile && WaitUntil(20000, [&] { return Read(report) != "<missing>"; })) {
            run.pid = DWORD(std::stoul(Read(report)));
            meanwhile(run.pid);
        }
        shell.join();
        run.tookMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        const std::string written = Read(code);
        if (written != "<missing>" && !written.empty()) run.code = std::stol(written);
        const std::string lines = Read(report);
        const auto at = lines.find("ventanas visibles ");
        if (at != std::string::npos) run.visibleWindows = std::stoi(lines.substr(at + 18));
        const auto all = lines.rfind("ventanas ");  // the last line: "ventanas N"
        if (at != std::string::npos && all > at) run.windows = std::stoi(lines.substr(all + 9));
        run.report = lines + Read(code);
        run.events = Read(events);
        return run;
    }
};

// A whole update: the new version in place, exit 0, the program not
// started, no window ever shown, one entry that says so.
TEST(Unattended, AWholeUpdateUnseenEndsWith0AndStartsNothing) {
    Scene s;
    const Outcome run = s.Start("unseen", L"-modo a", 60000);
    EXPECT_EQ(run.code, 0) << run.events;
    EXPECT_EQ(Read(s.installed), s.v2);
    EXPECT_EQ(CountBackups(s.installed), 1);
    EXPECT_GE(run.windows, 1);  // its window was there, on the desktop nobody sees
    EXPECT_EQ(run.visibleWindows, 0);
    Sleep(500);
    EXPECT_EQ(Read(s.log), "<missing>");  // nothing started
    EXPECT_EQ(run.Entries(), 1) << run.events;
    EXPECT_TRUE(run.Says("digo de salida 0:")) << run.events;
    // The program's path, as Wine shows a string: each "\\" doubled.
    EXPECT_TRUE(run.Says("Programa: ")) << run.events;
    EXPECT_TRUE(run.Says("\\\\Programa\\\\app.exe")) << run.events;
    EXPECT_TRUE(run.Says("Sin nadie que responda: su estaci")) << run.events;
    EXPECT_TRUE(run.Says("El programa no se inici")) << run.events;
}

// The share missing: the copy retried for 2 minutes, then given up: 1, the
// program untouched.
TEST(Unattended, AMissingShareUnseenEndsWith1AfterTheRetryLimit) {
    Scene s;
    DeleteFileW(s.fresh.c_str());
    const Outcome run = s.Start("unseen", L"", kCopyRetryMs + 60000);
    EXPECT_EQ(run.code, 1) << run.events;
    EXPECT_GE(run.tookMs, kCopyRetryMs);
    EXPECT_EQ(Read(s.installed), s.v1);
    EXPECT_EQ(CountBackups(s.installed), 0);
    EXPECT_EQ(run.visibleWindows, 0);
    EXPECT_EQ(run.Entries(), 1) << run.events;
    EXPECT_TRUE(run.Says("digo de salida 1:")) << run.events;
    EXPECT_TRUE(run.Says("tras 2 min: la copia de la nueva versi")) << run.events;
}

// The program held for good: waited for 4 minutes, then given up: 1, the
// program untouched, and the entry says to try again later.
TEST(Unattended, AProgramHeldForGoodUnseenEndsWith1AfterTheWaitLimit) {
    Scene s;
    FileHeld held(s.installed);
    const Outcome run = s.Start("unseen", L"x", kFileInUseMs + 60000);
    EXPECT_EQ(run.code, 1) << run.events;
    EXPECT_GE(run.tookMs, kFileInUseMs);
    held.Release();
    EXPECT_EQ(Read(s.installed), s.v1);
    EXPECT_EQ(run.visibleWindows, 0);
    EXPECT_EQ(run.Entries(), 1) << run.events;
    EXPECT_TRUE(run.Says("digo de salida 1:")) << run.events;
    EXPECT_TRUE(run.Says("ntelo m")) << run.events;  // "Inténtelo más tarde"
}

// Somebody at the screen: the window and the retry question as ever, and
// one entry.
TEST(Unattended, AnAttendedRunAsksAsEverAndLeavesOneEntry) {
    Scene s;
    DeleteFileW(s.fresh.c_str());
    std::string question, title;
    const Outcome run = s.Start("seen", L"", 60000, [&](DWORD pid) {
        const auto box = WaitBox(pid);
        if (!box) return;
        question = Narrow(box->text);
        title = Narrow(box->title);
        Press(*box, IDNO);
        // The window stays, showing what happened, until the user closes it.
        HWND window = nullptr;
        WaitUntil(10000, [&] { return (window = Find(pid, kWindowClass)) != nullptr; });
        if (window) PostMessageW(window, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(run.code, 1) << run.report << run.events;
    EXPECT_EQ(title, "Sin Actualizar");
    EXPECT_EQ(question, "No se actualizó.\r\n\r\n¿Desea reintentarlo?");
    EXPECT_GT(run.visibleWindows, 0);
    EXPECT_EQ(Read(s.installed), s.v1);
    EXPECT_EQ(run.Entries(), 1) << run.events;
    EXPECT_TRUE(run.Says("digo de salida 1:")) << run.events;
    EXPECT_FALSE(run.Says("Sin nadie que responda")) << run.events;
}

}  // namespace
}  // namespace e2e
