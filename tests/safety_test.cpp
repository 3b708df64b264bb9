// The checks before anything is touched, one updater per program, a close
// during each wait and box, the log-off, and exit codes that match what is
// in place: Form1 on the fake.
#include <new>

#include "fake/program_images.h"
#include "form_fixture.h"
#include "other_updater.h"

namespace {

const std::string kApp = "C:\\Prog\\app.exe";
const std::string kNew = "\\\\srv\\dist\\app.exe";
const std::string kEarlier = kApp + ".2025010112";  // a backup of an earlier update
const std::string kBackup = kApp + ".20261216145";
const std::string kRetry = "No se actualizó.\r\n\r\n¿Desea reintentarlo?";
const std::string kCancel = "Cancelada la actualización por el usuario";
const std::string kRefused = "No se actualizó.\r\n\r\n";

class Safety : public FormTest {
public:
    // Reached by the tables' setups.
    using FormTest::dialogs;
    using FormTest::files;
    using FormTest::shell;
    using FormTest::sys;
    using FormTest::window;

protected:
    Safety() {
        files.Put(kApp, "v1");
        files.Put(kNew, "v2");
        files.Put(kEarlier, "v0");
        guard.folders = {"C:\\Prog\\sub", "\\\\srv\\dist"};
        sys.now = {2026, 12, 16, 14, 5};
        Line(kNew + "/" + kApp + "/x");
    }
    void Line(const std::string& args) { sys.commandLine = "act.exe " + args; }
public:
    // The window's close button, pressed while a modal loop runs.
    void Close() {
        form.Form_QueryUnload();
        window.open = false;
    }

protected:
    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (const auto& b : dialogs.boxes) t.push_back(b.text);
        return t;
    }
    long Asked() const {  // how often the retry question was shown
        return std::count_if(dialogs.boxes.begin(), dialogs.boxes.end(),
                             [](const FakeDialogs::Box& b) { return b.text == kRetry; });
    }
    std::map<std::string, std::string> Folder() const {
        std::map<std::string, std::string> all;
        for (const auto& [path, file] : files.files) all[path] = file.content;
        return all;
    }
    FakeGuard& guard = fake.guard;
};

// ---- checks before anything is touched ----

struct CheckCase {
    const char* name;
    std::string installed, fresh;
    std::string message;  // after "No se actualizó." and a blank line
};

std::string Repeat(const std::string& s, std::size_t n) {
    std::string out;
    while (n--) out += s;
    return out;
}

const std::string kLong = "\\\\srv\\" + Repeat("a", 1011 - 10) + ".exe";  // 1,011 characters
// 234 units: no room for the longest name written beside it (".actualizador-anterior.tmp").
const std::string kLongApp = "C:\\Prog\\" + Repeat("b", 234 - 12) + ".exe";

const CheckCase kChecks[] = {
    {"installed_empty", "", kNew, "La ruta del programa instalado está vacía."},
    {"installed_blanks", "   ", kNew, "La ruta del programa instalado está vacía."},
    {"installed_control", " \t\r\n", kNew, "La ruta del programa instalado tiene caracteres de control."},
    {"installed_control_inside", "C:\\Prog\\app\x01.exe", kNew,
     "La ruta del programa instalado tiene caracteres de control."},
    {"installed_ends_in_backslash", "C:\\Prog\\", kNew,
     "La ruta del programa instalado termina en \"\\\" y no nombra ningún archivo:\r\nC:\\Prog\\"},
    {"installed_folder", "C:\\Prog\\sub", kNew,
     "La ruta del programa instalado nombra una carpeta, no un archivo:\r\nC:\\Prog\\sub"},
    {"installed_folder_other_case", "c:\\prog\\SUB", kNew,
     "La ruta del programa instalado nombra una carpeta, no un archivo:\r\nc:\\prog\\SUB"},
    {"installed_wildcard", "C:\\Prog\\*.exe", kNew,
     "La ruta del programa instalado tiene comodines (* o ?):\r\nC:\\Prog\\*.exe"},
    {"installed_too_long", kLongApp, kNew,
     "La ruta del programa instalado es demasiado larga para la copia."},
    {"new_empty", kApp, "", "La ruta de la nueva versión está vacía."},
    {"new_file_named_as_a_folder", kApp, "\\\\srv\\dist\\app.exe\\",
     "La ruta de la nueva versión termina en \"\\\" pero nombra un archivo, no una carpeta:\r\n\\\\srv\\dist\\app.exe\\"},
    {"new_star", kApp, "*", "La ruta de la nueva versión tiene comodines (* o ?):\r\n*"},
    {"new_question_mark", kApp, "\\\\srv\\app?.exe",
     "La ruta de la nueva versión tiene comodines (* o ?):\r\n\\\\srv\\app?.exe"},
    {"new_too_long", kApp, kLong,
     "La ruta de la nueva versión es demasiado larga para la copia."},
    {"same_file_other_case", kApp, "c:\\PROG\\APP.EXE",
     "La nueva versión es el mismo archivo que el programa instalado:\r\n" + kApp},
    {"same_file_dots", kApp, "C:\\Prog\\sub\\..\\.\\app.exe",
     "La nueva versión es el mismo archivo que el programa instalado:\r\n" + kApp},
    {"same_file_short_name", kApp, "C:\\PROG~1\\APP~1.EXE",
     "La nueva versión es el mismo archivo que el programa instalado:\r\n" + kApp},
    {"same_file_drive_relative", kApp, "C:app.exe",
     "La nueva versión es el mismo archivo que el programa instalado:\r\n" + kApp},
};

class Checks : public Safety, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(Checks, RefusedWithOneMessageAndNothingTouched) {
    const CheckCase& c = GetParam();
    guard.aliases["C:\\PROG~1\\APP~1.EXE"] = kApp;
    guard.driveFolders['C'] = "C:\\Prog\\";
    Line(c.fresh + "/" + c.installed + "/x");
    const auto before = Folder();
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{kRefused + c.message});
    EXPECT_EQ(dialogs.boxes[0].style, 0x30u);
    EXPECT_EQ(dialogs.boxes[0].title, kAppTitle);
    EXPECT_EQ(Folder(), before);  // the earlier backup included
    EXPECT_TRUE(files.deletes.empty());
    EXPECT_TRUE(shell.operations.empty());
    EXPECT_TRUE(shell.launches.empty());
    EXPECT_EQ(window.caption, "Actualizando su versión. Espere unos segundos....");
    EXPECT_TRUE(window.open);  // as after any other failure, until the user closes it
}

INSTANTIATE_TEST_SUITE_P(Paths, Checks, ::testing::ValuesIn(kChecks),
                         [](const auto& info) { return std::string(info.param.name); });

// A refusal promises the old program in place only when there is one.
TEST_F(Safety, RefusalWithNoProgramAtItsPathEndsWithNoProgram) {
    const std::string missing = "C:\\Prog\\falta.exe";
    for (const std::string& fresh : {std::string("c:\\prog\\FALTA.EXE"), std::string("\\\\srv\\*.exe")}) {
        SCOPED_TRACE(fresh);
        FakePlatform fake;
        TestForm refused(fake.platform);
        fake.window.events = &refused;
        fake.files.Put(kEarlier, "v0");
        fake.system.commandLine = "act.exe " + fresh + "/" + missing + "/x";
        refused.Form_Load();
        refused.Form_Activate();
        EXPECT_EQ(refused.ExitCode(), 4);
        // One box says both: why, and that no program is there.
        ASSERT_EQ(fake.dialogs.boxes.size(), 1u);
        const std::string& text = fake.dialogs.boxes[0].text;
        EXPECT_EQ(text.rfind(kRefused, 0), 0u) << text;
        const std::string end = "\r\n\r\nNo hay ningún programa en su sitio:\r\n" + missing;
        EXPECT_EQ(text.substr(text.size() - end.size()), end) << text;
        EXPECT_TRUE(fake.files.deletes.empty());
        EXPECT_TRUE(fake.files.Has(kEarlier));
    }
}

// A missing program with no backup to stand for it is a path mistyped: told
// at once, nothing touched. Copying only, it is a first copy.
TEST_F(Safety, MissingProgramWithNoBackupIsRefusedAtOnceUnlessCopyingOnly) {
    const std::string typo = "C:\\Prog\\aap.exe";
    Line(kNew + "/" + typo + "/x");
    EXPECT_EQ(Run(), 4);
    EXPECT_EQ(Texts(), std::vector<std::string>{kRefused + "No hay ningún programa en su sitio, ni copia de él:\r\n" + typo});
    EXPECT_TRUE(shell.operations.empty());
    EXPECT_TRUE(files.journal.empty());
    EXPECT_EQ(sys.sleeps.size(), 0u);  // no loop either

    FakePlatform first;
    TestForm copier(first.platform);
    first.window.events = &copier;
    first.files.Put(kNew, "v2");
    first.guard.folders.insert("C:\\Prog");
    first.system.commandLine = "act.exe " + kNew + "/" + typo + "/";
    copier.Form_Load();
    copier.Form_Activate();
    EXPECT_EQ(copier.ExitCode(), 0);
    EXPECT_EQ(first.files.Content(typo), "v2");
    EXPECT_TRUE(first.dialogs.boxes.empty() || first.dialogs.boxes[0].text.find("Mensaje solo informativo") != std::string::npos);
}

TEST_F(Safety, FolderThisUserCannotWriteToIsNamedAndNothingTouched) {
    fake.elevation.elevated = true;  // no rights to ask for (elevation_test.cpp asks them)
    guard.createRefusals["C:\\Prog\\"] = 5;
    const auto before = Folder();
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{
                           kRefused +
                           "No tiene permiso para escribir en la carpeta del programa "
                           "instalado:\r\nC:\\Prog\\\r\n\r\nPida ayuda a un administrador."});
    EXPECT_EQ(Folder(), before);
    EXPECT_EQ(guard.probes, std::vector<std::string>{kApp + ".actualizador-prueba.tmp"});
    EXPECT_TRUE(shell.operations.empty());
}

TEST_F(Safety, OtherFailuresOfTheProbeLeaveTheUpdateToItsOwnRetries) {
    guard.createRefusals["C:\\Prog\\"] = 32;  // in use, not refused to this user
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(files.Content(kApp), "v2");
}

TEST_F(Safety, LongestPathsTheCopyTakesPass) {
    // 233 and 259 UTF-16 units; "ñ" and "€" take more bytes than units.
    const std::string app = "C:\\Prog\\" + Repeat("ñ", 233 - 12) + ".exe";
    const std::string fresh = "\\\\srv\\" + Repeat("€", 259 - 10) + ".exe";
    files.Put(app, "v1");
    files.Put(fresh, "v2");
    Line(fresh + "/" + app + "/x");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(files.Content(app), "v2");
}

TEST_F(Safety, RelativeInstalledPathIsMeasuredInFull) {
    guard.currentFolder = "C:\\" + Repeat("c", 240) + "\\";
    files.Put(guard.currentFolder + "app.exe", "v1");
    Line(kNew + "/app.exe/x");
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{kRefused +
                                                "La ruta del programa instalado es demasiado larga "
                                                "para la copia."});
}

TEST_F(Safety, NewVersionMissingAtTheStartStillWaitsForTheShare) {
    files.files.erase(kNew);
    dialogs.onShow = [&](const FakeDialogs::Box& b) {
        if (b.text == kRetry) files.Put(kNew, "v2");
    };
    dialogs.answers = {Answer::Yes};
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(files.Content(kApp), "v2");
    EXPECT_FALSE(files.Has(kEarlier));
}

// ---- one updater per program ----

// A second updater of the same program, by another spelling, while the
// first waits for the program to let go: it shows that the program is being
// updated, asks nothing, touches nothing, and ends with 5.
TEST_F(Safety, OtherUpdaterOfTheSameProgramTouchesNothingAndEnds5) {
    files.files[kApp].refusals = -1;  // the first one waits on the held program
    files.Put("\\\\srv\\otra\\app.exe", "v3");
    std::unique_ptr<OtherUpdater> second;
    std::size_t journalBefore = 0, journalAfter = 0;
    long secondCode = -1;
    sys.onSleep = [&](std::uint32_t) {
        if (sys.sleeps.size() != 2) return;
        journalBefore = files.journal.size();
        second = std::make_unique<OtherUpdater>(fake, "\\\\srv\\otra\\app.exe/c:\\PROG\\.\\APP.exe/y");
        second->system.escapeDown = [&] { return second->system.tick > 5000; };  // its user gives up waiting
        secondCode = second->Run();
        journalAfter = files.journal.size();
        EXPECT_EQ(second->window[Control::Label1].text, "Ya se está actualizando este programa. Espere, por favor...");
    };
    sys.escapeDown = [&] { return sys.sleeps.size() >= 20; };
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(secondCode, 5);
    EXPECT_TRUE(second->dialogs.boxes.empty());
    EXPECT_EQ(journalAfter, journalBefore);  // the second touched nothing
    EXPECT_TRUE(second->shell.operations.empty());
    EXPECT_TRUE(second->shell.launches.empty());
    EXPECT_EQ(files.Content(kBackup), "v1");
    EXPECT_EQ(files.Content("\\\\srv\\otra\\app.exe"), "v3");
}

// Twenty users start the same program at nine: the updaters that meet the
// lock wait for the one at work, then start what it installed, each for
// its own user.
TEST_F(Safety, UpdaterThatMeetsTheLockWaitsThenStartsTheProgram) {
    // The updater at work, past its checks: it holds the program's locks.
    OtherUpdater first(fake, kNew + "/" + kApp + "/x");
    first.form.ReadCommandLine();
    ASSERT_EQ(first.form.CheckUpdate().way, WayOut::Done);
    const auto heldByFirst = first.guard.held;
    ASSERT_FALSE(heldByFirst.empty());
    int waits = 0;
    bool gateFree = true;
    guard.onWait = [&](const std::string&) {
        // The first can give the program its new version meanwhile: the
        // folder's gate is not held by an updater that waits.
        ASSERT_FALSE(first.form.FolderGate().empty());
        if (first.guard.WaitForLock(first.form.FolderGate())) first.guard.LetGoOfLock(first.form.FolderGate());
        else gateFree = false;
        if (++waits == 30) {  // the first ends, having installed version 2
            for (const std::string& lock : heldByFirst) first.guard.LetGoOfLock(lock);
            files.Put(kApp, "v2");
        }
    };
    EXPECT_EQ(Run(), 5);
    EXPECT_TRUE(ended);
    EXPECT_EQ(waits, 30);
    EXPECT_TRUE(gateFree);
    EXPECT_TRUE(dialogs.boxes.empty());
    ASSERT_EQ(shell.launches.size(), 1u);
    EXPECT_EQ(shell.launches[0].file, kApp);
    EXPECT_EQ(shell.launches[0].parameters, "X");
    EXPECT_TRUE(files.journal.empty());
    EXPECT_TRUE(shell.operations.empty());
    EXPECT_EQ(files.Content(kEarlier), "v0");
}

// Escape, or a close, ends the wait: nothing started, nothing touched.
TEST_F(Safety, WaitForTheOtherUpdaterEndsWithEscapeOrAClose) {
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "a close");
        FakePlatform machine;
        machine.files.Put(kApp, "v1");
        machine.files.Put(kNew, "v2");
        OtherUpdater first(machine, kNew + "/" + kApp + "/x");
        first.form.ReadCommandLine();
        ASSERT_EQ(first.form.CheckUpdate().way, WayOut::Done);
        OtherUpdater waiting(machine, kNew + "/" + kApp + "/x");
        if (escape) {
            waiting.system.escapeDown = [&] { return waiting.system.tick > 3000; };
        } else {
            waiting.guard.onWait = [&](const std::string&) {
                if (waiting.system.tick > 3000 && waiting.window.pending.empty()) waiting.window.QueueClose();
            };
        }
        EXPECT_EQ(waiting.Run(), 5);
        EXPECT_TRUE(waiting.shell.launches.empty());
        EXPECT_TRUE(waiting.dialogs.boxes.empty());
        EXPECT_TRUE(machine.files.journal.empty());
    }
}

// The program already is the new version (an updater that ended a moment
// ago installed it): nothing to update; no purge, no backup, no delete.
TEST_F(Safety, NewVersionEqualToTheProgramIsNothingToUpdate) {
    files.Put(kApp, "v2");
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(files.journal.empty());
    EXPECT_TRUE(shell.operations.empty());
    EXPECT_EQ(files.Content(kEarlier), "v0");
    ASSERT_EQ(shell.launches.size(), 1u);
    EXPECT_EQ(shell.launches[0].parameters, "X");
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(Safety, UpdatersOfDifferentProgramsDoNotBlockEachOther) {
    FakePlatform other;
    other.guard.locks = guard.locks;
    other.files.Put("C:\\Prog\\otro.exe", "o1");
    other.files.Put(kNew, "o2");
    other.system.commandLine = "act.exe " + kNew + "/C:\\Prog\\otro.exe/x";
    TestForm otherForm(other.platform);
    other.window.events = &otherForm;
    EXPECT_EQ(Run(), 0);
    otherForm.Form_Load();
    EXPECT_EQ(ExitCodeOf([&] { otherForm.Form_Activate(); }), 0);
    EXPECT_EQ(other.files.Content("C:\\Prog\\otro.exe"), "o2");
    ASSERT_FALSE(guard.held.empty());
    ASSERT_FALSE(other.guard.held.empty());
    for (const std::string& lock : guard.held)
        EXPECT_EQ(std::count(other.guard.held.begin(), other.guard.held.end(), lock), 0) << lock;
}

// ---- a close during each wait and box ----

struct CloseCase {
    const char* name;
    std::function<void(Safety&)> arrange;  // when to close
};

class CloseAt : public Safety, public ::testing::WithParamInterface<CloseCase> {
public:
    static void OnBox(Safety& t, const std::string& start) {
        t.dialogs.onShow = [&t, start](const FakeDialogs::Box& b) {
            if (b.text.rfind(start, 0) == 0 && t.window.open) t.Close();
        };
    }
};

// Whatever wait or box the close comes in, the program was never deleted:
// the new version is copied beside it first, and its name goes only once
// nothing can stop the update any more.
TEST_P(CloseAt, CancelsWithTheProgramUntouchedAndCode2) {
    GetParam().arrange(*this);
    EXPECT_EQ(Run(), 2);
    EXPECT_EQ(files.Content(kApp), "v1");
    EXPECT_EQ(std::count(files.deletes.begin(), files.deletes.end(), kApp), 0);
    EXPECT_FALSE(files.Has(kApp + ".actualizador-nueva.tmp"));
    EXPECT_EQ(dialogs.boxes.back().text, kCancel);
    EXPECT_EQ(dialogs.boxes.back().style, 0x1010u);
    EXPECT_EQ(Asked(), GetParam().name == std::string("retry_question") ? 1 : 0);
    EXPECT_TRUE(shell.launches.empty());
}

const CloseCase kCloses[] = {
    {"purge_notice",
     [](Safety& t) {
         t.files.files.erase(kEarlier);  // the purge then shows its notice
         CloseAt::OnBox(t, "(Mensaje solo informativo)");
     }},
    {"delete_loop_pause",
     [](Safety& t) {
         t.files.files[kApp].refusals = -1;  // in use for good
         t.sys.onSleep = [&t](std::uint32_t) {
             if (t.sys.sleeps.size() == 7) t.window.QueueClose();
         };
     }},
    {"backup_copy",  // handled while the shell copies: the program is never deleted
     [](Safety& t) {
         t.shell.before = [&t](FileOperationRecord& r) {
             if (r.pFrom == kApp + std::string(2, '\0')) t.Close();
         };
     }},
    {"backup_copy_failure_box",
     [](Safety& t) {
         t.shell.before = [&t](FileOperationRecord& r) {
             if (r.pFrom == kApp + std::string(2, '\0')) t.shell.outcomes.push_back({0x402, false});
         };
         CloseAt::OnBox(t, "#352·");
     }},
    {"pause_on_step_0",
     [](Safety& t) { t.sys.onSleep = [&t](std::uint32_t) { t.window.QueueClose(); }; }},
    {"retry_question",
     [](Safety& t) {
         t.files.files.erase(kNew);
         CloseAt::OnBox(t, kRetry);
     }},
    {"copy_of_the_new_version",
     [](Safety& t) {
         t.shell.before = [&t](FileOperationRecord& r) {
             if (r.fFlags == 0x0090) t.Close();
         };
     }},
};

INSTANTIATE_TEST_SUITE_P(Waits, CloseAt, ::testing::ValuesIn(kCloses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Safety, CloseInTheDeleteLoopIsSeenWithinAPause) {
    files.files[kApp].refusals = -1;
    sys.onSleep = [&](std::uint32_t) {
        if (sys.sleeps.size() == 3) window.QueueClose();
    };
    EXPECT_EQ(Run(), 2);
    // 100 ms on step 0, then the pauses between deletes: none after the one that saw it.
    EXPECT_EQ(sys.sleeps, (std::vector<std::uint32_t>{100, 40, 40}));
    EXPECT_EQ(sys.keyReads, 2);  // nor another pass
    EXPECT_FALSE(window.open);
}

TEST_F(Safety, EscapeStillEndsTheDeleteLoop) {
    files.files[kApp].refusals = -1;
    sys.escapeDown = [&] { return sys.sleeps.size() >= 3; };
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(dialogs.boxes.back().text, "No se actualizó");
    EXPECT_EQ(sys.keyReads, 3);
    EXPECT_EQ(files.Content(kApp), "v1");
    EXPECT_FALSE(files.Has(kApp + ".actualizador-nueva.tmp"));
}

// ---- log-off and shutdown ----

TEST_F(Safety, LogOffDuringTheRetryQuestionPutsTheProgramBackFirst) {
    files.files.erase(kNew);
    bool allowed = false;
    std::string programAtAnswer;
    dialogs.onShow = [&](const FakeDialogs::Box& b) {
        if (b.text != kRetry) return;
        allowed = form.SessionEnding();
        programAtAnswer = files.Has(kApp) ? files.Content(kApp) : "<missing>";
        throw ProcessExited{ExitCodeOf([&] { form.SessionEnded(true); })};
    };
    EXPECT_EQ(Run(), 2);
    EXPECT_TRUE(allowed);
    EXPECT_EQ(programAtAnswer, "v1");
    EXPECT_TRUE(window.shutdownBlocks.empty());  // done in time: nothing blocked
}

TEST_F(Safety, LogOffThatIsCancelledLeavesTheUpdateCancelled) {
    files.files.erase(kNew);
    dialogs.onShow = [&](const FakeDialogs::Box& b) {
        if (b.text != kRetry) return;
        EXPECT_TRUE(form.SessionEnding());
        form.SessionEnded(false);
    };
    dialogs.answers = {Answer::Yes};  // the question's own answer, when the session goes on
    EXPECT_EQ(Run(), 2);
    EXPECT_EQ(files.Content(kApp), "v1");
    EXPECT_EQ(dialogs.boxes.back().text, kCancel);
    EXPECT_EQ(Asked(), 1);
}

// The copy of the new version runs while the program is whole beside it:
// the session may end at once; nothing of the program was touched.
TEST_F(Safety, LogOffDuringTheNewVersionsCopyLetsTheSessionEnd) {
    bool allowed = false;
    shell.before = [&](FileOperationRecord& r) {
        if (r.fFlags == 0x0090) allowed = form.SessionEnding();
    };
    EXPECT_EQ(Run(), 2);
    EXPECT_TRUE(allowed);
    EXPECT_TRUE(window.shutdownBlocks.empty());
    EXPECT_EQ(files.Content(kApp), "v1");
    EXPECT_TRUE(shell.launches.empty());
    EXPECT_EQ(ExitCodeOf([&] { form.SessionEnded(true); }), 2);
}

// While the program is away and a copy puts it back (its rename failed),
// the session is held with a reason until the program is whole again.
TEST_F(Safety, LogOffWhileTheProgramIsCopiedBackHoldsTheSession) {
    files.refuse = [](const std::string& op, const std::string& path) {
        return op == "rename" && path == kApp + ".actualizador-nueva.tmp" ? 5ul : 0ul;
    };
    bool allowed = true;
    shell.before = [&](FileOperationRecord& r) {
        if (r.pFrom != kBackup + std::string(2, '\0')) return;
        allowed = form.SessionEnding();
        EXPECT_NE(window.shutdownBlock, "");
    };
    EXPECT_EQ(Run(), 1);
    EXPECT_FALSE(allowed);
    EXPECT_EQ(window.shutdownBlocks, (std::vector<std::string>{"Actualizando su programa…", ""}));
    EXPECT_EQ(files.Content(kApp), "v1");
    EXPECT_TRUE(shell.launches.empty());
}

TEST_F(Safety, LogOffInTheBackupLoopEndsItAtOnce) {
    files.files[kApp].refusals = -1;
    bool allowed = false;
    sys.onSleep = [&](std::uint32_t) {
        if (sys.sleeps.size() == 2) allowed = form.SessionEnding();
    };
    EXPECT_EQ(Run(), 2);
    EXPECT_TRUE(allowed);
    EXPECT_EQ(files.Content(kApp), "v1");
    EXPECT_EQ(sys.sleeps.size(), 2u);
}

// A crashed run left no program; while this one asks about the share, the
// session ends, and the backup cannot be put back: 4.
TEST_F(Safety, EndOfSessionWhenTheRestoreFailedSays4) {
    const std::string older = kApp + ".2026121614";
    files.files.erase(kApp);
    files.files.erase(kEarlier);
    files.files.erase(kNew);
    files.Put(older, WholeImage("v1"));
    shell.before = [&](FileOperationRecord& r) {
        if (r.pFrom.rfind(older, 0) == 0) throw Error{70, "Permiso denegado"};
    };
    int code = -1;
    dialogs.onShow = [&](const FakeDialogs::Box& b) {
        if (b.text != kRetry) return;
        EXPECT_TRUE(form.SessionEnding());  // nothing more can be done: it goes
        code = ExitCodeOf([&] { form.SessionEnded(true); });
        throw ProcessExited{code};
    };
    Run();
    EXPECT_EQ(code, 4);
    EXPECT_FALSE(files.Has(kApp));
    EXPECT_EQ(files.Content(older), WholeImage("v1"));
}

TEST_F(Safety, LogOffAfterAFinishedCopyOnlyRunKeepsItsCode) {
    Line(kNew + "/" + kApp + "/");
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(form.SessionEnding());
    EXPECT_EQ(ExitCodeOf([&] { form.SessionEnded(true); }), 0);
    EXPECT_EQ(files.Content(kApp), "v2");
}

// ---- exit codes that match what is in place ----

// Someone takes the program away while the updater waits for it to be let
// go: its backup holds it, and the new version takes the empty name.
TEST_F(Safety, ProgramTakenAwayWhileItIsWaitedForLeavesItsBackup) {
    files.files[kApp].refusals = -1;
    sys.onSleep = [&](std::uint32_t) {
        if (sys.sleeps.size() == 5) files.files.erase(kApp);  // taken away by someone else
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(files.Content(kApp), "v2");
    EXPECT_EQ(files.Content(kBackup), "v1");
}

// The rename fails and the program cannot be put back: 4, and the box says
// where the old version is.
TEST_F(Safety, ProgramThatCannotBePutBackIs4AndTheBoxNamesItsBackup) {
    files.refuse = [](const std::string& op, const std::string& path) {
        return (op == "rename" && path == kApp + ".actualizador-nueva.tmp") ||
                       (op == "copy" && path == kApp + ".actualizador-anterior.tmp")
                   ? 5ul
                   : 0ul;
    };
    EXPECT_EQ(Run(), 4);
    EXPECT_FALSE(files.Has(kApp));
    EXPECT_EQ(files.Content(kBackup), "v1");
    EXPECT_NE(std::find(Texts().begin(), Texts().end(),
                        "No se pudo devolver su programa a su sitio.\r\nLa versión anterior está guardada en:\r\n" + kBackup),
              Texts().end());
}

// ---- found by reading the code ----

TEST_F(Safety, OutOfMemoryInTheBackupCopyIsToldAndTriedAgain) {
    int copies = 0;
    shell.before = [&](FileOperationRecord& r) {
        if (r.pTo.rfind(kApp + ".actualizador-copia.tmp", 0) == 0 && ++copies == 1)
            throw std::bad_alloc();
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(copies, 2);
    EXPECT_EQ(files.Content(kBackup), "v1");
    EXPECT_EQ(files.Content(kApp), "v2");
    EXPECT_EQ(Texts().front(), kApp + "\r\n" + kBackup + "\r\nMemoria insuficiente");
}

TEST_F(Safety, DriveRelativeInstalledPathPurgesItsOwnFolder) {
    guard.driveFolders['C'] = "C:\\Prog\\";
    files.Put("C:\\Trabajo\\app.exe.2025", "another folder's");
    Line(kNew + "/C:app.exe/x");
    form.ReadCommandLine();
    ASSERT_EQ(form.CheckUpdate().way, WayOut::Done);
    form.PurgeOldBackups();
    EXPECT_FALSE(files.Has(kEarlier));
    EXPECT_TRUE(files.Has("C:\\Trabajo\\app.exe.2025"));
    EXPECT_TRUE(dialogs.boxes.empty());
}

}  // namespace

// ---- a file is what it is, however its path is spelled ----

namespace {
// The fake's spellings of C:\Prog\app.exe: a short name, a second drive
// letter on the same folder, a device path, a trailing dot, "." and "..",
// and a hard link.
void Spellings(FakeGuard& g) {
    g.aliases["C:\\PROG~1\\APP~1.EXE"] = kApp;
    g.aliases["Y:\\"] = "C:\\Prog\\";
    g.hardLinks["C:\\Prog\\duro.exe"] = kApp;
}
const char* const kSpellings[] = {"C:\\PROG~1\\APP~1.EXE", "Y:\\app.exe", "\\\\.\\C:\\Prog\\app.exe",
                                  "C:\\Prog\\app.exe.", "c:\\prog\\sub\\..\\.\\APP.EXE",
                                  "C:\\Prog\\duro.exe"};
}  // namespace

TEST(Spelling, TheProgramKeepsItsOwnNameAndItsBackupIsFoundUnderIt) {
    for (const char* spelling : kSpellings) {
        if (std::string(spelling) == "C:\\Prog\\duro.exe") continue;  // another name of its own
        SCOPED_TRACE(spelling);
        FakePlatform fake;
        TestForm form(fake.platform);
        fake.window.events = &form;
        Spellings(fake.guard);
        fake.guard.folders = {"C:\\Prog\\sub"};
        fake.files.Put(kApp, "v1");
        fake.files.Put(kEarlier, "v0");
        fake.files.Put(kNew, "v2");
        fake.system.now = {2026, 12, 16, 14, 5};
        fake.system.commandLine = "act.exe " + kNew + "/" + spelling + "/x";
        form.Form_Load();
        int code = -1;
        try {
            form.Form_Activate();
        } catch (const ProcessExited& e) {
            code = e.code;
        }
        EXPECT_EQ(code, 0);
        // Exactly the program under its own name, this run's backup beside it, the share.
        std::map<std::string, std::string> after;
        for (const auto& [path, file] : fake.files.files) after[path] = file.content;
        EXPECT_EQ(after, (std::map<std::string, std::string>{{kApp, "v2"}, {kBackup, "v1"}, {kNew, "v2"}}));
        ASSERT_EQ(fake.shell.launches.size(), 1u);
        EXPECT_EQ(fake.shell.launches[0].file, kApp);
    }
}

TEST(Spelling, AOtherUpdaterOfTheSameFileByAnySpellingEnds5) {
    for (const char* spelling : kSpellings) {
        SCOPED_TRACE(spelling);
        FakePlatform first;
        TestForm one(first.platform);
        first.window.events = &one;
        Spellings(first.guard);
        first.guard.folders = {"C:\\Prog\\sub"};
        first.files.Put(kApp, "v1");
        first.files.Put("C:\\Prog\\duro.exe", "v1");  // the hard link's name
        first.files.Put(kNew, "v2");
        first.system.commandLine = "act.exe " + kNew + "/" + kApp + "/x";
        first.files.files[kApp].refusals = -1;  // the first one waits on the held program
        first.system.escapeDown = [&] { return first.system.sleeps.size() >= 20; };
        std::unique_ptr<OtherUpdater> second;
        std::size_t journalBefore = 0, journalAfter = 0;
        long secondCode = -1;
        first.system.onSleep = [&](std::uint32_t) {
            if (first.system.sleeps.size() != 2) return;
            second = std::make_unique<OtherUpdater>(first, kNew + "/" + spelling + "/x");
            Spellings(second->guard);
            second->guard.folders = {"C:\\Prog\\sub"};
            second->system.escapeDown = [] { return true; };  // its user does not wait
            journalBefore = first.files.journal.size();
            secondCode = second->Run();
            journalAfter = first.files.journal.size();
        };
        one.Form_Load();
        one.Form_Activate();
        EXPECT_EQ(secondCode, 5);
        EXPECT_EQ(journalAfter, journalBefore);
        EXPECT_TRUE(second->shell.operations.empty());
        EXPECT_TRUE(second->dialogs.boxes.empty());
    }
}

// Paths that no retry could ever make work are refused at once.
TEST(Spelling, StreamsDevicesAndMissingFoldersAreRefusedAtOnce) {
    const struct {
        const char* installed;
        const char* reason;
        int code;
    } cases[] = {
        {"C:\\Prog\\app.exe:evil", "tiene \":\" fuera de la unidad", 1},
        {"C:\\Prog\\NUL", "nombra un dispositivo", 1},
        {"C:\\Prog\\con.exe", "nombra un dispositivo", 1},
        {"C:\\No existe\\app.exe", "está en una carpeta que no existe o no se puede alcanzar", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.installed);
        FakePlatform fake;
        TestForm form(fake.platform);
        fake.window.events = &form;
        fake.files.Put(kApp, "v1");
        fake.files.Put(kEarlier, "v0");
        fake.files.Put(kNew, "v2");
        fake.system.commandLine = std::string("act.exe ") + kNew + "/" + c.installed + "/x";
        form.Form_Load();
        form.Form_Activate();
        EXPECT_EQ(form.ExitCode(), c.code);
        ASSERT_FALSE(fake.dialogs.boxes.empty());
        // One box; when no program is there, it says so too.
        EXPECT_EQ(fake.dialogs.boxes[0].text,
                  kRefused + "La ruta del programa instalado " + c.reason + ":\r\n" + c.installed +
                      (c.code == 4 ? "\r\n\r\nNo hay ningún programa en su sitio:\r\n" + std::string(c.installed) : ""));
        EXPECT_EQ(fake.dialogs.boxes.size(), 1u);
        EXPECT_TRUE(fake.files.deletes.empty());
        EXPECT_TRUE(fake.shell.operations.empty());
        EXPECT_EQ(fake.files.Content(kApp), "v1");
        EXPECT_EQ(fake.files.Content(kEarlier), "v0");
    }
}
