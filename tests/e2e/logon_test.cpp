// The program whole again at the next logon, with nobody acting: the real
// updater is killed in the instant the program's name is gone, then the
// user logs on anew as Wine plays it (every process of the prefix ended,
// then wineboot, which runs the user's Run key). The two halves run in two
// processes on either side of that logon, driven by tests/e2e/logon_row.sh;
// the driver's ordinary run skips them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "e2e/rows.h"
#include "e2e/tree.h"

namespace e2e {
namespace {

const char* const kSkipped = "a half of tests/e2e/logon_row.sh, which plays a new logon between its two halves";

// Which half this run is: "before" or "after" the logon, "" for neither.
std::string Half() {
    const char* half = getenv("LOGON_ROW");
    return half ? half : "";
}

// Where the row lies, the same for both halves, and the file in which the
// first half names the program it left without its file.
std::wstring RowFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + L"logon-row\\";
}
std::wstring ProgramNamed() { return RowFolder() + L"programa.txt"; }

// The updater's value under the user's Run key for the program; "" when there is none.
std::wstring RunValue(const std::wstring& program) {
    const std::wstring name = L"Actualizador BRELOSAN: " + program;
    wchar_t data[1024];
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", name.c_str(),
                     RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return L"";
    return data;
}

// The program's folder with sizes and SHA-256, each file named by the version it holds.
std::string Listing(const std::wstring& folder, const std::string& v1, const std::string& v2) {
    const std::string sum1 = Sha256Of(v1), sum2 = Sha256Of(v2);
    return Listed(TreeOf(folder), [&](const std::string&, const TreeEntry& e) {
        return e.sha256 == sum1 ? std::string("v1") : e.sha256 == sum2 ? std::string("v2") : std::string();
    });
}

// An update of `installed`, which `held` holds as a program still exiting:
// once the updater shows that it waits (step 1 failing), the file is let
// go, and the updater is held still the moment the program's name is gone
// and killed. False when the update ended first (then with 0).
bool KilledWithTheNameGone(const std::wstring& arguments, const std::wstring& installed, FileHeld& held) {
    Updater u(arguments);
    const HWND w = u.Window(30000);  // a loaded machine starts it slowly
    if (!w || !WaitUntil(20000, [&] { return ShowsFailed(w, Tick1); })) {
        const auto box = WaitBox(u.pid(), 1000);
        ADD_FAILURE() << "the update never waited for the program: " << (w ? Narrow(Caption(w)) : "no window")
                      << (box ? "; a box: " + Narrow(box->text) : "");
        return false;
    }
    Threads threads(u.pid());
    held.Release();
    const DWORD start = GetTickCount();
    while (GetFileAttributesW(installed.c_str()) != INVALID_FILE_ATTRIBUTES && GetTickCount() - start < 10000) {
    }
    threads.Suspend();
    if (FileSize(installed) < 0) {
        Kill(u.pid());
        return true;
    }
    threads.Resume();
    EXPECT_EQ(u.ExitCode(), 0);
    return false;
}

TEST(LogonRow, KilledInTheInstantTheProgramsNameIsGone) {
    if (Half() != "before") GTEST_SKIP() << kSkipped;
    const std::string v1 = Read(Env(L"APP_V1")), v2 = Read(Env(L"APP_V2"));
    const std::wstring root = RowFolder();
    CreateDirectoryW(root.c_str(), nullptr);
    // The instant lasts a moment: a missed one is tried again in a fresh folder.
    for (int attempt = 1; attempt <= 40; ++attempt) {
        const std::wstring dir = root + L"intento " + std::to_wstring(attempt) + L"\\";
        const std::wstring program = dir + L"Programa\\", installed = program + L"app.exe", fresh = dir + L"app.exe";
        CreateDirectoryW(dir.c_str(), nullptr);
        CreateDirectoryW(program.c_str(), nullptr);
        SetEnvironmentVariableW(L"FIXTURE_LOG", (dir + L"reiniciado.log").c_str());  // a restart writes there
        Put(installed, v1);
        Put(installed + L".2000010100", "copia de una actualización anterior");  // the purge is quiet
        Put(fresh, v2);
        FileHeld held(installed);
        if (KilledWithTheNameGone(fresh + L"/" + installed + L"/X", installed, held)) {
            printf("-- killed with the program's name gone (attempt %d):\n%s", attempt,
                   Listing(program, v1, v2).c_str());
            EXPECT_EQ(Narrow(RunValue(installed)), "\"" + Narrow(Env(L"UPDATER_EXE")) + "\" /" + Narrow(installed) +
                                                       "//repair-at-logon");
            Put(ProgramNamed(), Narrow(installed));
            return;
        }
        if (::testing::Test::HasFailure()) return;
        EXPECT_EQ(RunValue(installed), L"") << "an update that ended with the program whole keeps no value";
    }
    FAIL() << "the instant was never caught";
}

TEST(LogonRow, WholeAfterTheNextLogonWithNobodyActing) {
    if (Half() != "after") GTEST_SKIP() << kSkipped;
    const std::string v1 = Read(Env(L"APP_V1")), v2 = Read(Env(L"APP_V2"));
    const std::string named = Read(ProgramNamed());
    ASSERT_NE(named, "<missing>") << "the first half caught no instant";
    const std::wstring installed = Widen(named);
    const std::wstring program = installed.substr(0, installed.rfind(L'\\') + 1);
    // The logon's own programs may still be at work: a minute at most.
    EXPECT_TRUE(WaitUntil(60000, [&] { return FileSize(installed) >= 0 && RunValue(installed).empty(); }));
    printf("-- after the new logon:\n%s", Listing(program, v1, v2).c_str());
    EXPECT_TRUE(Holds(installed, v1));
    EXPECT_EQ(RunValue(installed), L"");
    // Nothing was started: the repair restarts no program.
    const std::wstring dir = program.substr(0, program.size() - std::wstring(L"Programa\\").size());
    EXPECT_EQ(FileSize(dir + L"reiniciado.log"), -1);
}

// ---- a program that is a folder ----

std::wstring FolderNamed() { return RowFolder() + L"carpeta.txt"; }
const char* const kLib1 = "lib 1", *const kLib2 = "lib 2, nueva";

// The folder update killed once its journal is written and its exe is gone:
// the path empty, the value set.
TEST(LogonRow, AFolderKilledWithItsExeGone) {
    if (Half() != "folder-before") GTEST_SKIP() << kSkipped;
    const std::string v1 = Read(Env(L"APP_V1")), v2 = Read(Env(L"APP_V2"));
    const std::wstring root = RowFolder();
    CreateDirectoryW(root.c_str(), nullptr);
    for (int attempt = 1; attempt <= 40; ++attempt) {
        const std::wstring dir = root + L"carpeta " + std::to_wstring(attempt) + L"\\";
        const std::wstring program = dir + L"Programa\\", installed = program + L"app.exe", share = dir + L"nueva\\";
        for (const std::wstring& folder : {dir, program, share}) CreateDirectoryW(folder.c_str(), nullptr);
        SetEnvironmentVariableW(L"FIXTURE_LOG", (dir + L"reiniciado.log").c_str());
        Put(installed, v1);
        Put(program + L"lib.dll", kLib1);
        Put(installed + L".2000010100", "copia de una actualización anterior");  // the purge is quiet
        Put(share + L"app.exe", v2);
        Put(share + L"lib.dll", kLib2);
        Put(share + L"SHA256SUMS", Sha256Of(v2) + "  app.exe\n" + Sha256Of(kLib2) + "  lib.dll\n");
        // Held as by a program still exiting, the exe is waited for before
        // the journal; let go, it goes first.
        FileHeld held(installed);
        if (KilledWithTheNameGone(share + L"/" + installed + L"/X", installed, held)) {
            printf("-- the folder update killed with its exe gone (attempt %d):\n%s", attempt,
                   Listing(program, v1, v2).c_str());
            EXPECT_GT(FileSize(program + L"actualizador-en-curso.txt"), 0);
            EXPECT_NE(RunValue(installed), L"");
            Put(FolderNamed(), Narrow(installed));
            return;
        }
        if (::testing::Test::HasFailure()) return;
    }
    FAIL() << "the instant was never caught";
}

// At the next logon the repair finishes what the journal says: every new
// file in its place, the journal and the value gone, nothing started.
TEST(LogonRow, AFolderWholeAfterTheNextLogon) {
    if (Half() != "folder-after") GTEST_SKIP() << kSkipped;
    const std::string v1 = Read(Env(L"APP_V1")), v2 = Read(Env(L"APP_V2"));
    const std::string named = Read(FolderNamed());
    ASSERT_NE(named, "<missing>") << "the first half caught no instant";
    const std::wstring installed = Widen(named);
    const std::wstring program = installed.substr(0, installed.rfind(L'\\') + 1);
    EXPECT_TRUE(WaitUntil(60000, [&] { return FileSize(installed) >= 0 && RunValue(installed).empty(); }));
    printf("-- after the new logon:\n%s", Listing(program, v1, v2).c_str());
    EXPECT_TRUE(Holds(installed, v2));
    EXPECT_EQ(Read(program + L"lib.dll"), kLib2);
    EXPECT_EQ(FileSize(program + L"actualizador-en-curso.txt"), -1);
    EXPECT_EQ(RunValue(installed), L"");
    const std::wstring dir = program.substr(0, program.size() - std::wstring(L"Programa\\").size());
    EXPECT_EQ(FileSize(dir + L"reiniciado.log"), -1);
}

}  // namespace
}  // namespace e2e
