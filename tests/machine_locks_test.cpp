// The machine-wide locks that keep updaters apart: their owner on the fake
// without Form1 (two updater processes on one machine), then Form1 meeting
// other updaters through them: the folder's gate and its time, the places,
// a whole folder's subfolders, the elevated copy's work locks, and a folder
// with no identity.
#include <memory>
#include <set>

#include "form/machine_locks.h"
#include "update/path_checks.h"
#include "form_fixture.h"
#include "killed_run.h"
#include "other_updater.h"

namespace {

using Names = std::vector<std::string>;

// One updater process: a guard, a clock and a window of its own; the
// machine's locks.
struct Process {
    Process(FakeFiles& files, const std::shared_ptr<std::set<std::string>>& machine) : guard(files) {
        guard.locks = machine;
        guard.clock = &system.tick;
    }
    FakeGuard guard;
    FakeSystem system;
    FakeWindow window;
    bool cancelled = false;
    MachineLocks locks{guard, system, window, cancelled};
};

class Owner : public ::testing::Test {
protected:
    FakeFiles files;
    std::shared_ptr<std::set<std::string>> machine = std::make_shared<std::set<std::string>>();
    Process one{files, machine};
};

Names Places(const std::string& gate, int from, int to) {
    Names names;
    for (int n = from; n <= to; ++n) names.push_back(gate + "-" + std::to_string(n));
    return names;
}

// ---- the owner ----

TEST_F(Owner, EveryLockGoesWithItsOwner) {
    {
        Process p(files, machine);
        ASSERT_TRUE(p.locks.EnterGate("G", MachineLocks::kGateWaitMs));
        ASSERT_FALSE(p.locks.TakeProgramLocks({"P", "N"}, false, false));
        ASSERT_EQ(p.locks.TakeWay({"S"}), "");
        p.locks.KeepAlso("K");
        EXPECT_EQ(p.guard.held, (Names{"G", "P", "P-trabajo", "N", "N-trabajo", "G-1", "S", "S-1", "S-2", "S-3",
                                       "S-4", "S-5", "S-6", "S-7", "S-8", "K"}));
        p.locks.LeaveGates();
        EXPECT_FALSE(p.locks.Holds("G"));
        EXPECT_FALSE(p.locks.Holds("S"));
        EXPECT_TRUE(p.locks.Holds("S-8"));
    }
    EXPECT_TRUE(machine->empty());
}

// All or none: a lock another updater holds is met, and this one keeps
// nothing it took on the way (but the gate it entered).
struct TakeCase {
    const char* name;
    Names heldByAnother;
    bool elevatedCopy, wholeFolder;
    Names met;
    bool placesFull;
    Names held;  // by this one afterwards
};

const TakeCase kTakes[] = {
    {"free", {}, false, false, {}, false, {"G", "P", "P-trabajo", "N", "N-trabajo", "G-1"}},
    {"program_held", {"N"}, false, false, {"N"}, false, {"G"}},
    {"work_lock_held", {"N-trabajo"}, false, false, {"N-trabajo"}, false, {"G"}},
    {"copy_whose_starter_holds_the_program", {"P", "N"}, true, false, {}, false,
     {"G", "P-trabajo", "N-trabajo", "G-1"}},
    {"seven_places_taken", Places("G", 1, 7), false, false, {}, false,
     {"G", "P", "P-trabajo", "N", "N-trabajo", "G-8"}},
    {"every_place_taken", Places("G", 1, 8), false, false, Places("G", 1, 8), true, {"G"}},
    {"whole_folder_free", {}, false, true, {}, false,
     {"G", "P", "P-trabajo", "N", "N-trabajo", "G-1", "G-2", "G-3", "G-4", "G-5", "G-6", "G-7", "G-8"}},
    {"whole_folder_meets_one_place", {"G-5"}, false, true, {"G-5"}, false, {"G"}},
};

class Takes : public Owner, public ::testing::WithParamInterface<TakeCase> {};

TEST_P(Takes, AllOrNone) {
    const TakeCase& c = GetParam();
    machine->insert(c.heldByAnother.begin(), c.heldByAnother.end());
    ASSERT_TRUE(one.locks.EnterGate("G", MachineLocks::kGateWaitMs));
    const LockMet met = one.locks.TakeProgramLocks({"P", "N"}, c.elevatedCopy, c.wholeFolder);
    EXPECT_EQ(met.locks, c.met);
    EXPECT_EQ(met.placesFull, c.placesFull);
    EXPECT_EQ(one.guard.held, c.held);
}

INSTANTIATE_TEST_SUITE_P(Locks, Takes, ::testing::ValuesIn(kTakes),
                         [](const auto& info) { return std::string(info.param.name); });

// A whole folder's update holds the gate and places of every folder on its
// way: an updater of a program in a subfolder counts that folder as being
// updated; and the update meets an updater at work there.
TEST_F(Owner, AWholeFolderMeetsAndIsMetInItsSubfolders) {
    Process tool(files, machine);  // an updater of bin\tool.exe
    ASSERT_TRUE(one.locks.EnterGate("G", MachineLocks::kGateWaitMs));
    ASSERT_FALSE(one.locks.TakeProgramLocks({"P"}, false, true));
    ASSERT_EQ(one.locks.TakeWay({"BIN", "BIN\\X"}), "");
    const std::uint32_t start = tool.system.tick;
    EXPECT_FALSE(tool.locks.EnterGate("BIN", MachineLocks::kGateWaitMs));
    EXPECT_EQ(tool.system.tick - start, MachineLocks::kGateWaitMs);
    EXPECT_TRUE(tool.guard.held.empty());
    one.locks.LetGoOfAll();
    EXPECT_TRUE(machine->empty());

    // The other way round: the updater of bin\tool.exe is at work first.
    ASSERT_TRUE(tool.locks.EnterGate("BIN", MachineLocks::kGateWaitMs));
    ASSERT_FALSE(tool.locks.TakeProgramLocks({"T"}, false, false));
    tool.locks.LeaveGates();
    ASSERT_TRUE(one.locks.EnterGate("G", MachineLocks::kGateWaitMs));
    ASSERT_FALSE(one.locks.TakeProgramLocks({"P"}, false, true));
    const Names before = one.guard.held;
    EXPECT_EQ(one.locks.TakeWay({"BIN", "BIN\\X"}), "BIN-1");
    EXPECT_EQ(one.guard.held, before);  // nothing of the way kept
}

// The work locks come back once the elevated copy has ended; a lock that
// another program keeps is waited for only until the user gives up.
TEST_F(Owner, WorkLocksComeBackOrTheUserGivesUp) {
    const struct {
        const char* name;
        std::uint32_t strayLetsGoAfter;  // 0: never
        bool escape, close;
        bool back;
    } cases[] = {
        {"free", 0, false, false, true},
        {"stray_lets_go", 1500, false, false, true},
        {"escape", 0, true, false, false},
        {"close", 0, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Process p(files, machine);
        ASSERT_TRUE(p.locks.EnterGate("G", MachineLocks::kGateWaitMs));
        ASSERT_FALSE(p.locks.TakeProgramLocks({"P"}, false, false));
        p.locks.HandOverWork();
        EXPECT_EQ(p.guard.held, Names{"P"});
        if (c.strayLetsGoAfter || c.escape || c.close) machine->insert("P-trabajo");
        const std::uint32_t start = p.system.tick;
        p.system.escapeDown = [&] { return c.escape && p.system.tick - start >= 2000; };
        p.guard.onWait = [&](const std::string&) {
            if (c.close && p.system.tick - start >= 2000) p.cancelled = true;
            if (c.strayLetsGoAfter && p.system.tick - start >= c.strayLetsGoAfter) machine->erase("P-trabajo");
            if (p.system.tick - start > 60000) throw std::runtime_error("the take-back does not end");
        };
        EXPECT_EQ(p.locks.TakeWorkBack(), c.back);
        EXPECT_EQ(p.guard.held, (c.back ? Names{"P", "P-trabajo"} : Names{"P"}));
        machine->erase("P-trabajo");
    }
}

TEST_F(Owner, HeldByAnotherIsNeverThisOnesOwnLock) {
    Process other(files, machine);
    ASSERT_TRUE(one.locks.EnterGate("G", MachineLocks::kGateWaitMs));
    ASSERT_FALSE(one.locks.TakeProgramLocks({"P"}, false, false));
    EXPECT_FALSE(one.locks.HeldByAnother("P"));
    EXPECT_TRUE(one.locks.Holds("P"));  // asking let go of nothing
    EXPECT_TRUE(other.locks.HeldByAnother("P"));
    EXPECT_FALSE(other.locks.HeldByAnother("Q"));
    EXPECT_EQ(machine->count("Q"), 0u);
}

// A wait on the places ends as soon as any one of them is free, and holds
// nothing after; Escape ends it first.
TEST_F(Owner, WaitUntilOneOfThePlacesIsFree) {
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "a place freed");
        const Names places = Places("G", 1, 8);
        machine->insert(places.begin(), places.end());
        const std::uint32_t start = one.system.tick;
        one.system.escapeDown = [&] { return escape && one.system.tick - start >= 1000; };
        one.guard.onWait = [&](const std::string&) {
            if (!escape && one.system.tick - start >= 1000) machine->erase("G-6");
        };
        EXPECT_EQ(one.locks.WaitUntilFree(places, MachineLocks::Stops::OnEscapeOrClose), !escape);
        EXPECT_TRUE(one.guard.held.empty());
        EXPECT_LE(one.system.tick - start, 1000u + 800u);  // each place looked at within a round
        machine->clear();
    }
}

// ---- Form1 meeting other updaters ----

const std::string kApp = "C:\\Prog\\app.exe";
const std::string kOther = "C:\\Prog\\otro.exe";
const std::string kNew = "\\\\srv\\dist\\app.exe";
const std::string kBusy = "Ya se está actualizando este programa. Espere, por favor...";

class Meeting : public FormTest {
protected:
    Meeting() {
        files.Put(kApp, "v1");
        files.Put(kNew, "v2");
        files.Put(kOther, "o1");
        files.Put("\\\\srv\\dist\\otro.exe", "o2");
        sys.now = {2026, 12, 18, 9, 0};
        sys.commandLine = "act.exe " + kNew + "/" + kApp + "/x";
        // A run that waits for ever fails instead.
        sys.escapeDown = [this] { return sys.tick > 120000; };
    }
    std::string GateOf(const std::string& folder) { return LockName("carpeta " + fake.guard.FileKey(folder)); }
};

// Another updater keeps the folder's gate: 2.9 s is a moment (this one
// updates), 3 s counts the folder as being updated, and then nobody starts
// the program while another updater works on it.
TEST_F(Meeting, TheGatesTimeThenTheProgramsLocks) {
    const struct {
        const char* name;
        bool sameProgram;    // the updater at work updates this program too
        std::uint32_t gateKept;
        std::uint32_t endsAt;  // when the updater at work ends (its locks go)
        int code;
        const char* program;  // what is at the program's path in the end
    } cases[] = {
        {"other_program_a_moment", false, 2900, 0, 0, "v2"},
        {"other_program_past_the_time", false, 3000, 0, 5, "v1"},
        {"same_program_at_work", true, 3600, 10000, 5, "v2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform machine;
        machine.files.Put(kApp, "v1");
        machine.files.Put(kNew, "v2");
        machine.files.Put(kOther, "o1");
        machine.files.Put("\\\\srv\\dist\\otro.exe", "o2");
        machine.system.commandLine = "act.exe " + kNew + "/" + kApp + "/x";
        machine.system.escapeDown = [&] { return machine.system.tick > 120000; };
        TestForm run(machine.platform);
        machine.window.events = &run;
        OtherUpdater first(machine, "\\\\srv\\dist\\otro.exe/" + (c.sameProgram ? kApp : kOther) + "/x");
        first.form.ReadCommandLine();
        ASSERT_EQ(first.form.CheckUpdate().way, WayOut::Done);
        const Names atWork = first.guard.held;
        ASSERT_TRUE(first.guard.TakeLock(first.form.FolderGate()));  // giving its program its name
        const std::uint32_t start = machine.system.tick;
        bool startedBeforeTheEnd = false;
        machine.guard.onWait = [&](const std::string&) {
            const std::uint32_t now = machine.system.tick - start;
            if (now >= c.gateKept) first.guard.LetGoOfLock(first.form.FolderGate());
            if (c.endsAt && now >= c.endsAt && !first.guard.held.empty()) {
                startedBeforeTheEnd = !machine.shell.launches.empty();
                machine.files.Put(kApp, "v2");
                for (const std::string& lock : atWork) first.guard.LetGoOfLock(lock);
            }
        };
        const int code = RunToTheEnd(run);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(machine.files.Content(kApp), c.program);
        EXPECT_FALSE(startedBeforeTheEnd);
        if (c.code == 5) {
            EXPECT_EQ(machine.window[Control::Label1].text, kBusy);
            ASSERT_EQ(machine.shell.launches.size(), 1u);
            EXPECT_EQ(machine.shell.launches[0].file, kApp);
            EXPECT_TRUE(machine.dialogs.boxes.empty());
        }
    }
}

// At most eight updaters of different programs work in one folder: with
// seven at work, this one takes the eighth place at once; with eight, it
// waits as one that meets a lock, and updates once a place is free (no 5:
// nobody was at work on its program).
TEST_F(Meeting, EightPlacesPerFolder) {
    for (const int others : {7, 8}) {
        SCOPED_TRACE(std::to_string(others) + " others at work");
        FakePlatform machine;
        machine.files.Put(kApp, "v1");
        machine.files.Put(kNew, "v2");
        machine.system.commandLine = "act.exe " + kNew + "/" + kApp + "/x";
        machine.system.escapeDown = [&] { return machine.system.tick > 120000; };
        TestForm run(machine.platform);
        machine.window.events = &run;
        const std::string gate = LockName("carpeta " + machine.guard.FileKey("C:\\Prog\\"));
        for (int n = 1; n <= others; ++n) machine.guard.locks->insert(gate + "-" + std::to_string(n));
        bool waited = false;
        machine.guard.onWait = [&](const std::string&) {
            waited = waited || machine.window[Control::Label1].text == kBusy;
            if (machine.system.tick > 3000) machine.guard.locks->erase(gate + "-3");
        };
        const int code = RunToTheEnd(run);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(machine.files.Content(kApp), "v2");
        EXPECT_EQ(waited, others == 8);
        EXPECT_NE(std::find(machine.guard.taken.begin(), machine.guard.taken.end(),
                            gate + (others == 8 ? "-3" : "-8")),
                  machine.guard.taken.end());
    }
}

// A whole folder's update, once its plan is known, holds every folder on
// the way of its files: an update of bin\tool.exe waits for it, touching
// nothing, then starts what it installed for its user (5).
TEST_F(Meeting, AnUpdateOfBinToolWaitsForTheUpdateOfTheFolderAbove) {
    const std::string tool = "C:\\Prog\\bin\\tool.exe";
    files.Put(tool, "t1");
    files.Put("\\\\srv\\dist\\tool.exe", "t2 suelto");
    fake.guard.folders = {"\\\\srv\\dist\\app"};
    OtherUpdater folderUpdate(fake, "\\\\srv\\dist\\app\\/" + kApp + "/x");
    folderUpdate.guard.folders = {"\\\\srv\\dist\\app"};
    folderUpdate.form.ReadCommandLine();
    ASSERT_EQ(folderUpdate.form.CheckUpdate().way, WayOut::Done);
    folderUpdate.form.Planned().files = {{"lang\\es.dll"}, {"bin\\tool.exe"}, {"app.exe"}};
    ASSERT_EQ(folderUpdate.form.TakeLocksOfPlannedFolders(), "");
    const Names atWork = folderUpdate.guard.held;

    sys.commandLine = "act.exe \\\\srv\\dist\\tool.exe/" + tool + "/y";
    const std::size_t journalBefore = files.journal.size();
    bool startedBeforeTheEnd = false;
    int waits = 0;
    fake.guard.onWait = [&](const std::string&) {
        if (++waits != 50) return;  // the folder's update ends, having installed tool.exe
        startedBeforeTheEnd = !shell.launches.empty();
        EXPECT_EQ(files.journal.size(), journalBefore);  // this run touched nothing
        files.Put(tool, "t2");
        for (const std::string& lock : atWork) folderUpdate.guard.LetGoOfLock(lock);
    };
    EXPECT_EQ(Run(), 5);
    EXPECT_GE(waits, 50);
    EXPECT_FALSE(startedBeforeTheEnd);
    EXPECT_EQ(window[Control::Label1].text, kBusy);
    ASSERT_EQ(shell.launches.size(), 1u);
    EXPECT_EQ(shell.launches[0].file, tool);
    EXPECT_EQ(files.Content(tool), "t2");
    EXPECT_EQ(files.Content("\\\\srv\\dist\\tool.exe"), "t2 suelto");
    EXPECT_TRUE(shell.operations.empty());
    EXPECT_TRUE(dialogs.boxes.empty());
}

// The other way round: an updater of bin\tool.exe is at work; the whole
// folder's update meets it on its way, and keeps nothing of that folder.
TEST_F(Meeting, TheUpdateOfTheFolderMeetsAnUpdaterOfBinTool) {
    const std::string tool = "C:\\Prog\\bin\\tool.exe";
    files.Put(tool, "t1");
    files.Put("\\\\srv\\dist\\tool.exe", "t2");
    OtherUpdater toolUpdate(fake, "\\\\srv\\dist\\tool.exe/" + tool + "/y");
    toolUpdate.form.ReadCommandLine();
    ASSERT_EQ(toolUpdate.form.CheckUpdate().way, WayOut::Done);

    fake.guard.folders = {"\\\\srv\\dist\\app"};
    sys.commandLine = "act.exe \\\\srv\\dist\\app\\/" + kApp + "/x";
    form.ReadCommandLine();
    ASSERT_EQ(form.CheckUpdate().way, WayOut::Done);
    form.Planned().files = {{"bin\\tool.exe"}, {"app.exe"}};
    const Names before = fake.guard.held;
    const std::string bin = toolUpdate.form.FolderGate();
    EXPECT_EQ(form.TakeLocksOfPlannedFolders(), bin + "-1");
    EXPECT_EQ(fake.guard.held, before);
}

// A folder that cannot be known by its identity would give its updaters no
// lock to meet: refused with a box, nothing touched, no lock taken.
TEST_F(Meeting, AFolderWithNoIdentityIsRefused) {
    fake.guard.unidentified = {"C:\\Prog\\"};
    EXPECT_EQ(Run(), 1);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text,
              "No se actualizó.\r\n\r\nNo se pudo identificar la carpeta del programa instalado: sin ella, el actualizador no puede saber si "
              "otro trabaja ya en el programa.\r\nC:\\Prog\\");
    EXPECT_TRUE(fake.guard.taken.empty());
    EXPECT_TRUE(fake.guard.probes.empty());
    EXPECT_TRUE(files.journal.empty());
    EXPECT_TRUE(shell.operations.empty());
    EXPECT_EQ(files.Content(kApp), "v1");
}

// The elevated copy has ended, and a work lock is kept by another program:
// Escape or the close ends the wait for it, and the update ends from what
// the copy left (the old program: 1 as the copy said).
TEST_F(Meeting, TakeBackOfTheWorkLocksStopsOnEscapeOrTheClose) {
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "the close");
        FakePlatform machine;
        machine.files.Put(kApp, "v1");
        machine.files.Put(kNew, "v2");
        machine.guard.createRefusals["C:\\Prog\\"] = 5;  // this user may not write there
        machine.system.commandLine = "\"C:\\Prog\\actualizador.exe\" " + kNew + "/" + kApp + "/x";
        TestForm run(machine.platform);
        machine.window.events = &run;
        std::string kept;
        machine.elevation.copy = [&](const std::string&) {
            kept = run.Subject().locks.back() + "-trabajo";
            machine.guard.locks->insert(kept);  // another program took its name meanwhile
            return 1L;
        };
        int waits = 0;
        machine.system.escapeDown = [&] { return escape && waits >= 20; };
        machine.guard.onWait = [&](const std::string&) {
            if (++waits == 20 && !escape) machine.window.QueueClose();
            if (waits > 1000) throw std::runtime_error("the take-back does not end");
        };
        const int code = RunToTheEnd(run);
        EXPECT_EQ(code, 1);
        EXPECT_GE(waits, 20);
        EXPECT_EQ(machine.files.Content(kApp), "v1");
        EXPECT_EQ(std::count(machine.guard.held.begin(), machine.guard.held.end(), kept), 0);
    }
}

}  // namespace
