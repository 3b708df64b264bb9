// The real exe under Wine in a program folder that refuses the user, started
// as a standard user. Wine grants no rights through "runas": the copy it
// starts has none either, and the folder is closed and opened from Linux
// (the immutable flag) to stand for the rights the copy lacks or has.
#include <gtest/gtest.h>

#include <string>

#include "e2e/driver.h"

namespace e2e {
namespace {

struct Layout {
    std::wstring dir, program, installed, fresh, log, starters;
    std::string v1, v2;
};

// The installed program (version 1) with an earlier backup beside it, the
// new version (2) on a "share", and the restarted program's two logs.
Layout Lay(const std::wstring& name) {
    Layout f;
    f.dir = Scratch(L"elevacion " + name);
    f.program = f.dir + L"Archivos de programa\\";
    CreateDirectoryW(f.program.c_str(), nullptr);
    CreateDirectoryW((f.dir + L"share").c_str(), nullptr);
    f.installed = f.program + L"app.exe";
    f.fresh = f.dir + L"share\\app.exe";
    f.log = f.dir + L"reiniciado.log";
    f.starters = f.dir + L"iniciado por.log";
    f.v1 = Read(Env(L"APP_V1"));
    f.v2 = Read(Env(L"APP_V2"));
    Put(f.installed, f.v1);
    Put(f.installed + L".2025010112", "copia de una actualizacion anterior");
    Put(f.fresh, f.v2);
    SetEnvironmentVariableW(L"FIXTURE_LOG", f.log.c_str());
    SetEnvironmentVariableW(L"FIXTURE_STARTER_LOG", f.starters.c_str());
    return f;
}

std::map<std::wstring, std::string> Everything(const Layout& f) {
    std::map<std::wstring, std::string> all = Listing(f.dir);
    for (const auto& [name, bytes] : Listing(f.program)) all[L"programa\\" + name] = bytes;
    return all;
}

// The first process the given one starts, within the time-out; 0 when none.
DWORD FirstChildOf(DWORD parent, int timeoutMs = 10000) {
    DWORD child = 0;
    WaitUntil(timeoutMs, [&] {
        const auto children = ChildrenOf(parent);
        if (!children.empty()) child = children[0];
        return child != 0;
    });
    return child;
}

class Elevation : public ::testing::Test {
protected:
    ~Elevation() override {
        SetEnvironmentVariableW(L"FIXTURE_LOG", nullptr);
        SetEnvironmentVariableW(L"FIXTURE_STARTER_LOG", nullptr);
    }
};

// No rights for the copy either: it is refused once, with the one box, and
// asks nobody again; the first updater ends with its status, unseen.
TEST_F(Elevation, FolderThatStaysClosedIsRefusedOnceByTheCopy) {
    Layout f = Lay(L"cerrada");
    const auto before = Everything(f);
    ImmutableFolder locked(f.program);
    ASSERT_TRUE(locked.set());

    Updater first(f.fresh + L"/" + f.installed + L"/x", Updater::StandardUser{});
    const Process firstProcess(first.pid());
    ASSERT_TRUE(firstProcess.valid());
    EXPECT_FALSE(IsElevated(firstProcess.get()));  // else it would be refused at once
    const DWORD copyPid = FirstChildOf(first.pid());
    ASSERT_NE(copyPid, 0u);
    Process copy(copyPid);

    const auto box = WaitBox(copyPid);
    ASSERT_TRUE(box);
    EXPECT_EQ(Narrow(box->text), "No se actualizó.\r\n\r\nNo tiene permiso para escribir en la carpeta del "
                                 "programa instalado:\r\n" +
                                     Narrow(f.program) + "\r\n\r\nPida ayuda a un administrador.");
    // One updater window on the screen: the first one's is hidden.
    EXPECT_NE(Find(copyPid, kWindowClass), nullptr);
    EXPECT_EQ(Find(first.pid(), kWindowClass), nullptr);
    EXPECT_TRUE(ChildrenOf(copyPid).empty());  // the copy asks no one again
    Press(*box, IDOK);
    PostMessageW(Find(copyPid, kWindowClass), WM_CLOSE, 0, 0);
    EXPECT_EQ(copy.ExitCode(), 1);
    EXPECT_EQ(first.ExitCode(5000), 1);  // at once: no box of its own waits for the user
    EXPECT_TRUE(locked.Lift());
    EXPECT_EQ(Everything(f), before) << Describe(Everything(f));
}

// The copy has the rights (the folder opens before it looks): it updates
// and ends by itself; the first updater, which kept the program's lock
// meanwhile, restarts the program with its parameters.
TEST_F(Elevation, FolderThatOpensForTheCopyIsUpdatedAndTheFirstUpdaterRestarts) {
    Layout f = Lay(L"abierta");
    ImmutableFolder locked(f.program);
    ASSERT_TRUE(locked.set());

    Updater first(f.fresh + L"/" + f.installed + L"/x", Updater::StandardUser{});
    const DWORD copyPid = FirstChildOf(first.pid());
    ASSERT_NE(copyPid, 0u);
    Process copy(copyPid);
    {
        const Suspended still(copyPid);  // until the folder is open
        ASSERT_TRUE(still.any());
        // Meanwhile a third updater of the program is kept out by the first one's lock.
        Updater third(f.fresh + L"/" + f.installed + L"/y");
        const auto busy = WaitBox(third.pid());
        ASSERT_TRUE(busy);
        EXPECT_EQ(Narrow(busy->text), "Ya se está actualizando este programa:\r\n" + Narrow(f.installed));
        Press(*busy, IDOK);
        EXPECT_EQ(third.ExitCode(5000), 5);
        ASSERT_TRUE(locked.Lift());
    }

    HWND copyWindow = nullptr;
    EXPECT_TRUE(WaitUntil(10000, [&] { return (copyWindow = Find(copyPid, kWindowClass)) != nullptr; }));
    EXPECT_EQ(Find(first.pid(), kWindowClass), nullptr);  // one updater window at a time
    EXPECT_EQ(copy.ExitCode(), 0);  // by itself, with no box
    EXPECT_NE(first.Window(3000), nullptr);  // back for the restart
    EXPECT_EQ(first.ExitCode(), 0);

    EXPECT_EQ(Read(f.installed), f.v2);
    const std::wstring backup = FindBackup(f.installed);  // the earlier one purged
    ASSERT_FALSE(backup.empty());
    EXPECT_EQ(Read(backup), f.v1);
    EXPECT_EQ(Read(f.log), "v2|X\n");  // started once, with the parameters
    EXPECT_EQ(Read(f.starters), std::to_string(first.pid()) + "\n");  // by the first updater
}

}  // namespace
}  // namespace e2e
