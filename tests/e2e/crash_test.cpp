// Crash safety of the real exe under Wine: the updater is killed while it
// copies a large program, a run finds the program missing or its backup
// name taken, and the disk fills during the backup and during the install.
// Each scenario has its own folder, listed (names, sizes, which bytes)
// before and after every run, and the promise is checked at each of them:
// the installed path holds the whole old version, the whole new one or
// nothing; every file named like a backup is a whole copy; a whole copy of
// the old version exists until the new one is in place.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "e2e/rows.h"
#include "win32/wine_tools.h"

namespace e2e {
namespace {

const std::string kNoProgram =
    "No se pudo devolver su programa a su sitio.\r\nLa versión anterior está guardada en:\r\n";

struct Versions {
    std::string v0, v1, v2;  // an earlier update's backup, the installed one, the new one
    std::string NameOf(const std::string& bytes) const {
        if (bytes == v1) return "v1";
        if (bytes == v2) return "v2";
        if (bytes == v0) return "v0";
        return "PART";
    }
};

struct Scene {
    std::wstring dir, installed, fresh;
    const Versions* v;
    std::wstring Arguments() const { return fresh + L"/" + installed + L"/X"; }
    std::wstring Temporary(const wchar_t* what) const { return installed + L".actualizador-" + what + L".tmp"; }

    // Every file of the program's folder: name, size and whose bytes.
    std::string Listing() const {
        std::string out;
        for (const std::wstring& name : FilesIn(dir)) {
            const long long size = FileSize(dir + name);
            const bool known = size == (long long)v->v0.size() || size == (long long)v->v1.size() ||
                               size == (long long)v->v2.size();
            out += "  " + Narrow(name) + " " + std::to_string(size) + " " +
                   (known ? v->NameOf(Read(dir + name)) : "PART") + "\n";
        }
        return out;
    }

    // The promise; `newInPlace` once a run has installed the new version.
    void ExpectSafe(const std::string& when) const {
        const std::string listing = Listing();
        SCOPED_TRACE(when + ":\n" + listing);
        if (getenv("E2E_LISTINGS")) printf("-- %s:\n%s", when.c_str(), listing.c_str());
        const std::string app = Narrow(installed.substr(dir.size()));
        bool oldKept = false, newInPlace = false;
        for (const std::wstring& wname : FilesIn(dir)) {
            const std::string name = Narrow(wname);
            const long long size = FileSize(dir + wname);
            const bool whole = size == (long long)v->v0.size() || size == (long long)v->v1.size() ||
                               size == (long long)v->v2.size();
            const std::string what = whole ? v->NameOf(Read(dir + wname)) : "PART";
            if (name == app) {
                EXPECT_TRUE(what == "v1" || what == "v2") << "the installed path holds " << what;
                oldKept = oldKept || what == "v1";
                newInPlace = what == "v2";
            } else if (name.rfind(app + ".2", 0) == 0) {
                EXPECT_NE(what, "PART") << name << " is named like a backup";
                oldKept = oldKept || what == "v1";
            } else {
                EXPECT_NE(name.find(".actualizador-"), std::string::npos) << "a stranger: " << name;
            }
        }
        EXPECT_TRUE(oldKept || newInPlace) << "no whole copy of the old version";
    }
};

Scene MakeScene(const std::wstring& name, const Versions& v, const std::wstring& programFolder = L"") {
    Scene s;
    s.v = &v;
    const std::wstring root = Scratch(name);
    s.dir = programFolder.empty() ? root + L"Programa\\" : programFolder;
    CreateDirectoryW(s.dir.c_str(), nullptr);
    const std::wstring share = root + L"share\\";
    CreateDirectoryW(share.c_str(), nullptr);
    s.installed = s.dir + L"app.exe";
    s.fresh = share + L"app.exe";
    Put(s.installed, v.v1);
    Put(s.installed + L".2000010100", v.v0);  // an earlier update's backup: the purge is quiet
    Put(s.fresh, v.v2);
    SetEnvironmentVariableW(L"FIXTURE_LOG", (root + L"reiniciado.log").c_str());
    return s;
}

struct Outcome {
    long code = -1;
    std::vector<std::string> boxes;
};

// Runs the updater to its end as a user would: every box is read and
// answered (the retry question with `retry`); once the update is over and
// the window stays, the user closes it.
Outcome RunToEnd(const Scene& s, bool retry) {
    Outcome o;
    Updater u(s.Arguments());
    bool declined = false;
    int yes = 0;
    for (int idle = 0;;) {
        if (!u.Running()) {
            o.code = u.ExitCode();
            return o;
        }
        if (auto box = WaitBox(u.pid(), 500)) {
            idle = 0;
            o.boxes.push_back(Narrow(box->text));
            s.ExpectSafe("while the box \"" + o.boxes.back().substr(0, 24) + "\" is open");
            const bool question = o.boxes.back() == kRetry;
            const bool again = retry && ++yes <= 3;  // a user tries a few times, not for ever
            declined = declined || (question && !again);
            Press(*box, question ? (again ? IDYES : IDNO) : IDOK);
            continue;
        }
        // Over: after a declined question, once the program is back whole or
        // the user was told where the backup is; or the window waits long.
        const bool back = FileSize(s.installed) == (long long)s.v->v1.size() &&
                          FileSize(s.Temporary(L"anterior")) < 0;
        const bool told = !o.boxes.empty() && o.boxes.back().rfind(kNoProgram, 0) == 0;
        if ((declined && (back || told)) || ++idle > 120) {
            PostMessageW(u.Window(1000), WM_CLOSE, 0, 0);
            o.code = u.ExitCode();
            return o;
        }
    }
}

// Starts the updater and kills it as soon as `instant` holds; false when
// the run ended, or a minute passed, without it. Looking for a box is slow
// under Wine, so between looks only the instant is polled.
bool KillAt(const Scene& s, const std::function<bool()>& instant, bool answerNo = false) {
    Updater u(s.Arguments());
    const DWORD start = GetTickCount();
    DWORD looked = start;
    while (GetTickCount() - start < 60000 && u.Running()) {
        if (instant()) {
            Kill(u.pid());
            return true;
        }
        if (answerNo && GetTickCount() - looked >= 20) {  // the retry question, answered at once
            looked = GetTickCount();
            if (const HWND box = Find(u.pid(), L"#32770")) PostMessageW(box, WM_COMMAND, IDNO, 0);
        }
    }
    return false;
}

// A temporary file of the updater part-written: the copy is under way.
std::function<bool()> Growing(const Scene& s, const wchar_t* what, const std::string& whole) {
    const std::wstring path = s.Temporary(what);
    return [path, &whole] {
        const long long size = FileSize(path);
        return size > 0 && size < (long long)whole.size();
    };
}

class Crash : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        big_ = new Versions{"copia de una actualización anterior",
                            Program(Env(L"APP_V1"), 96u << 20, 1), Program(Env(L"APP_V2"), 100u << 20, 2)};
    }
    static void TearDownTestSuite() { delete big_; }
    static Versions* big_;
};
Versions* Crash::big_ = nullptr;

// A FAT volume mounted through FUSE (this kernel mounts no vfat): no hard
// links there, so the backup is a copy, as on a USB stick or an old disk.
// `filler` bytes of it are taken by a file that Free() deletes.
class FatDisk {
public:
    FatDisk(const std::wstring& name, int megabytes, int fillerMegabytes = 0) {
        unix_ = "/tmp/e2e-fat-" + std::to_string(GetCurrentProcessId()) + "-" + Narrow(name);
        const std::string image = unix_ + ".img";
        LinuxShell("fusermount -u " + unix_ + " 2>/dev/null; rm -f " + image + "; mkdir -p " + unix_);
        mounted_ = LinuxShell("truncate -s " + std::to_string(megabytes) + "M " + image + " && mkfs.fat " +
                                  image + " >/dev/null && fusefat -o rw+ " + image + " " + unix_ + " >/dev/null 2>&1",
                              30000) &&
                   (fillerMegabytes == 0 || LinuxShell("head -c " + std::to_string(fillerMegabytes) +
                                                           "M /dev/zero > " + unix_ + "/relleno", 60000));
        folder_ = WindowsPath(Widen(unix_)) + L"\\Programa\\";
    }
    ~FatDisk() {
        if (!LinuxShell("fusermount -u " + unix_)) LinuxShell("umount -l " + unix_);
        LinuxShell("rm -f " + unix_ + ".img; rmdir " + unix_);
    }
    bool mounted() const { return mounted_; }
    bool Free() { return LinuxShell("rm -f " + unix_ + "/relleno"); }
    const std::wstring& folder() const { return folder_; }

private:
    std::string unix_;
    std::wstring folder_;
    bool mounted_ = false;
};

struct KillCase {
    const wchar_t* growing;  // the temporary file whose growth is the instant; names the case
    bool newReachable;       // in the killed run
    // The killed run begins where a crashed run left off: no program, its
    // backup beside it (the old program is put back only then).
    bool afterACrash;
};

// Each instant, then a second run with the new version reachable, or one
// without it and a third with it: the job is finished in the end. The new
// version is copied beside the program first ("nueva"), then the backup is
// copied where the volume has no links ("copia"); the program is put back
// ("anterior") when a crashed run left none and the new version cannot be had.
TEST_F(Crash, KilledWhileCopyingThenRunAgain) {
    const Versions& v = *big_;
    for (const KillCase& c : {KillCase{L"copia", true, false}, KillCase{L"nueva", true, false},
                              KillCase{L"anterior", false, true}}) {
        for (const bool reachable : {true, false}) {
            const std::wstring name = std::wstring(L"kill-") + c.growing + (reachable ? L"-si" : L"-no");
            SCOPED_TRACE(Narrow(name));
            // A fast disk copies in a blink that a poll can miss: a missed
            // instant is tried again in a fresh folder, a few times.
            std::optional<Scene> killed;
            std::vector<std::unique_ptr<FatDisk>> fats;
            for (int attempt = 1; !killed && attempt <= 5; ++attempt) {
                // The backup is copied, and copied back, only where the
                // volume refuses links; elsewhere each is a second name made
                // in one step.
                const bool copied = std::wstring(c.growing) != L"nueva";
                std::unique_ptr<FatDisk> fat;
                if (copied) {
                    fat = std::make_unique<FatDisk>(name + L"-" + std::to_wstring(attempt), 480);
                    ASSERT_TRUE(fat->mounted()) << "no FAT volume through FUSE (fusefat, /dev/fuse)";
                    fats.push_back(std::move(fat));
                }
                Scene s = MakeScene(name + L"-" + std::to_wstring(attempt), v,
                                    copied ? fats.back()->folder() : L"");
                if (c.afterACrash) MoveFileW(s.installed.c_str(), (s.installed + L".20251216145").c_str());
                s.ExpectSafe("before");
                if (!c.newReachable) DeleteFileW(s.fresh.c_str());
                const std::string& whole = std::wstring(c.growing) == L"nueva" ? v.v2 : v.v1;
                if (KillAt(s, Growing(s, c.growing, whole), !c.newReachable)) killed = s;
                else printf("%s: the copy was not seen under way in attempt %d\n", Narrow(name).c_str(), attempt);
            }
            ASSERT_TRUE(killed) << "the copy was never seen under way";
            const Scene& s = *killed;
            s.ExpectSafe("killed while " + Narrow(c.growing) + " was being written");
            EXPECT_GT(FileSize(s.Temporary(c.growing)), 0) << s.Listing();
            if (!c.newReachable) Put(s.fresh, v.v2);

            if (!reachable) {
                DeleteFileW(s.fresh.c_str());
                const Outcome second = RunToEnd(s, false);
                s.ExpectSafe("after a run without the new version");
                if (FileSize(s.installed) < 0) {
                    EXPECT_EQ(second.code, 4);
                    ASSERT_FALSE(second.boxes.empty());
                    EXPECT_EQ(second.boxes.back().rfind(kNoProgram, 0), 0u) << second.boxes.back();
                } else {
                    EXPECT_EQ(second.code, 1);
                    EXPECT_TRUE(Holds(s.installed, v.v1));
                }
                for (const wchar_t* what : {L"copia", L"nueva", L"anterior"})
                    EXPECT_LT(FileSize(s.Temporary(what)), 0) << Narrow(what);
                Put(s.fresh, v.v2);
            }
            const Outcome last = RunToEnd(s, true);
            s.ExpectSafe("after a run with the new version");
            EXPECT_EQ(last.code, 0);
            EXPECT_TRUE(Holds(s.installed, v.v2));
            for (const std::string& box : last.boxes) EXPECT_EQ(box.find("#352"), std::string::npos) << box;
        }
    }
}

// The one instant with no program at its path: its name deleted, the new
// version whole beside it and not yet renamed. It lasts a moment: the
// program is held, as one still exiting, and let go; the updater is held
// still the moment the name is gone, then killed. A missed instant is tried
// again in a fresh folder. Then a run with the new version, or one without
// it and one with it.
TEST_F(Crash, KilledBetweenTheDeleteAndTheRenameThenRunAgain) {
    Versions v{"copia de una actualización anterior", Read(Env(L"APP_V1")), Read(Env(L"APP_V2"))};
    constexpr int kKills = 3;  // of each kind of run after it
    int attempts = 0;
    for (const bool reachable : {true, false}) {
        for (int kill = 1; kill <= kKills; ++kill) {
            const std::wstring name = std::wstring(L"entre borrar y renombrar ") + (reachable ? L"si " : L"no ") +
                                      std::to_wstring(kill);
            SCOPED_TRACE(Narrow(name));
            std::optional<Scene> killed;
            for (int attempt = 1; !killed && attempt <= 40; ++attempt) {
                ++attempts;
                Scene s = MakeScene(name + L" " + std::to_wstring(attempt), v);
                FileHeld held(s.installed);
                Updater u(s.Arguments());
                const HWND w = u.Window();
                ASSERT_TRUE(w && WaitUntil(20000, [&] { return ShowsFailed(w, Tick1); }));
                Threads threads(u.pid());
                const std::wstring staged = s.Temporary(L"nueva");
                held.Release();
                const DWORD start = GetTickCount();
                while (GetFileAttributesW(s.installed.c_str()) != INVALID_FILE_ATTRIBUTES &&
                       GetTickCount() - start < 10000) {
                }
                threads.Suspend();
                if (FileSize(s.installed) < 0 && FileSize(staged) == (long long)v.v2.size()) {
                    Kill(u.pid());
                    killed = s;
                } else {
                    threads.Resume();
                    EXPECT_EQ(u.ExitCode(), 0);
                    s.ExpectSafe("the instant missed");
                }
            }
            ASSERT_TRUE(killed) << "the instant was never caught";
            const Scene& s = *killed;
            s.ExpectSafe("killed with the program's name gone");
            EXPECT_LT(FileSize(s.installed), 0) << s.Listing();
            if (!reachable) {
                DeleteFileW(s.fresh.c_str());
                const Outcome second = RunToEnd(s, false);
                s.ExpectSafe("after a run without the new version");
                EXPECT_EQ(second.code, 1);
                EXPECT_TRUE(Holds(s.installed, v.v1));
                ASSERT_FALSE(second.boxes.empty());
                EXPECT_EQ(second.boxes.back().rfind("No se instaló la nueva versión.\r\nSe devolvió a su sitio la "
                                                    "versión anterior:\r\n" + Narrow(s.installed) + ".",
                                                    0),
                          0u)
                    << second.boxes.back();
                Put(s.fresh, v.v2);
            }
            const Outcome last = RunToEnd(s, true);
            s.ExpectSafe("after a run with the new version");
            EXPECT_EQ(last.code, 0);
            EXPECT_TRUE(Holds(s.installed, v.v2));
            EXPECT_EQ(last.boxes, std::vector<std::string>{});
            // The killed run's backup, and nothing else beside the program.
            const auto names = FilesIn(s.dir);
            ASSERT_EQ(names.size(), 2u) << s.Listing();
            EXPECT_TRUE(Holds(s.dir + names[1], v.v1));
        }
    }
    printf("the instant between the delete and the rename: caught %d times in %d attempts\n", 2 * kKills,
           attempts);
}

TEST_F(Crash, MissingProgramWithAnOlderBackupIsInstalledAndTheBackupKept) {
    Versions v{"", "programa version uno", "programa version dos, nueva"};
    v.v1 = Read(Env(L"APP_V1"));
    v.v2 = Read(Env(L"APP_V2"));
    Scene s = MakeScene(L"falta programa", v);
    DeleteFileW((s.installed + L".2000010100").c_str());
    const std::wstring backup = s.installed + L".20251216145";
    MoveFileW(s.installed.c_str(), backup.c_str());
    s.ExpectSafe("before");
    Updater u(s.Arguments());
    const HWND w = u.Window();
    ASSERT_NE(w, nullptr);
    std::wstring caption;
    EXPECT_TRUE(WaitUntil(5000, [&] {
        caption = Caption(w);
        return caption.rfind(L"Nada que copiar", 0) == 0 || !u.Running();
    }));
    EXPECT_EQ(Narrow(caption), "Nada que copiar: no está " + Narrow(s.installed));
    EXPECT_EQ(u.ExitCode(), 0);
    s.ExpectSafe("after");
    EXPECT_TRUE(Holds(s.installed, v.v2));
    EXPECT_TRUE(Holds(backup, v.v1));
    EXPECT_EQ(FilesIn(s.dir), (std::vector<std::wstring>{L"app.exe", L"app.exe.20251216145"}));
}

TEST_F(Crash, TakenBackupNameIsNeverOverwritten) {
    Versions v{"otro archivo, no una copia", Read(Env(L"APP_V1")), Read(Env(L"APP_V2"))};
    Scene s = MakeScene(L"nombre ocupado", v);
    DeleteFileW((s.installed + L".2000010100").c_str());
    // The backup names of this minute and the next, kept from an earlier run
    // (held open, so the purge cannot remove them).
    std::vector<std::wstring> taken;
    std::vector<std::unique_ptr<FileHeld>> held;
    SYSTEMTIME now;
    GetLocalTime(&now);
    for (int m = 0; m < 2; ++m) {
        FILETIME ft;
        SystemTimeToFileTime(&now, &ft);
        ULARGE_INTEGER t{{ft.dwLowDateTime, ft.dwHighDateTime}};
        t.QuadPart += ULONGLONG(m) * 60 * 10000000;
        ft = {t.LowPart, t.HighPart};
        SYSTEMTIME st;
        FileTimeToSystemTime(&ft, &st);
        wchar_t stamp[32];
        swprintf(stamp, 32, L".%04d%02d%02d%d%d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute);
        taken.push_back(s.installed + stamp);
        Put(taken.back(), v.v0);
        held.push_back(std::make_unique<FileHeld>(taken.back()));
    }
    s.ExpectSafe("before");
    Updater u(s.Arguments());
    const HWND w = u.Window();
    auto notice = WaitBox(u.pid());  // the purge could not delete them
    ASSERT_TRUE(notice);
    EXPECT_NE(Narrow(notice->text).find("Causa:70."), std::string::npos) << Narrow(notice->text);
    Press(*notice, IDOK);
    std::wstring caption;
    WaitUntil(5000, [&] {
        caption = Caption(w);
        return caption.rfind(L"Renombrando", 0) == 0 || !u.Running();
    });
    EXPECT_EQ(u.ExitCode(), 0);
    held.clear();
    s.ExpectSafe("after");
    for (const auto& t : taken) EXPECT_TRUE(Holds(t, v.v0)) << Narrow(t);
    EXPECT_TRUE(Holds(s.installed, v.v2));
    const std::wstring chosen = caption.substr(caption.find(L" como ") + 6);
    EXPECT_TRUE(chosen == taken[0] + L"-2" || chosen == taken[1] + L"-2") << Narrow(caption);
    EXPECT_TRUE(Holds(chosen, v.v1));
}

// A small disk of its own, a tmpfs mounted for one scenario and unmounted
// when it ends, however it ends.
class SmallDisk {
public:
    SmallDisk(const std::wstring& name, long long bytes) {
        unix_ = "/tmp/e2e-disco-" + std::to_string(GetCurrentProcessId()) + "-" + Narrow(name);
        LinuxShell("umount -l " + unix_ + " 2>/dev/null; mkdir -p " + unix_);
        mounted_ = LinuxShell("mount -t tmpfs -o size=" + std::to_string(bytes) + " tmpfs " + unix_);
        folder_ = WindowsPath(Widen(unix_)) + L"\\";
    }
    ~SmallDisk() {
        if (!LinuxShell("umount " + unix_)) LinuxShell("umount -l " + unix_);
        LinuxShell("rmdir " + unix_);
    }
    bool mounted() const { return mounted_; }
    bool Resize(long long bytes) {
        return LinuxShell("mount -o remount,size=" + std::to_string(bytes) + " " + unix_);
    }
    const std::wstring& folder() const { return folder_; }

private:
    std::string unix_;
    std::wstring folder_;
    bool mounted_ = false;
};

// The disk lacks room for the backup's copy (the new version, small, is
// beside the program already): the user is told how much is missing, and
// the backup is tried again every 2 s; nothing bears a backup's name until
// the user makes room.
TEST_F(Crash, DiskFullDuringTheBackupLeavesNoBackupNameUntilThereIsRoom) {
    Versions v{"", Program(Env(L"APP_V1"), 8u << 20, 3), Program(Env(L"APP_V2"), 2u << 20, 4)};
    // A volume without links, so that the backup is a copy, with room for
    // the program, the new version beside it and little more.
    FatDisk disk(L"copia", 32, 18);
    ASSERT_TRUE(disk.mounted()) << "no FAT volume through FUSE (fusefat, /dev/fuse)";
    Scene s = MakeScene(L"disco lleno copia", v, disk.folder());
    DeleteFileW((s.installed + L".2000010100").c_str());
    s.ExpectSafe("before");
    Updater u(s.Arguments());
    const HWND w = u.Window();
    auto notice = WaitBox(u.pid());  // no earlier backup
    ASSERT_TRUE(notice);
    Press(*notice, IDOK);
    // What the box should say: the copy's path, as the title bar names it,
    // and the megabytes missing on the disk as it is now.
    const auto roomBox = [&] {
        ULARGE_INTEGER free{};
        GetDiskFreeSpaceExW(s.dir.c_str(), &free, nullptr, nullptr);
        const long long lacking = ((long long)v.v1.size() - (long long)free.QuadPart + (1 << 20) - 1) >> 20;
        const std::string caption = Narrow(Caption(w)), as = " como ";
        return Narrow(s.installed) + "\r\n" + caption.substr(caption.find(as) + as.size()) +
               "\r\nNo hay espacio en el disco del programa para la copia de seguridad: faltan " +
               std::to_string(lacking) + " MB";
    };
    auto failed = WaitBox(u.pid(), 30000);
    ASSERT_TRUE(failed);
    EXPECT_EQ(Narrow(failed->text), roomBox());
    s.ExpectSafe("the backup failed");
    Press(*failed, IDOK);
    auto again = WaitBox(u.pid(), 10000);
    ASSERT_TRUE(again);
    EXPECT_EQ(Narrow(again->text), roomBox());
    s.ExpectSafe("the backup failed again");
    EXPECT_TRUE(Holds(s.installed, v.v1));
    // The user makes room; the next pass backs up and the update goes on.
    ASSERT_TRUE(disk.Free());
    Press(*again, IDOK);
    EXPECT_EQ(u.ExitCode(), 0);
    s.ExpectSafe("after");
    EXPECT_TRUE(Holds(s.installed, v.v2));
    const auto names = FilesIn(s.dir);
    ASSERT_EQ(names.size(), 2u) << s.Listing();
    EXPECT_TRUE(Holds(s.dir + names[1], v.v1));  // the backup, whole
}

// The disk has no room for the new version: the user is told so, and asked
// whether to retry, before anything of the program is touched; "No" leaves
// the folder as it was, the earlier backup included.
TEST_F(Crash, DiskWithoutRoomForTheNewVersionLeavesTheProgramUntouched) {
    Versions v{"x", Program(Env(L"APP_V1"), 8u << 20, 5), Program(Env(L"APP_V2"), 16u << 20, 6)};
    SmallDisk disk(L"nueva", 20 << 20);
    ASSERT_TRUE(disk.mounted());
    Scene s = MakeScene(L"disco lleno nueva", v, disk.folder());
    s.ExpectSafe("before");
    const std::string before = s.Listing();
    ULARGE_INTEGER free{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(s.dir.c_str(), &free, nullptr, nullptr));
    const long long lacking = ((long long)v.v2.size() - (long long)free.QuadPart + (1 << 20) - 1) >> 20;
    const Outcome o = RunToEnd(s, false);
    s.ExpectSafe("after");
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.boxes, (std::vector<std::string>{"No se actualizó.\r\n\r\nNo hay espacio en el disco del programa "
                                                 "para la nueva versión: faltan " + std::to_string(lacking) +
                                                     " MB:\r\n" + Narrow(s.dir),
                                                 kRetry}));
    EXPECT_EQ(s.Listing(), before);
}

}  // namespace
}  // namespace e2e
