// A program folder this user may not write to: the updater leaves the work
// on the disk to a copy of itself with an administrator's rights, waits for
// it unseen and restarts the program itself. Form1 on the fake, the copy
// played by a second Form1 on the same files and locks where it matters.
#include <memory>

#include "fake/program_images.h"
#include "form_fixture.h"
#include "other_updater.h"

namespace {

const std::string kApp = "C:\\Prog\\app.exe";
const std::string kNew = "\\\\srv\\dist\\app.exe";
const std::string kEarlier = kApp + ".2025010112";  // a backup of an earlier update
const std::string kBackup = kApp + ".20261216145";
const std::string kExe = "\"C:\\Prog\\actualizador.exe\" ";
// What the updater started with the fake's process id (4242) hands its copy.
const std::string kCopyArguments = kNew + "/" + kApp + "//elevated-copy-of-4242";
const std::string kNoRights =
    "No se actualizó.\r\n\r\nNo tiene permiso para escribir en la carpeta del programa "
    "instalado:\r\nC:\\Prog\\\r\n\r\nPida ayuda a un administrador.";
const std::string kBusy = "Ya se está actualizando este programa:\r\n";

class Elevating : public FormTest {
protected:
    Elevating() {
        files.Put(kApp, "v1");
        files.Put(kNew, "v2");
        files.Put(kEarlier, "v0");
        sys.now = {2026, 12, 16, 14, 5};
        sys.commandLine = kExe + kNew + "/" + kApp + "/-modo a";
        fake.guard.createRefusals["C:\\Prog\\"] = 5;  // this user may not write there
    }
    std::map<std::string, std::string> Disk() const {
        std::map<std::string, std::string> all;
        for (const auto& [path, file] : files.files) all[path] = file.content;
        return all;
    }
    // The copy as the system runs it: elevated, its parent this updater.
    void CopyRunsAsElevatedChild() {
        fake.elevation.copy = [this](const std::string& arguments) {
            copy = std::make_unique<OtherUpdater>(fake, arguments);
            copy->elevation.elevated = true;
            copy->elevation.parentId = fake.elevation.processId;
            return copy->Run();
        };
    }
    FakeElevation& elevation = fake.elevation;
    std::unique_ptr<OtherUpdater> copy;
};

// ---- the updater without the rights ----

// However the copy ends but with the new version in place, this one reads
// the disk: the old program there, and a status the copy told its user (1,
// 2, 6), ends with that status and no box; any other status (a crash, a
// kill, one that the disk belies) ends with 1 and a box of its own. A
// crash code is never passed on.
struct CopyEnd {
    long status;
    long code;
    bool box;
};

class CopyEndsWith : public Elevating, public ::testing::WithParamInterface<CopyEnd> {};

TEST_P(CopyEndsWith, WhatTheDiskShowsAndNothingTouchedHere) {
    const auto before = Disk();
    bool hiddenWhileItRan = false, touchedBeforeItEnded = true;
    elevation.copy = [&](const std::string&) {
        hiddenWhileItRan = !window.shown;
        touchedBeforeItEnded = Disk() != before || !files.journal.empty();
        return GetParam().status;
    };
    EXPECT_EQ(Run(), GetParam().code);
    ASSERT_EQ(elevation.starts.size(), 1u);
    EXPECT_EQ(elevation.starts[0].arguments, kCopyArguments);
    EXPECT_EQ(elevation.starts[0].hwnd, window.Handle());
    EXPECT_TRUE(hiddenWhileItRan);
    EXPECT_FALSE(touchedBeforeItEnded);
    EXPECT_EQ(dialogs.boxes.size(), GetParam().box ? 1u : 0u);
    EXPECT_TRUE(ended);  // its box dismissed, if any: it does not wait for the user
    EXPECT_EQ(Disk(), before);
    EXPECT_TRUE(files.journal.empty());
    EXPECT_TRUE(shell.operations.empty());
    EXPECT_TRUE(shell.launches.empty());
    EXPECT_EQ(fake.guard.probes.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Statuses, CopyEndsWith,
                         ::testing::Values(CopyEnd{1, 1, false}, CopyEnd{2, 2, false}, CopyEnd{6, 6, false},
                                           CopyEnd{0, 1, true}, CopyEnd{3, 1, true}, CopyEnd{4, 1, true},
                                           CopyEnd{5, 1, true}, CopyEnd{-1073741819L, 1, true}));

// The copy was killed with no program at its path: 4, and the box names the
// newest backup, which this process leaves where it is.
TEST_F(Elevating, CopyKilledWithTheProgramAwayEnds4NamingTheBackup) {
    const std::string older = kApp + ".20261216139";
    elevation.copy = [&](const std::string&) {
        files.Put(older, WholeImage("v1"));  // its backup, made before it was killed
        files.files.erase(kApp);
        return 1L;  // as Wine reports a kill; Windows would give the kill's code
    };
    EXPECT_EQ(Run(), 4);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "No hay ningún programa en su sitio:\r\n" + kApp +
                                         "\r\n\r\nLa versión anterior está guardada en:\r\n" + older);
    EXPECT_FALSE(files.Has(kApp));
    EXPECT_EQ(files.Content(older), WholeImage("v1"));
}

// The copy was killed after the new version took the program's name: the
// program is restarted as after any update.
TEST_F(Elevating, CopyKilledAfterItsWorkStillRestarts) {
    elevation.copy = [&](const std::string&) {
        files.Put(kBackup, "v1");
        files.Put(kApp, "v2");
        return -1073741819L;
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(ended);
    ASSERT_EQ(shell.launches.size(), 1u);
    EXPECT_EQ(shell.launches[0].parameters, "-MODO A");
}

// An administrator approves "the updater", not the program: the rights are
// asked only for a program in the updater's own folder or below it.
TEST_F(Elevating, ProgramOutsideTheUpdatersFolderIsRefusedBeforeThePrompt) {
    sys.ownPath = "C:\\Otra\\actualizador.exe";
    const auto before = Disk();
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(elevation.starts.empty());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text,
              "No se actualizó.\r\n\r\nLa carpeta del programa necesita permiso de administrador, y el "
              "actualizador solo lo pide para un programa que esté en su misma carpeta o debajo de ella:\r\n"
              "C:\\Prog\\\r\n\r\nEl actualizador está en:\r\nC:\\Otra\\");
    EXPECT_EQ(Disk(), before);
    // Below its folder, it is asked.
    FakePlatform below;
    TestForm form2(below.platform);
    below.window.events = &form2;
    below.files.Put("C:\\Prog\\bin\\app.exe", "v1");
    below.files.Put(kNew, "v2");
    below.guard.createRefusals["C:\\Prog\\bin\\"] = 5;
    below.system.commandLine = kExe + kNew + "/C:\\Prog\\bin\\app.exe/x";
    below.elevation.exitCode = 1;
    form2.Form_Load();
    try {
        form2.Form_Activate();
    } catch (const ProcessExited&) {
    }
    EXPECT_EQ(below.elevation.starts.size(), 1u);
}

TEST_F(Elevating, CopyGetsFullPathsEmptyParametersAndTheMark) {
    fake.guard.currentFolder = "C:\\Prog\\";
    sys.commandLine = kExe + " \\\\srv\\dist\\.\\app.exe /app.exe /x/";
    elevation.exitCode = 1;
    Run();
    ASSERT_EQ(elevation.starts.size(), 1u);
    EXPECT_EQ(elevation.starts[0].arguments, kCopyArguments);
}

// The copy could not be started: one box says why, and nothing is touched.
struct StartCase {
    const char* name;
    unsigned long code;
    std::string reason;  // after "No se actualizó." and a blank line
};

const StartCase kStarts[] = {
    {"declined", 1223,
     "No se dio permiso de administrador para escribir en la carpeta del programa:\r\nC:\\Prog\\"},
    {"no_interactive_desktop", 1459,
     "No se pudo pedir permiso de administrador para escribir en la carpeta del programa:\r\n"
     "C:\\Prog\\\r\nCódigo del sistema: 1459"},
    {"access_denied", 5,
     "No se pudo pedir permiso de administrador para escribir en la carpeta del programa:\r\n"
     "C:\\Prog\\\r\nCódigo del sistema: 5"},
};

class StartFails : public Elevating, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartFails, OneBoxWithTheReasonCode1NothingTouched) {
    elevation.startResult = GetParam().code;
    const auto before = Disk();
    EXPECT_EQ(Run(), 1);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "No se actualizó.\r\n\r\n" + GetParam().reason);
    EXPECT_EQ(dialogs.boxes[0].style, 0x30u);
    EXPECT_EQ(elevation.starts.size(), 1u);
    EXPECT_EQ(Disk(), before);
    EXPECT_TRUE(files.journal.empty());
    EXPECT_TRUE(shell.launches.empty());
    EXPECT_FALSE(ended);  // the window stays with its box's news, as after any refusal
    EXPECT_TRUE(window.shown);
}

INSTANTIATE_TEST_SUITE_P(Codes, StartFails, ::testing::ValuesIn(kStarts),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- never twice ----

// Elevated already, or the copy itself: the refusal of today, at once.
struct RefusedCase {
    const char* name;
    bool elevated;
    std::string fourthField;
};

const RefusedCase kRefused[] = {
    {"elevated_by_its_token", true, ""},
    {"the_copy_of_its_parent", false, "/elevated-copy-of-4100"},
    {"marked_by_another_process", false, "/elevated-copy-of-17"},
    {"elevated_and_marked", true, "/elevated-copy-of-4100"},
};

class RefusedAgain : public Elevating, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedAgain, OneBoxCode1NoStartNothingTouched) {
    elevation.elevated = GetParam().elevated;
    sys.commandLine = kExe + kNew + "/" + kApp + "/" + GetParam().fourthField;
    const auto before = Disk();
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, kNoRights);
    EXPECT_TRUE(elevation.starts.empty());
    EXPECT_EQ(Disk(), before);
    EXPECT_TRUE(files.journal.empty());
}

INSTANTIATE_TEST_SUITE_P(Runs, RefusedAgain, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// A copy that got no more rights than its starter (as under Wine) does not
// count as the elevated copy: it cannot join its starter's lock, ends at
// once with 5, touching nothing; the starter says why and ends with 1.
TEST_F(Elevating, CopyWithoutTheRightsDoesNotCountAndTheStarterSaysSo) {
    elevation.copy = [this](const std::string& arguments) {
        copy = std::make_unique<OtherUpdater>(fake, arguments);
        copy->elevation.parentId = fake.elevation.processId;
        copy->guard.createRefusals = fake.guard.createRefusals;
        return copy->Run();
    };
    const auto before = Disk();
    EXPECT_EQ(Run(), 1);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->dialogs.boxes.empty());
    EXPECT_TRUE(copy->elevation.starts.empty());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "No se actualizó.\r\n\r\nEl actualizador no recibió permiso de administrador "
                                     "para escribir en la carpeta del programa:\r\nC:\\Prog\\");
    EXPECT_EQ(Disk(), before);
}

// ---- the copy's success ----

TEST_F(Elevating, CopyUpdatesAndEndsByItselfThenTheStarterRestartsTheProgram) {
    CopyRunsAsElevatedChild();
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(ended);
    // The copy: backed up, installed, started nothing, ended by itself with 0.
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->ended);
    EXPECT_TRUE(copy->shell.launches.empty());
    EXPECT_TRUE(copy->dialogs.boxes.empty());
    EXPECT_TRUE(copy->elevation.starts.empty());
    EXPECT_EQ(files.Content(kApp), "v2");
    EXPECT_EQ(files.Content(kBackup), "v1");
    EXPECT_FALSE(files.Has(kEarlier));
    // The starter: the restart with the parameters, the steps, the closing.
    ASSERT_EQ(shell.launches.size(), 1u);
    EXPECT_EQ(shell.launches[0].file, kApp);
    EXPECT_EQ(shell.launches[0].parameters, "-MODO A");
    EXPECT_EQ(shell.launches[0].verb, "Open");
    EXPECT_TRUE(shell.operations.empty());
    EXPECT_TRUE(dialogs.boxes.empty());
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(window[Picture1(i)].visible) << i;
    EXPECT_EQ(window[Control::Label1].text, "Cerrando actualizador");
    EXPECT_TRUE(window.minimized);
    EXPECT_TRUE(window.shown);
}

// The program that started the update is the starter's parent, not the
// copy's: the starter waits for it before it starts the copy, so that the
// copy never finds it still running its file.
TEST_F(Elevating, TheProgramThatStartedTheUpdateHasEndedBeforeTheCopyStarts) {
    fake.processes.callerKey = files.Key(kApp);
    fake.processes.callerEndsAt = sys.tick + 700;
    bool callerEnded = false, copyStartedFirst = false;
    fake.processes.onCallerEnds = [&] { callerEnded = true; };
    CopyRunsAsElevatedChild();
    const auto play = elevation.copy;
    elevation.copy = [&](const std::string& arguments) {
        copyStartedFirst = !callerEnded;
        return play(arguments);
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_GT(fake.processes.waits, 0);
    EXPECT_FALSE(copyStartedFirst);
    ASSERT_EQ(elevation.starts.size(), 1u);
    EXPECT_EQ(files.Content(kApp), "v2");
    ASSERT_EQ(shell.launches.size(), 1u);
}

TEST_F(Elevating, RestartThatFailsEnds3WithTheBoxNamingTheCopysBackup) {
    elevation.exitCode = 0;
    files.Put(kBackup, WholeImage("v1"));  // as the copy leaves it
    files.Put(kApp, WholeImage("v2"));
    files.Put(kNew, WholeImage("v2"));
    shell.executeResult = 5;
    EXPECT_EQ(Run(), 3);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text,
              "El programa se actualizó, pero no se pudo iniciar:\r\n" + kApp +
                  "\r\nCódigo del sistema: 5\r\n\r\nLa versión anterior está guardada en:\r\n" + kBackup);
    EXPECT_TRUE(window[Control::PictureError].visible);
    EXPECT_FALSE(ended);
}

TEST_F(Elevating, CopyOnlyStartsNothingAndEnds0) {
    sys.commandLine = kExe + kNew + "/" + kApp + "/";
    CopyRunsAsElevatedChild();
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(ended);  // as any copy only: the window stays until the user closes it
    EXPECT_TRUE(window.shown);
    EXPECT_TRUE(shell.launches.empty());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->shell.launches.empty());
    EXPECT_EQ(files.Content(kApp), "v2");
}

// A close while the copy works stops nothing: the copy goes on, and the
// update ends as it would have, the program restarted.
TEST_F(Elevating, CloseWhileTheCopyWorksLetsItFinishAndStillRestarts) {
    CopyRunsAsElevatedChild();
    window.QueueClose();
    bool closedWhileItRan = false;
    const auto play = elevation.copy;
    elevation.copy = [&](const std::string& arguments) {
        closedWhileItRan = form.Cancelado && !window.open;
        return play(arguments);
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(closedWhileItRan);
    EXPECT_TRUE(ended);
    EXPECT_EQ(files.Content(kApp), "v2");
    ASSERT_EQ(shell.launches.size(), 1u);
    EXPECT_EQ(shell.launches[0].parameters, "-MODO A");
    EXPECT_TRUE(dialogs.boxes.empty());
}

// ---- one update per program across the two processes ----

TEST_F(Elevating, ThirdUpdaterWhileTheCopyWorksEnds5) {
    CopyRunsAsElevatedChild();
    long third = -1;
    std::size_t thirdBoxes = 0, journalBefore = 0, journalAfter = 0;
    const auto play = elevation.copy;
    elevation.copy = [&](const std::string& arguments) {
        OtherUpdater other(fake, kNew + "/" + kApp + "/y");
        other.system.escapeDown = [] { return true; };  // its user does not wait
        journalBefore = files.journal.size();
        third = other.Run();
        journalAfter = files.journal.size();
        thirdBoxes = other.dialogs.boxes.size();
        return play(arguments);
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(third, 5);
    EXPECT_EQ(thirdBoxes, 0u);
    EXPECT_EQ(journalAfter, journalBefore);
    EXPECT_EQ(files.Content(kApp), "v2");
}

// The starter dies while its copy works: the copy holds the program's work
// locks itself, so a third updater still meets them, and touches nothing.
TEST_F(Elevating, StarterThatDiesLeavesNoGapForAThirdUpdater) {
    long third = -1;
    std::size_t journalBefore = 0, journalAfter = 0;
    elevation.copy = [&](const std::string& arguments) {
        copy = std::make_unique<OtherUpdater>(fake, arguments);
        copy->elevation.elevated = true;
        copy->elevation.parentId = fake.elevation.processId;
        copy->files.onChange = [&](const std::string& entry) {
            if (third != -1 || entry.rfind("link ", 0) != 0) return;
            const std::vector<std::string> starters = fake.guard.held;  // the starter is killed
            for (const std::string& lock : starters) fake.guard.LetGoOfLock(lock);
            OtherUpdater other(fake, kNew + "/" + kApp + "/y");
            other.system.escapeDown = [] { return true; };
            journalBefore = files.journal.size();
            third = other.Run();
            journalAfter = files.journal.size();
        };
        return copy->Run();
    };
    files.linkRefusal = 0;
    Run();
    EXPECT_EQ(third, 5);
    EXPECT_EQ(journalAfter, journalBefore);
    EXPECT_EQ(files.Content(kApp), "v2");
}

// The mark counts only in a process that has an administrator's rights,
// whose parent is the updater named by the mark and holds the program's
// lock. Any other run meets the lock: a marked one ends at once, touching
// nothing, so that it never waits for the updater waiting for it.
struct LockCase {
    const char* name;
    std::string fourthField;
    unsigned long parent;
    bool elevated, parentIsThisProgram;
    long copyCode;
};

const LockCase kLocks[] = {
    {"copy_of_its_parent", "elevated-copy-of-4100", 4100, true, true, 0},
    {"mark_naming_another_process", "elevated-copy-of-4100", 17, true, true, 5},
    {"parent_unknown", "elevated-copy-of-4100", 0, true, true, 5},
    {"not_elevated", "elevated-copy-of-4100", 4100, false, true, 5},
    {"parent_runs_another_program", "elevated-copy-of-4100", 4100, true, false, 5},
    {"no_mark", "", 4100, true, true, 5},
    {"other_fourth_field", "4100", 4100, true, true, 5},
};

class LockHeld : public Elevating, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockHeld, ByTheParentOrAnother) {
    const LockCase& c = GetParam();
    elevation.processId = 4100;
    long copyCode = -1;
    std::size_t journalBefore = 0;
    elevation.copy = [&](const std::string&) {
        copy = std::make_unique<OtherUpdater>(fake, kNew + "/" + kApp + "//" + c.fourthField);
        copy->elevation.elevated = c.elevated;
        copy->elevation.parentId = c.parent;
        copy->elevation.parentIsThisProgram = c.parentIsThisProgram;
        copy->system.escapeDown = [] { return true; };  // an unmarked run's user does not wait
        journalBefore = files.journal.size();
        copyCode = copy->Run();
        return copyCode;
    };
    Run();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copyCode, c.copyCode);
    EXPECT_EQ(files.Content(kApp), c.copyCode == 0 ? "v2" : "v1");
    if (c.copyCode == 5) {
        EXPECT_TRUE(copy->dialogs.boxes.empty());
        EXPECT_EQ(files.journal.size(), journalBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Marks, LockHeld, ::testing::ValuesIn(kLocks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
