// Crash safety on the fake: the order of copy, flush, rename and delete;
// a process ended at every change of an update, then run again; what the
// purge keeps; free backup names; full disks.
#include <optional>

#include "fake/program_images.h"
#include "form_fixture.h"
#include "killed_run.h"
#include "update/backup_names.h"

namespace {

const std::string kDir = "C:\\Prog\\";
const std::string kApp = kDir + "app.exe";
const std::string kNew = "\\\\srv\\dist\\app.exe";
const std::string kOld = kApp + ".2025010112";  // an earlier update's backup
const std::string kCopia = kApp + ".actualizador-copia.tmp";
const std::string kNueva = kApp + ".actualizador-nueva.tmp";
const std::string kAnterior = kApp + ".actualizador-anterior.tmp";
const std::string v0 = WholeImage("version 0 of the program"), v1 = WholeImage("version 1 of the program, longer"),
                  v2 = WholeImage("version 2 of the program, longest of all");

// Whether the program's volume takes hard links (NTFS) or not (FAT32): the
// backup is a second name of the program there, a copy here.
bool volumeHasLinks = false;

// One run of the whole updater over `files`, at the given local time;
// `killAt` ends it as the n-th change is asked. The exit code, or -1 when
// it was killed.
int RunOnce(std::map<std::string, FakeFile>& files, LocalTime now, bool newReachable,
            std::optional<std::size_t> killAt = {}, std::vector<std::string>* journal = nullptr) {
    FakePlatform fake;
    fake.files.files = files;
    fake.files.linkRefusal = volumeHasLinks ? 0 : 5;
    if (!newReachable) fake.files.files.erase(kNew);
    fake.system.now = now;
    fake.system.commandLine = "act.exe " + kNew + "/" + kApp + "/X";
    // A user who has waited through a few refused passes holds Escape.
    fake.system.escapeDown = [&] { return fake.system.keyReads > 5; };
    const int code = RunKilledAt(fake, killAt);
    if (!newReachable && files.count(kNew)) fake.files.files[kNew] = files[kNew];
    files = fake.files.files;
    if (journal) *journal = fake.files.journal;
    return code;
}

bool IsBackupName(const std::string& path) { return path.rfind(kApp + ".2", 0) == 0; }

// The promise at any instant: the installed path holds a whole version or
// nothing; every backup-named file is a whole copy; until the new version is
// in place whole, a whole copy of the old one exists.
void ExpectSafe(const std::map<std::string, FakeFile>& files, const std::string& when) {
    SCOPED_TRACE(when);
    const auto app = files.find(kApp);
    bool oldKept = false;
    if (app != files.end()) {
        EXPECT_TRUE(app->second.content == v1 || app->second.content == v2) << app->second.content;
        oldKept = app->second.content == v1;
    }
    for (const auto& [path, file] : files) {
        if (!IsBackupName(path)) continue;
        EXPECT_TRUE(file.content == v0 || file.content == v1 || file.content == v2)
            << path << ": " << file.content;
        oldKept = oldKept || file.content == v1;
    }
    const bool newInPlace = app != files.end() && app->second.content == v2;
    EXPECT_TRUE(oldKept || newInPlace) << "no whole copy of the old version";
}

std::map<std::string, FakeFile> Start() {
    std::map<std::string, FakeFile> files;
    files[kApp] = {v1};
    files[kOld] = {v0};
    files[kNew] = {v2};
    return files;
}

const LocalTime k1405{2026, 12, 16, 14, 5}, k1406{2026, 12, 16, 14, 6};
const std::string kBackup = kApp + ".20261216145";

TEST(Crash, ChangesComeInTheOrderThatKeepsEveryNameWhole) {
    volumeHasLinks = false;
    auto files = Start();
    std::vector<std::string> journal;
    ASSERT_EQ(RunOnce(files, k1405, true, {}, &journal), 0);
    const std::vector<std::string> expected = {
        "copy " + kNew + " " + kNueva,           // the new version, beside the program first
        "flush " + kNueva,                       // whole and on the disk
        "delete " + kOld,                        // the purge
        "link " + kApp + " " + kBackup,          // refused: this volume has no links
        "copy " + kApp + " " + kCopia,           // the backup, under a temporary name
        "flush " + kCopia,                       // on the disk
        "rename " + kCopia + " " + kBackup,      // whole, under its name
        "delete " + kApp,                        // only then the program goes
        "rename " + kNueva + " " + kApp,         // and the new version takes its name at once
    };
    EXPECT_EQ(journal, expected);

    // A new version that cannot be reached touches nothing at all.
    files = Start();
    ASSERT_EQ(RunOnce(files, k1405, false, {}, &journal), 1);
    EXPECT_TRUE(journal.empty());
    const auto start = Start();
    ASSERT_EQ(files.size(), start.size());
    for (const auto& [path, file] : start) EXPECT_EQ(files[path].content, file.content) << path;
}

TEST(Crash, WithLinksTheBackupIsTheProgramUnderASecondNameMadeInOneStep) {
    volumeHasLinks = true;
    auto files = Start();
    std::vector<std::string> journal;
    ASSERT_EQ(RunOnce(files, k1405, true, {}, &journal), 0);
    const std::vector<std::string> expected = {
        "copy " + kNew + " " + kNueva,
        "flush " + kNueva,
        "delete " + kOld,
        "link " + kApp + " " + kBackup,  // whole under its name at once: nothing copied or flushed
        "delete " + kApp,                // the program's name only: the backup keeps the file
        "rename " + kNueva + " " + kApp,
    };
    EXPECT_EQ(journal, expected);
    EXPECT_EQ(files[kBackup].content, v1);
    EXPECT_EQ(files[kApp].content, v2);
    volumeHasLinks = false;
}

// The first run ends at each change in turn; a second run, with the new
// version reachable or not, may itself end at each of its changes; a last
// run finishes the job. The promise holds after every run.
TEST(Crash, AnyCrashThenAnyRerunKeepsTheOldVersionAndALastRunFinishes) {
    for (const bool links : {false, true}) {
        volumeHasLinks = links;
        SCOPED_TRACE(links ? "a volume with links" : "a volume without links");
        std::vector<std::string> whole;
        {
            auto files = Start();
            RunOnce(files, k1405, true, {}, &whole);
        }
        for (std::size_t k1 = 0; k1 < whole.size(); ++k1) {
            for (const bool reachable : {true, false}) {
                std::vector<std::string> second;
                {
                    auto files = Start();
                    RunOnce(files, k1405, true, k1);
                    RunOnce(files, k1405, reachable, {}, &second);
                }
                for (std::size_t k2 = 0; k2 <= second.size(); ++k2) {
                    const std::string when = "first run killed at \"" + whole[k1] + "\", second run " +
                                             (reachable ? "with" : "without") + " the new version, " +
                                             (k2 < second.size() ? "killed at \"" + second[k2] + "\""
                                                                 : "to its end");
                    auto files = Start();
                    EXPECT_EQ(RunOnce(files, k1405, true, k1), -1);
                    ExpectSafe(files, when + ": after the first run");
                    const int code = RunOnce(files, k1405, reachable,
                                             k2 < second.size() ? std::optional<std::size_t>(k2) : std::nullopt);
                    ExpectSafe(files, when + ": after the second run");
                    if (k2 == second.size()) {
                        if (reachable) {
                            EXPECT_EQ(code, 0) << when;
                            EXPECT_EQ(files[kApp].content, v2) << when;
                        } else {
                            // Old program back (1), or none in place when there was none (4).
                            EXPECT_EQ(code, files.count(kApp) ? 1 : 4) << when;
                        }
                    }
                    EXPECT_EQ(RunOnce(files, k1406, true), 0) << when;
                    ExpectSafe(files, when + ": after the last run");
                    EXPECT_EQ(files[kApp].content, v2) << when;
                    for (const auto& [path, file] : files)
                        EXPECT_EQ(path.find(".actualizador-"), std::string::npos) << when << ": " << path;
                }
            }
        }
    }
    volumeHasLinks = false;
}

class Crashed : public FormTest {
protected:
    Crashed() {
        files.Put(kNew, v2);
        sys.now = k1405;
        sys.commandLine = "act.exe " + kNew + "/" + kApp + "/X";
        sys.escapeDown = [&] { return sys.keyReads > 5; };
    }
};

TEST_F(Crashed, MissingProgramWithBackupsIsInstalledWithNothingToBackUp) {
    files.Put(kOld, v0);
    files.Put(kApp + ".20261216139", v1);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(files.Content(kApp), v2);
    EXPECT_EQ(files.Content(kOld), v0);
    EXPECT_EQ(files.Content(kApp + ".20261216139"), v1);
    EXPECT_EQ(shell.operations.size(), 1u);  // only the new version's copy
    EXPECT_TRUE(window[Picture1(0)].visible);
    EXPECT_TRUE(window[Picture1(1)].visible);
    EXPECT_EQ(window.caption, "Nada que copiar: no está " + kApp);
    EXPECT_TRUE(std::none_of(dialogs.boxes.begin(), dialogs.boxes.end(),
                             [](const FakeDialogs::Box& b) { return b.text.find("#352") == 0; }));
}

// A rerun finishes the job a crashed run left: with no new version to
// install, the newest backup goes back to the program's place.
TEST_F(Crashed, MissingProgramAndNoNewVersionPutsTheNewestBackupBack) {
    files.files.erase(kNew);
    files.Put(kOld, v0);
    files.Put(kApp + ".2026121695", v0);         // 09:05
    files.Put(kApp + ".20261216115", v0);        // 11:05 (or 01:15)
    files.Put(kApp + ".20261216115-2", v1);      // the same minute, later
    files.Put(kApp + ".2notes", "notes");
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(files.Content(kApp), v1);
    EXPECT_EQ(dialogs.boxes.back().text,
              "No se instaló la nueva versión.\r\nSe devolvió a su sitio la versión anterior:\r\n" + kApp +
                  ".20261216115-2");
    for (const char* kept : {".2025010112", ".2026121695", ".20261216115", ".20261216115-2", ".2notes"})
        EXPECT_TRUE(files.Has(kApp + kept)) << kept;
}

// Only when the backup cannot be put back does the run end with no program,
// naming the backup that holds it.
TEST_F(Crashed, MissingProgramWhoseBackupCannotBePutBackNamesIt) {
    files.files.erase(kNew);
    files.Put(kApp + ".20261216115", v1);
    files.refuse = [](const std::string& op, const std::string& path) -> unsigned long {
        return op == "rename" && path == kAnterior ? 112 : 0;  // the disk is full
    };
    EXPECT_EQ(Run(), 4);
    EXPECT_FALSE(files.Has(kApp));
    EXPECT_FALSE(files.Has(kAnterior));
    EXPECT_EQ(dialogs.boxes.back().text,
              "No se pudo devolver su programa a su sitio.\r\nLa versión anterior está guardada en:\r\n" +
                  kApp + ".20261216115");
    EXPECT_EQ(files.Content(kApp + ".20261216115"), v1);
}

TEST_F(Crashed, OnlyThisUpdatersLeftoversOfThisProgramAreRemoved) {
    files.Put(kApp, v1);
    for (const char* gone : {"app.exe.actualizador-nueva.tmp", "APP.EXE.Actualizador-copia.TMP",
                             "app.exe.actualizador-anterior.tmp"})
        files.Put(kDir + gone, "half");
    // (The probe's names too: Windows deletes the probe whatever becomes of
    // the updater, so a file there is someone else's.)
    for (const char* kept : {"otro.exe.actualizador-nueva.tmp", "app.exe.actualizador-nueva.txt",
                             "app.exe.tmp", "xapp.exe.actualizador-nueva.tmp", "app.exe.actualizador-prueba.tmp",
                             "APP.EXE.ACTUALIZADOR-PRUEBA-2.TMP"})
        files.Put(kDir + kept, "someone's");
    EXPECT_EQ(Run(), 0);
    for (const char* gone : {"app.exe.actualizador-nueva.tmp", "APP.EXE.Actualizador-copia.TMP",
                             "app.exe.actualizador-anterior.tmp"})
        EXPECT_FALSE(files.Has(kDir + gone)) << gone;
    for (const char* kept : {"otro.exe.actualizador-nueva.tmp", "app.exe.actualizador-nueva.txt",
                             "app.exe.tmp", "xapp.exe.actualizador-nueva.tmp", "app.exe.actualizador-prueba.tmp",
                             "APP.EXE.ACTUALIZADOR-PRUEBA-2.TMP"})
        EXPECT_EQ(files.Content(kDir + kept), "someone's") << kept;
}

struct KeepCase {
    const char* what;
    bool installed;
    const char* installedContent;
    bool leftover;
    bool purged;
};

TEST_F(Crashed, PurgeKeepsEveryBackupUnlessTheProgramIsShownWhole) {
    for (const KeepCase& c : {KeepCase{"whole program", true, "v1", false, true},
                              KeepCase{"program missing", false, "", false, false},
                              KeepCase{"a crashed run's temporary file", true, "v1", true, false},
                              KeepCase{"an empty program", true, "", false, false},
                              KeepCase{"a program cut short", true, "cut", false, false}}) {
        FakePlatform fresh;
        fresh.files.Put(kOld, v0);
        const std::string content = std::string(c.installedContent) == "v1"    ? v1
                                    : std::string(c.installedContent) == "cut" ? v1.substr(0, v1.size() - 3)
                                                                                : "";
        if (c.installed) fresh.files.Put(kApp, content);
        if (c.leftover) fresh.files.Put(kNueva, "half");
        fresh.system.commandLine = "act.exe " + kNew + "/" + kApp + "/";  // copying only: a missing program too
        TestForm f(fresh.platform);
        f.ReadCommandLine();
        ASSERT_EQ(f.CheckUpdate().way, WayOut::Done) << c.what;
        f.RemoveLeftovers();
        f.PurgeOldBackups();
        EXPECT_EQ(fresh.files.Has(kOld), !c.purged) << c.what;
        EXPECT_FALSE(fresh.files.Has(kNueva)) << c.what;
        EXPECT_EQ(fresh.dialogs.boxes.size(), 0u) << c.what;  // kept or purged quietly
    }
}

TEST_F(Crashed, BackupNameTakenAfterItWasChosenGoesToTheNextFreeName) {
    files.Put(kApp, v1);
    files.onChange = [&](const std::string& entry) {
        if (entry == "rename " + kCopia + " " + kBackup) files.Put(kBackup, "someone else's");
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(files.Content(kBackup), "someone else's");
    EXPECT_EQ(files.Content(kBackup + "-2"), v1);
    EXPECT_EQ(files.Content(kApp), v2);
    EXPECT_FALSE(files.Has(kCopia));
    const auto box = std::find_if(dialogs.boxes.begin(), dialogs.boxes.end(),
                                  [](const FakeDialogs::Box& b) { return b.style == 0x10; });
    ASSERT_NE(box, dialogs.boxes.end());
    EXPECT_EQ(box->text, kApp + "\r\n" + kBackup + "\r\nEl archivo ya existe (código 183)");
}

TEST_F(Crashed, FullDiskDuringTheBackupLeavesNoBackupNameAndTheProgram) {
    files.Put(kApp, v1);
    files.refuse = [](const std::string& op, const std::string&) { return op == "copy" ? 112ul : 0ul; };
    int reads = 0;
    sys.escapeDown = [&] { return ++reads == 2; };
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(files.Content(kApp), v1);
    for (const auto& [path, file] : files.files)
        EXPECT_TRUE(path == kApp || path == kNew) << path;
}

TEST_F(Crashed, FullDiskDuringTheNewVersionsCopyLeavesTheProgramUntouched) {
    files.Put(kApp, v1);
    files.Put(kOld, v0);
    files.refuse = [](const std::string& op, const std::string& path) {
        return op == "copy" && path == kNueva ? 112ul : 0ul;
    };
    EXPECT_EQ(Run(), 1);  // the question answered No
    EXPECT_EQ(files.Content(kApp), v1);
    EXPECT_EQ(files.Content(kOld), v0);  // nothing purged either
    EXPECT_FALSE(files.Has(kBackup));
    EXPECT_FALSE(files.Has(kNueva));
}

// A disk that says it lacks the room is told before anything is written:
// the box names how much is missing; the program stays as it was.
TEST_F(Crashed, DiskTooFullForTheNewVersionIsToldWithTheRoomMissing) {
    files.Put(kApp, v1);
    files.freeSpace = 10;
    EXPECT_EQ(Run(), 1);
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[0].text, "No se actualizó.\r\n\r\nNo hay espacio en el disco del programa para la "
                                     "nueva versión: faltan 1 MB:\r\n" + kDir);
    EXPECT_EQ(dialogs.boxes[1].text, "No se actualizó.\r\n\r\n¿Desea reintentarlo?");
    EXPECT_EQ(files.Content(kApp), v1);
    EXPECT_TRUE(shell.operations.empty());
}

TEST_F(Crashed, ACopyReportedDoneButShortIsNotPutInPlace) {
    files.Put(kApp, v1);
    shell.before = [&](FileOperationRecord& r) {
        if (r.pFrom.rfind(kNew, 0) != 0) return;
        files.Put(kNueva, v2.substr(0, 5));
        shell.outcomes.push_back({0, false});
    };
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(files.Content(kApp), v1);
    EXPECT_FALSE(files.Has(kNueva));
    EXPECT_TRUE(window[Control::PictureError].visible);
    EXPECT_DOUBLE_EQ(window[Control::PictureError].top, 1200);  // step 2 failed
}

TEST_F(Crashed, FailedFlushOrRenameIsAFailedCopy) {
    for (const char* op : {"flush", "rename"}) {
        FakePlatform fresh;
        fresh.files.Put(kApp, v1);
        fresh.files.Put(kNew, v2);
        fresh.system.commandLine = sys.commandLine;
        fresh.system.now = k1405;
        fresh.files.refuse = [op](const std::string& o, const std::string& path) {
            return o == op && path == kNueva ? 5ul : 0ul;
        };
        TestForm f(fresh.platform);
        fresh.window.events = &f;
        f.Form_Load();
        f.Form_Activate();
        EXPECT_EQ(int(f.ExitCode()), 1) << op;
        EXPECT_EQ(fresh.files.Content(kApp), v1) << op;
        EXPECT_FALSE(fresh.files.Has(kNueva)) << op;
    }
}

}  // namespace
