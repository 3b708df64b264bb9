// The program held by others while it is updated: the program that
// started the update waited for by its process, everyone else's running
// copy stepped aside, a holder that allows no rename waited for, the
// holder named in the title bar, and a delete that leaves no name taken.
// Form1 on the fake, one file (a program that is a folder: folder_test.cpp).
#include <algorithm>

#include "fake/program_images.h"
#include "form_fixture.h"
#include "killed_run.h"
#include "update/backup_names.h"
#include "update/held_program.h"

namespace {

const std::string kApp = "C:\\Prog\\app.exe";
const std::string kNew = "\\\\srv\\dist\\app.exe";
const std::string kAside = kApp + ".actualizador-vieja.tmp";
const std::string kStaged = kApp + ".actualizador-nueva.tmp";
const std::string kOldBackup = kApp + ".2025010112";

// Who holds the program's file as the update reaches its delete.
enum class Caller { None, RunsUntilLater, EndedAlready, NotTheProgram, IdGivenAgain };
enum class Others { None, AllowRename, AllowNoRenameTwice };

struct Holders {
    const char* what;
    Caller caller;
    Others others;
    // What the run does: waits on the caller's process (never a pause of
    // a delete in use meanwhile), pauses of a delete in use, and whether
    // the old file is left aside.
    bool waitsForCaller;
    int pauses;
    bool aside;
};

constexpr std::uint32_t kCallerRunsFor = 700;  // the caller ends this long after the update reaches step 1

const Holders kHolders[] = {
    {"nobody", Caller::None, Others::None, false, 0, false},
    {"the caller, until it ends", Caller::RunsUntilLater, Others::None, true, 0, false},
    {"the caller, ended already", Caller::EndedAlready, Others::None, false, 0, false},
    {"a launcher that is not the program", Caller::NotTheProgram, Others::None, false, 0, false},
    {"a parent whose id was given again", Caller::IdGivenAgain, Others::None, false, 0, false},
    {"other sessions' running copies", Caller::None, Others::AllowRename, false, 0, true},
    {"the caller, then other sessions' copies", Caller::RunsUntilLater, Others::AllowRename, true, 0, true},
    {"a holder that allows no rename", Caller::None, Others::AllowNoRenameTwice, false, 2, false},
    {"the caller, then a holder that allows no rename", Caller::RunsUntilLater, Others::AllowNoRenameTwice, true, 2, false},
};

class HeldProgram : public FormTest, public ::testing::WithParamInterface<Holders> {
protected:
    HeldProgram() {
        files.Put(kApp, WholeImage("v1"));
        files.Put(kNew, WholeImage("v2"));
        files.Put(kOldBackup, WholeImage("v0"));
        sys.now = {2026, 12, 16, 14, 5};
        sys.commandLine = "\"C:\\x\\actualizador.exe\" " + kNew + "/" + kApp + "/-x";
    }

    // The program's file as the holders hold it, set once the update
    // reaches step 1 (after its backup): the caller runs it as a running
    // copy does (renamed, never deleted) until it ends.
    void Hold(const Holders& row) {
        callerKey_ = files.Key(kApp);
        fake.processes.clock = &sys.tick;
        switch (row.caller) {
            case Caller::None: break;
            case Caller::RunsUntilLater:
            case Caller::EndedAlready:
            case Caller::IdGivenAgain: fake.processes.callerKey = callerKey_; break;
            case Caller::NotTheProgram: fake.processes.callerKey = "id:launcher"; break;
        }
        fake.processes.callerStartedFirst = row.caller != Caller::IdGivenAgain;
        fake.processes.callerEndsAt = row.caller == Caller::EndedAlready ? 0 : sys.tick + kCallerRunsFor;
        FakeFile& app = files.files.at(kApp);
        if (row.caller == Caller::RunsUntilLater) {
            app.refusals = -1;
            app.refusalCode = 5;
        }
        fake.processes.onCallerEnds = [this, row] {
            callerEnded_ = true;
            FakeFile& held = files.files.at(kApp);
            held.refusals = row.others == Others::AllowRename ? -1 : row.others == Others::AllowNoRenameTwice ? 2 : 0;
            held.refusalCode = row.others == Others::AllowRename ? 5 : 32;
        };
        if (row.caller != Caller::RunsUntilLater) fake.processes.onCallerEnds();
    }
    std::string callerKey_;
    bool callerEnded_ = false;
};

TEST_P(HeldProgram, WaitsOnlyForTheCallerAndStepsEveryoneElseAside) {
    const Holders& row = GetParam();
    bool renamedWhileCallerRan = false;
    files.onChange = [&](const std::string& change) {
        if (change == "rename " + kStaged + " " + kApp && row.caller == Caller::RunsUntilLater)
            renamedWhileCallerRan = !callerEnded_;
    };
    shell.before = [&](FileOperationRecord&) {
        if (callerKey_.empty()) Hold(row);  // the new version is being copied: the holders are there
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(files.Content(kApp), WholeImage("v2"));
    ASSERT_EQ(shell.launches.size(), 1u);
    EXPECT_FALSE(renamedWhileCallerRan);
    EXPECT_EQ(fake.processes.waits > 0, row.waitsForCaller);
    if (row.waitsForCaller) {
        EXPECT_GE(sys.tick, fake.processes.callerEndsAt);
    }
    EXPECT_EQ(std::count(sys.sleeps.begin(), sys.sleeps.end(), 40u), row.pauses);
    EXPECT_EQ(files.Has(kAside), row.aside);
    if (row.aside) {
        EXPECT_EQ(files.Content(kAside), WholeImage("v1"));
    }
    EXPECT_EQ(files.Content(kApp + ".20261216145"), WholeImage("v1"));  // the backup, never the aside file
    EXPECT_FALSE(files.Has(kOldBackup));  // the purge ran: nothing here looks like a crash
    EXPECT_TRUE(files.claimed.empty());
    EXPECT_EQ(window.caption.find("en uso"), std::string::npos);  // nobody named: the Restart Manager told nothing
}

INSTANTIATE_TEST_SUITE_P(OneFile, HeldProgram, ::testing::ValuesIn(kHolders),
                         [](const auto& info) { return "Row" + std::to_string(info.index); });

class Held : public HeldProgram {
protected:
    // A machine of its own, for a test that runs the update more than once:
    // the program and its new version as the fixture lays them out.
    void LayOut(FakePlatform& other) const {
        other.files.Put(kApp, WholeImage("v1"));
        other.files.Put(kNew, WholeImage("v2"));
        other.system.now = sys.now;
        other.system.commandLine = sys.commandLine;
    }
};

// Escape during the caller's wait gives up (1), the close cancels (2):
// the program stays, untouched, as in any wait on step 1.
TEST_F(Held, EscapeOrTheCloseDuringTheCallersWaitLeaveTheProgram) {
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "the close");
        FakePlatform fake;
        LayOut(fake);
        fake.processes.callerKey = fake.files.Key(kApp);
        fake.processes.callerEndsAt = 1000000;
        if (escape) {
            fake.system.escapeDown = [&] { return fake.processes.waits >= 3; };
        } else {
            fake.window.pending.push_back({});
            fake.window.pending.push_back({});
            fake.window.pending.push_back({[&] { fake.window.QueueClose(); }});
        }
        EXPECT_EQ(RunKilledAt(fake, {}), escape ? 1 : 2);
        EXPECT_EQ(fake.files.Content(kApp), WholeImage("v1"));
        EXPECT_FALSE(fake.files.Has(kAside));
        EXPECT_TRUE(fake.shell.launches.empty());
        EXPECT_GE(fake.processes.waits, 3);
        EXPECT_TRUE(fake.window[Control::PictureError].visible);
        EXPECT_DOUBLE_EQ(fake.window[Control::PictureError].top, 900);  // the cross on step 1
    }
}

// Where the volume keeps a deleted name while a reader that shares the
// delete (a virus scanner) still has the file open, the program's file is
// renamed aside before its delete: the new version takes the name at once.
// A plain delete would have left the name taken, and the rename refused.
TEST_F(Held, ADeleteLeavesNoNameTakenWhereTheVolumeKeepsIt) {
    for (const bool freesNames : {true, false}) {
        SCOPED_TRACE(freesNames ? "a volume that frees names" : "a volume that keeps them");
        FakePlatform fake;
        LayOut(fake);
        fake.files.files[kApp].readSharingDelete = true;
        fake.files.freesNamesAtOnce = freesNames;
        EXPECT_EQ(RunKilledAt(fake, {}), 0);
        EXPECT_EQ(fake.files.Content(kApp), WholeImage("v2"));
        EXPECT_TRUE(fake.system.sleeps.size() == 1u + 20u);  // no pause of a delete in use
        const bool renamedAside = std::count(fake.files.journal.begin(), fake.files.journal.end(),
                                             "rename " + kApp + " " + kAside) == 1;
        EXPECT_EQ(renamedAside, !freesNames);
        EXPECT_FALSE(fake.files.Has(kAside));                      // deleted there: gone once the reader lets go
        EXPECT_EQ(fake.files.pendingNames.count(kAside), freesNames ? 0u : 1u);
    }
}

// The fault the rename aside mends: on such a volume a plain delete keeps
// the program's name, and the new version cannot take it.
TEST(PendingName, APlainDeleteKeepsTheNameWhileTheReaderHasTheFile) {
    FakePlatform fake;
    fake.files.freesNamesAtOnce = false;
    fake.files.Put(kApp, "v1");
    fake.files.Put(kStaged, "v2");
    fake.files.files[kApp].readSharingDelete = true;
    std::string key;
    ASSERT_EQ(fake.files.Claim(kApp, key), 0u);
    EXPECT_EQ(fake.files.DeleteClaimedFreeingName(kApp, ""), kNoFreeingDelete);
    ASSERT_EQ(fake.files.DeleteClaimed(kApp, ""), 0u);
    EXPECT_EQ(fake.files.Rename(kStaged, kApp), 5u);
    fake.files.ReaderLetsGo(kApp);
    EXPECT_EQ(fake.files.Rename(kStaged, kApp), 0u);
}

// Aside names still taken (a file held from an earlier update, a name a
// reader keeps after its delete) are passed by, up to "vieja-9"; with
// every one taken the name is not freed and the program is waited for.
TEST(SteppedAside, TakenAsideNamesArePassedByUpToTheLast) {
    struct Case {
        int filesAside, pendingAside;
        const char* lands;  // "" when none is free
    };
    const Case cases[] = {{0, 0, "vieja"}, {1, 0, "vieja-2"}, {2, 1, "vieja-4"}, {8, 0, "vieja-9"}, {8, 1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lands);
        FakePlatform fake;
        fake.files.Put(kApp, "v1");
        fake.files.files[kApp].refusals = -1;
        fake.files.files[kApp].refusalCode = 5;  // others run it
        const auto asideName = [](int n) {
            return TemporaryPathOf(kApp, n == 1 ? "vieja" : ("vieja-" + std::to_string(n)).c_str());
        };
        for (int n = 1; n <= c.filesAside; ++n) fake.files.Put(asideName(n), "older");
        for (int n = c.filesAside + 1; n <= c.filesAside + c.pendingAside; ++n) fake.files.pendingNames.insert(asideName(n));
        std::string key, aside;
        ASSERT_EQ(fake.files.Claim(kApp, key), 0u);
        const unsigned long code = FreeProgramsName(fake.platform, kApp, "", aside);
        if (*c.lands) {
            EXPECT_EQ(code, 0u);
            EXPECT_EQ(aside, TemporaryPathOf(kApp, c.lands));
            EXPECT_EQ(fake.files.Content(aside), "v1");
            EXPECT_FALSE(fake.files.Has(kApp));
            EXPECT_TRUE(fake.files.claimed.empty());
            EXPECT_LE(FileNameOf(aside).size() - FileNameOf(kApp).size(), 26u);
        } else {
            EXPECT_EQ(code, 5u);
            EXPECT_EQ(fake.files.Content(kApp), "v1");
            EXPECT_EQ(fake.files.claimed.count(kApp), 1u);  // still claimed under its name
        }
    }
}

// Every aside name taken, on a volume without a delete that frees the name
// (Wine's, a share's, FAT): a program nobody holds any more is deleted
// plainly, never waited for in vain; one that others still run is waited for.
TEST(SteppedAside, WithEveryNameTakenAProgramLetGoIsDeletedAllTheSame) {
    for (const bool othersRunIt : {false, true}) {
        SCOPED_TRACE(othersRunIt ? "others still run it" : "nobody holds it");
        FakePlatform fake;
        fake.files.freesNamesAtOnce = false;
        fake.files.Put(kApp, "v1");
        if (othersRunIt) {
            fake.files.files[kApp].refusals = -1;
            fake.files.files[kApp].refusalCode = 5;
        }
        for (int n = 1; n <= kSteppedAsideNames; ++n)
            fake.files.Put(TemporaryPathOf(kApp, n == 1 ? "vieja" : ("vieja-" + std::to_string(n)).c_str()), "older");
        std::string key, aside;
        ASSERT_EQ(fake.files.Claim(kApp, key), 0u);
        const unsigned long code = FreeProgramsName(fake.platform, kApp, "", aside);
        EXPECT_EQ(code, othersRunIt ? 5u : 0u);
        EXPECT_EQ(fake.files.Has(kApp), othersRunIt);
        EXPECT_TRUE(aside.empty());
    }
}

// The next run deletes the old files left aside once nobody holds them,
// keeps one still held, and neither keeps the purge from its work.
TEST_F(Held, AsideFilesGoAtTheNextRunOnceLetGoAndAreNoCrashsLeftovers) {
    const std::string stillHeld = kApp + ".actualizador-vieja-2.tmp";
    files.Put(kAside, WholeImage("v0"));
    files.Put(stillHeld, WholeImage("v0"));
    files.files[stillHeld].refusals = -1;
    files.files[stillHeld].refusalCode = 5;
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(files.Has(kAside));
    EXPECT_TRUE(files.Has(stillHeld));
    EXPECT_FALSE(files.Has(kOldBackup));  // purged
    EXPECT_FALSE(form.State().crashLeftovers);
}

TEST(SteppedAside, NamedLikeNoBackupAndLikeTheUpdatersOwn) {
    const std::string upper = "APP.EXE";
    for (const char* name : {"APP.EXE.ACTUALIZADOR-VIEJA.TMP", "APP.EXE.ACTUALIZADOR-VIEJA-2.TMP",
                             "APP.EXE.ACTUALIZADOR-VIEJA-9.TMP"}) {
        EXPECT_TRUE(IsSteppedAsideName(name, upper)) << name;
        EXPECT_TRUE(IsTemporaryName(name, upper)) << name;
        EXPECT_FALSE(IsOwnBackupName(name, upper)) << name;
    }
    for (const char* name : {"APP.EXE.ACTUALIZADOR-VIEJA-1.TMP", "APP.EXE.ACTUALIZADOR-VIEJA-10.TMP",
                             "APP.EXE.ACTUALIZADOR-VIEJAS.TMP", "APP.EXE.ACTUALIZADOR-VIEJ.TMP",
                             "APP.EXE.ACTUALIZADOR-ANTERIOR.TMP", "OTRO.EXE.ACTUALIZADOR-VIEJA.TMP"})
        EXPECT_FALSE(IsSteppedAsideName(name, upper)) << name;
}

// While a delete waits, the title bar names who holds the program's file,
// asked of the system when the wait begins and again once a second has
// passed (each pause is 40 ms: the 26th pause begins at 1000 ms).
TEST_F(Held, TheHolderIsNamedInTheTitleBarAskedOnceASecond) {
    struct Case {
        int refusals;
        FileHolders holders;
        std::size_t asked;
        const char* caption;  // "" when the title bar keeps the backup's text
    };
    const Case cases[] = {
        {25, {1, "Contabilidad", true}, 1, "app.exe en uso por Contabilidad en otra sesión"},
        {26, {1, "Contabilidad", true}, 2, "app.exe en uso por Contabilidad en otra sesión"},
        {3, {3, "app.exe", false}, 1, "app.exe en uso por app.exe en esta sesión y 2 más"},
        {3, {7, "", false}, 1, "app.exe en uso por 7 programas"},  // more than the list's room: counted only
        {3, {}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusals);
        FakePlatform fake;
        fake.files.Put(kApp, WholeImage("v1"));
        fake.files.Put(kNew, WholeImage("v2"));
        fake.files.files[kApp].refusals = c.refusals;  // held without a rename allowed (32)
        fake.processes.holders[kApp] = c.holders;
        fake.system.now = {2026, 12, 16, 14, 5};
        fake.system.commandLine = "\"C:\\x\\actualizador.exe\" " + kNew + "/" + kApp + "/";
        std::vector<std::string> captions;
        fake.system.onSleep = [&](std::uint32_t ms) {
            if (ms == 40) captions.push_back(fake.window.caption);
        };
        TestForm form(fake.platform);
        fake.window.events = &form;
        form.Form_Load();
        try {
            form.Form_Activate();
        } catch (const ProcessExited&) {
        }
        EXPECT_EQ(fake.files.Content(kApp), WholeImage("v2"));
        EXPECT_EQ(fake.processes.asked, std::vector<std::string>(c.asked, kApp));
        ASSERT_FALSE(captions.empty());
        const std::string expected = *c.caption ? c.caption : "Renombrando " + kApp + " como " + kApp + ".20261216145";
        EXPECT_EQ(captions.back(), expected);
    }
}

}  // namespace
