// The real exe under Wine in a program folder that refuses the user, started
// as a standard user from a copy of the exe in the folder above the
// program's (the rights are asked only for a program there or below). Wine
// grants no rights through "runas": the copy of the updater it starts has
// none either, so it is no elevated copy, whatever its argument text says,
// and must touch nothing. The folder is closed, and opened, from Linux (the
// immutable flag).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "e2e/rows.h"

namespace e2e {
namespace {

struct Layout {
    std::wstring dir, program, installed, fresh, log, starters;
    std::wstring updater;  // the updater's exe, above the program's folder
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
    f.updater = f.dir + L"actualizador.exe";
    CopyFileW(Env(L"UPDATER_EXE").c_str(), f.updater.c_str(), TRUE);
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

// The identity of a program's file, by its path or by a process running it.
std::string ImageOf(const std::wstring& exe) {
    const OwnedHandle file(CreateFileW(exe.c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!file.valid() || !GetFileInformationByHandle(file.get(), &info)) return "";
    return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
           std::to_string(info.nFileIndexLow);
}

std::string ImageOf(HANDLE process) {
    wchar_t image[MAX_PATH * 4];
    DWORD size = MAX_PATH * 4;
    return QueryFullProcessImageNameW(process, 0, image, &size) ? ImageOf(std::wstring(image, size)) : "";
}

// The copy of the updater that the first one started through "runas",
// held still as soon as it is seen, before its update has begun (its window
// shows first). It runs for a few tenths of a second: one caught later is
// let go, and the row played again in a fresh folder.
struct HeldCopy {
    HeldCopy(const Updater& first, const std::wstring& exe) : pid(FirstChildOf(first.pid())), process(pid) {
        const std::string image = ImageOf(exe);
        if (!pid || !process.valid() || image.empty() || ImageOf(process.get()) != image) return;
        still = std::make_unique<Suspended>(pid);
        if (!still->any() || WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT || Find(pid, kWindowClass))
            still.reset();
    }
    // A copy still running at the row's end (Wine may leave one that was
    // held at its very start hanging) is ended: it would hold the test
    // run's output open.
    ~HeldCopy() {
        still.reset();
        if (process.valid() && WaitForSingleObject(process.get(), 5000) == WAIT_TIMEOUT)
            TerminateProcess(process.get(), 1);
    }
    HeldCopy(const HeldCopy&) = delete;
    HeldCopy& operator=(const HeldCopy&) = delete;
    bool held() const { return still != nullptr; }
    void LetGo() { still.reset(); }
    const DWORD pid;
    Process process;
    std::unique_ptr<Suspended> still;
};

constexpr int kAttempts = 3;

class Elevation : public ::testing::Test {
protected:
    ~Elevation() override {
        SetEnvironmentVariableW(L"FIXTURE_LOG", nullptr);
        SetEnvironmentVariableW(L"FIXTURE_STARTER_LOG", nullptr);
    }
};

const std::string kNoRightsGiven =
    "No se actualizó.\r\n\r\nEl actualizador no recibió permiso de administrador para escribir en la "
    "carpeta del programa:\r\n";

// The copy started through "runas" ends at once, with 5 and no box: it has
// no administrator's rights, so its mark does not count and the first
// updater's lock keeps it out. The first updater, hidden meanwhile, says
// that no rights came, and ends with 1; nothing is touched.
TEST_F(Elevation, CopyWithoutAnAdministratorsRightsTouchesNothing) {
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        Layout f = Lay(L"cerrada");
        ImmutableFolder locked(f.program);
        ASSERT_TRUE(locked.set());
        const auto before = Everything(f);

        Updater first(f.fresh + L"/" + f.installed + L"/x", Updater::StandardUser{f.updater});
        const Process firstProcess(first.pid());
        ASSERT_TRUE(firstProcess.valid());
        EXPECT_FALSE(IsElevated(firstProcess.get()));  // else it would be refused at once
        ASSERT_NE(first.pid(), 0u);
        HeldCopy copy(first, f.updater);
        if (!copy.held()) continue;
        EXPECT_FALSE(IsElevated(copy.process.get()));
        // One updater window on the screen: the first one's is hidden.
        EXPECT_TRUE(WaitUntil(10000, [&] { return Find(first.pid(), kWindowClass) == nullptr; }));
        copy.LetGo();
        EXPECT_EQ(copy.process.ExitCode(), 5);
        const auto box = WaitBox(first.pid());
        ASSERT_TRUE(box);
        EXPECT_EQ(Narrow(box->text), kNoRightsGiven + Narrow(f.program));
        Press(*box, IDOK);
        EXPECT_EQ(first.ExitCode(5000), 1);  // at once: the box was its end
        EXPECT_TRUE(locked.Lift());
        EXPECT_TRUE(Everything(f) == before) << "before:\n" << Describe(before) << "after:\n" << Describe(Everything(f));
        return;
    }
    FAIL() << "the copy ended each time before it could be held";
}

// The folder opens before the copy looks at it: a copy without rights
// still touches nothing. A third updater of the program, started while the
// first one's box is open, is kept out by its lock, waits for it to end,
// then starts the program (version 1, still in place) with its own
// parameters.
TEST_F(Elevation, CopyWithoutAnAdministratorsRightsTouchesNothingEvenWhenTheFolderOpens) {
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        Layout f = Lay(L"abierta");
        auto before = Everything(f);
        ImmutableFolder locked(f.program);
        ASSERT_TRUE(locked.set());

        Updater first(f.fresh + L"/" + f.installed + L"/x", Updater::StandardUser{f.updater});
        ASSERT_NE(first.pid(), 0u);
        HeldCopy copy(first, f.updater);
        if (!copy.held()) continue;
        ASSERT_TRUE(locked.Lift());
        copy.LetGo();
        EXPECT_EQ(copy.process.ExitCode(), 5);
        const auto box = WaitBox(first.pid());
        ASSERT_TRUE(box);
        EXPECT_EQ(Narrow(box->text), kNoRightsGiven + Narrow(f.program));
        Updater third(f.fresh + L"/" + f.installed + L"/y");
        EXPECT_TRUE(UntilItWaitsForAnother(third));
        Press(*box, IDOK);
        EXPECT_EQ(first.ExitCode(5000), 1);
        EXPECT_EQ(third.ExitCode(), 5);
        EXPECT_FALSE(WaitBox(third.pid(), 0).has_value());
        ReadWhenLines(f.starters, 1);

        before[L"reiniciado.log"] = "v1|Y\n";  // the program in place, for the third one's user
        before[L"iniciado por.log"] = std::to_string(third.pid()) + "\n";
        EXPECT_TRUE(Everything(f) == before) << "before:\n" << Describe(before) << "after:\n" << Describe(Everything(f));
        return;
    }
    FAIL() << "the copy ended each time before it could be held";
}

// The copy is killed (as by Task Manager): it told nobody anything, so the
// first updater reads the disk, finds the old program in place, and says
// so in a box of its own.
TEST_F(Elevation, CopyKilledLeavesTheProgramAndTheFirstUpdaterSaysSo) {
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        Layout f = Lay(L"matada");
        ImmutableFolder locked(f.program);
        ASSERT_TRUE(locked.set());
        const auto before = Everything(f);

        Updater first(f.fresh + L"/" + f.installed + L"/x", Updater::StandardUser{f.updater});
        ASSERT_NE(first.pid(), 0u);
        HeldCopy copy(first, f.updater);
        if (!copy.held()) continue;
        Kill(copy.pid);  // with the code 9
        const auto box = WaitBox(first.pid());
        ASSERT_TRUE(box);
        EXPECT_EQ(Narrow(box->text), "No se actualizó.\r\n\r\nEl actualizador con permiso de administrador terminó "
                                     "sin acabar (código 9). Su programa sigue en su sitio:\r\n" +
                                         Narrow(f.installed));
        Press(*box, IDOK);
        EXPECT_EQ(first.ExitCode(5000), 1);
        EXPECT_TRUE(locked.Lift());
        EXPECT_TRUE(Everything(f) == before) << "before:\n" << Describe(before) << "after:\n" << Describe(Everything(f));
        return;
    }
    FAIL() << "the copy ended each time before it could be held";
}

}  // namespace
}  // namespace e2e
