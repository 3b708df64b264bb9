// The next logon: the value under the user's Run key that brings the
// updater back in repair mode after a run that could not end. The value on
// its own (LogonRepair on the fake's Run key and files), when an update
// sets and removes it, and what the repair run does.
#include <algorithm>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "fake/program_images.h"
#include "fake/sha256.h"
#include "form/logon_repair.h"
#include "form/text.h"
#include "killed_run.h"
#include "other_updater.h"
#include "update/folder_records.h"
#include "update/path_checks.h"

namespace {

const std::string kDir = "C:\\Prog\\";
const std::string kApp = kDir + "app.exe";
const std::string kNew = "\\\\srv\\dist\\app.exe";
const std::string kNueva = kApp + ".actualizador-nueva.tmp";
const std::string kJournal = kDir + "actualizador-en-curso.txt";
const std::string kUpdater = "C:\\Prog\\actualizador.exe";  // the fake's own path
const std::string kAppUpper = "C:\\PROG\\APP.EXE";
const std::string kValue = "Actualizador BRELOSAN: " + kApp;
const std::string kCommand = "\"" + kUpdater + "\" /" + kApp + "//repair-at-logon";
const std::string v1 = WholeImage("version 1"), v2 = WholeImage("version 2, longer");
const LocalTime k1405{2026, 12, 16, 14, 5};

// ---- the value on its own ----

TEST(LogonValue, TheRepairModesArgumentIsTheOneFormThatAsksForIt) {
    EXPECT_EQ(RepairCommand(kUpdater, kApp), kCommand);
    // The command the logon runs gives, past the updater's own path, the repair mode of that program.
    const std::string spaced = "C:\\Mis programas\\app uno.exe";
    const std::string text = ArgumentText(RepairCommand("C:\\Mis programas\\actualizador.exe", spaced));
    EXPECT_TRUE(IsRepairArgumentText(text));
    EXPECT_EQ(Split(text, '/').at(1), spaced);
    struct Case {
        const char* text;
        bool repair;
    };
    const Case cases[] = {
        {"/C:\\Prog\\app.exe//repair-at-logon", true},
        {"\\\\srv\\app.exe/C:\\Prog\\app.exe/-X", false},                       // an update
        {"\\\\srv\\app.exe/C:\\Prog\\app.exe//elevated-copy-of-42", false},     // the elevated copy
        {"\\\\srv\\app.exe/C:\\Prog\\app.exe//repair-at-logon", false},         // with a new version
        {"/C:\\Prog\\app.exe/-X/repair-at-logon", false},                       // with parameters
        {"///repair-at-logon", false},                                          // no program
        {"/C:\\Prog\\app.exe//repair-at-logon/", false},                        // a fifth field
        {"/C:\\Prog\\app.exe//REPAIR-AT-LOGON", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsRepairArgumentText(c.text), c.repair) << c.text;
    // Two programs of one folder have a value each.
    EXPECT_NE(RepairValueName(kApp), RepairValueName(kDir + "otro.exe"));
}

TEST(LogonValue, SetOnceRemovedOnlyWhenTheProgramIsWhole) {
    FakeLogon logon;
    FakeFiles files;
    LogonRepair repair(logon);
    EXPECT_TRUE(repair.Register(kUpdater, kApp, kAppUpper));
    EXPECT_TRUE(repair.Register(kUpdater, kApp, kAppUpper));
    EXPECT_EQ(logon.changes, std::vector<std::string>{"set " + kValue});
    EXPECT_EQ(logon.values[kValue], kCommand);

    // Whole means a file at the program's path and no journal beside it.
    struct Case {
        bool program, journal, removed;
    };
    for (const Case c : {Case{false, false, false}, Case{true, true, false}, Case{false, true, false},
                         Case{true, false, true}}) {
        SCOPED_TRACE(std::string(c.program ? "program" : "no program") + (c.journal ? ", journal" : ""));
        files.files.clear();
        if (c.program) files.Put(kApp, v1);
        if (c.journal) files.Put(kJournal, "journal");
        repair.WithdrawIfWhole(files, kApp, kJournal);
        EXPECT_EQ(logon.values.count(kValue), c.removed ? 0u : 1u);
        EXPECT_EQ(repair.Registered(), !c.removed);
    }
}

TEST(LogonValue, ARunRemovesOnlyItsOwnValueAndTheRepairAnyone) {
    FakeLogon logon;
    FakeFiles files;
    files.Put(kApp, v1);
    logon.values[kValue] = kCommand;  // a run that could not end set it
    LogonRepair run(logon);
    run.WithdrawIfWhole(files, kApp, kJournal);
    EXPECT_TRUE(logon.changes.empty());
    LogonRepair repair(logon);
    EXPECT_TRUE(repair.ClearIfWhole(files, kApp, kAppUpper, kJournal));
    EXPECT_TRUE(logon.values.empty());

    // A Run key that refuses: nothing is recorded as set, and the next call tries again.
    logon.refusal = 5;
    EXPECT_FALSE(run.Register(kUpdater, kApp, kAppUpper));
    EXPECT_FALSE(run.Registered());
    logon.refusal = 0;
    EXPECT_TRUE(run.Register(kUpdater, kApp, kAppUpper));
    EXPECT_EQ(logon.values[kValue], kCommand);
}

// The local system account never logs on: its run is taken up at the
// machine's next start, by a task named for the program.
TEST(LogonValue, AsTheSystemAccountATaskOfTheMachinesStartStandsForTheValue) {
    const std::string task = RepairTaskName(kAppUpper);
    EXPECT_EQ(task.rfind("Actualizador BRELOSAN ", 0), 0u);
    EXPECT_EQ(task.find_first_of("\\/:*?\"<>|"), std::string::npos) << task;  // a task's name takes none
    // One per program, whatever its spelling's case (the caller gives it in upper case).
    EXPECT_NE(task, RepairTaskName("C:\\PROG\\OTRO.EXE"));
    EXPECT_NE(task, RepairTaskName("C:\\PROG\\APP.EX"));

    FakeLogon logon;
    FakeFiles files;
    files.Put(kApp, v1);
    LogonRepair run(logon);
    run.ComeBackAt(RepairPlace::MachineStart);
    EXPECT_TRUE(run.Register(kUpdater, kApp, kAppUpper));
    EXPECT_EQ(logon.tasks, (std::map<std::string, std::string>{{task, kCommand}}));
    EXPECT_TRUE(logon.values.empty());
    run.WithdrawIfWhole(files, kApp, kJournal);
    EXPECT_TRUE(logon.tasks.empty());
    EXPECT_EQ(logon.changes, (std::vector<std::string>{"set task " + task, "remove task " + task}));
}

// ---- an update of one file ----


struct UpdaterRun {
    int code;
    std::map<std::string, FakeFile> files;
    std::map<std::string, std::string> values;
    std::map<std::string, std::string> tasks;  // the machine's start tasks
};

// One run of the updater with `arguments` over `files`; `prepare` scripts
// the machine. Killed at the n-th change when `killAt` is given (-1).
UpdaterRun RunUpdater(std::map<std::string, FakeFile> files, const std::string& arguments,
                    const std::function<void(FakePlatform&)>& prepare = {}, std::optional<std::size_t> killAt = {},
                    std::map<std::string, std::string> values = {}) {
    FakePlatform fake;
    fake.files.files = std::move(files);
    fake.files.linkRefusal = 0;
    fake.logon.values = std::move(values);
    fake.system.now = k1405;
    fake.system.commandLine = "\"" + kUpdater + "\" " + arguments;
    if (prepare) prepare(fake);
    const int code = RunKilledAt(fake, killAt);
    return {code, fake.files.files, fake.logon.values, fake.logon.tasks};
}

std::map<std::string, FakeFile> OneFile() { return {{kApp, {v1}}, {kNew, {v2}}}; }

TEST(LogonUpdate, TheValueIsThereExactlyWhileTheProgramsPathCanBeEmpty) {
    for (const std::string params : {"-X", ""}) {
        for (const unsigned long links : {0ul, 5ul}) {
            SCOPED_TRACE((params.empty() ? "copy only" : "with restart") + std::string(links ? ", no links" : ""));
            std::vector<std::string> seen;  // each change, and whether the value was set as it was asked
            const auto code = RunUpdater(OneFile(), kNew + "/" + kApp + "/" + params, [&](FakePlatform& fake) {
                fake.files.linkRefusal = links;
                fake.files.onChange = [&](const std::string& change) {
                    seen.push_back(change + (fake.logon.values.count(kValue) ? " (set)" : ""));
                };
            });
            EXPECT_EQ(code.code, 0);
            EXPECT_TRUE(code.values.empty());
            // Set before the delete of the program's name, never before.
            const auto deleted = std::find(seen.begin(), seen.end(), "delete " + kApp + " (set)");
            ASSERT_NE(deleted, seen.end());
            for (auto it = seen.begin(); it != deleted; ++it) EXPECT_EQ(it->find("(set)"), std::string::npos) << *it;
            EXPECT_EQ(seen.back(), "rename " + kNueva + " " + kApp + " (set)");
        }
    }
}

TEST(LogonUpdate, EveryWayOutWithTheProgramWholeRemovesTheValue) {
    struct Case {
        const char* name;
        std::function<void(FakePlatform&)> prepare;
        int code;
        bool kept;  // the program's path left empty: the value stays for the logon
        bool set = true;  // the path could be empty at some instant: the value was set
    };
    const auto renameRefused = [](const std::string& op, const std::string& path) {
        return op == "rename" && path == kNueva ? 5ul : 0ul;
    };
    const Case cases[] = {
        {"updated and restarted", {}, 0, false},
        {"restart failed", [](FakePlatform& f) { f.shell.executeResult = 2; }, 3, false},
        {"the new version cannot take the name: the old one goes back",
         [&](FakePlatform& f) { f.files.refuse = renameRefused; }, 1, false},
        // Held by a program that lets nobody delete or rename it: never
        // claimed, so the path is never empty, and no value is set.
        {"a program held without delete sharing, Escape",
         [](FakePlatform& f) {
             f.files.files[kApp].refusals = -1;
             f.files.files[kApp].refusalCode = 32;
             f.system.escapeDown = [&f] { return f.system.keyReads > 3; };
         },
         1, false, false},
        {"closed while the program is held",
         [](FakePlatform& f) {
             f.files.files[kApp].refusals = -1;
             f.files.files[kApp].refusalCode = 32;
             f.system.onSleep = [&f](std::uint32_t) {  // closed while the step shows the program held
                 if (f.window.pending.empty()) f.window.QueueClose();
             };
         },
         2, false, false},
        {"nothing can go back: no program at its path",
         [&](FakePlatform& f) {
             f.files.refuse = [&](const std::string& op, const std::string& path) {
                 return renameRefused(op, path) ? 5ul : op == "copy" && path.find("anterior") != std::string::npos ? 5ul : 0ul;
             };
         },
         4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool setBeforeEnd = false;
        const auto run = RunUpdater(OneFile(), kNew + "/" + kApp + "/-X", [&](FakePlatform& fake) {
            fake.files.linkRefusal = 5;  // the old version goes back as a copy
            if (c.prepare) c.prepare(fake);
            fake.files.onChange = [&, inner = fake.files.onChange](const std::string& change) {
                setBeforeEnd = setBeforeEnd || fake.logon.values.count(kValue);
                if (inner) inner(change);
            };
        });
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(setBeforeEnd, c.set);
        EXPECT_EQ(run.values.count(kValue), c.kept ? 1u : 0u);
        EXPECT_EQ(run.files.count(kApp), c.kept ? 0u : 1u);
    }
}

TEST(LogonUpdate, NothingIsSetWhereThePathNeverGoesEmpty) {
    struct Case {
        const char* name;
        std::map<std::string, FakeFile> files;
        std::string params;
        int code;
    };
    const Case cases[] = {
        {"copy only, a first copy: nothing to put back", {{kNew, {v2}}, {kDir + "config.ini", {"x"}}}, "", 0},
        {"the program already is the new version", {{kApp, {v2}}, {kNew, {v2}}}, "-X", 0},
        {"the new version cannot be reached", {{kApp, {v1}}}, "-X", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> changes;
        const auto run = RunUpdater(c.files, kNew + "/" + kApp + "/" + c.params, [&](FakePlatform& fake) {
            fake.dialogs.answers = {7};  // no retry
            fake.files.onChange = [&](const std::string&) { changes = fake.logon.changes; };
        });
        EXPECT_EQ(run.code, c.code);
        EXPECT_TRUE(changes.empty()) << changes.front();
        EXPECT_TRUE(run.values.empty());
    }
}

// ---- the repair run ----

struct Repaired {
    int code;
    std::map<std::string, FakeFile> files;
    std::map<std::string, std::string> values;
    std::size_t boxes, launches;
};

// The run the logon starts: the value's command, over what a run left.
Repaired RunRepair(std::map<std::string, FakeFile> files, std::map<std::string, std::string> values,
                   const std::function<void(FakePlatform&)>& prepare = {}) {
    FakePlatform fake;
    fake.files.files = std::move(files);
    fake.files.linkRefusal = 0;
    fake.system.now = {2026, 12, 17, 8, 0};
    const auto command = values.find(kValue);
    fake.system.commandLine = command == values.end() ? kCommand : command->second;
    fake.logon.values = std::move(values);
    if (prepare) prepare(fake);
    const int code = RunKilledAt(fake, {});
    return {code, fake.files.files, fake.logon.values, fake.dialogs.boxes.size(), fake.shell.launches.size()};
}

// Killed as the program's name goes: the path is empty, the value set.
// `prepare` scripts the machine of both runs.
UpdaterRun KilledAtTheDelete(const std::map<std::string, FakeFile>& start, const std::string& arguments,
                             const std::function<void(FakePlatform&)>& prepare = {}) {
    std::vector<std::string> whole;
    RunUpdater(start, arguments, [&](FakePlatform& fake) {
        if (prepare) prepare(fake);
        fake.files.onChange = [&](const std::string& change) { whole.push_back(change); };
    });
    const auto deleted = std::find(whole.begin(), whole.end(), "delete " + kApp);
    EXPECT_NE(deleted, whole.end());
    // Killed at the change after the delete: the delete has taken effect.
    return RunUpdater(start, arguments, prepare, std::size_t(deleted - whole.begin()) + 1);
}

TEST(LogonRepairRun, AOneFileProgramKilledWithoutItsFileIsPutBackAtTheNextLogon) {
    const auto killed = KilledAtTheDelete(OneFile(), kNew + "/" + kApp + "/-X");
    ASSERT_EQ(killed.code, -1);
    ASSERT_FALSE(killed.files.count(kApp));
    ASSERT_EQ(killed.values.at(kValue), kCommand);

    const auto repaired = RunRepair(killed.files, killed.values);
    EXPECT_EQ(repaired.code, 0);
    EXPECT_EQ(repaired.files.at(kApp).content, v1);
    EXPECT_TRUE(repaired.values.empty());
    EXPECT_EQ(repaired.boxes, 0u);
    EXPECT_EQ(repaired.launches, 0u);
    // The next update finds the program whole and updates it.
    EXPECT_EQ(RunUpdater(repaired.files, kNew + "/" + kApp + "/-X").files.at(kApp).content, v2);
}

// A deployment tool's run as the local system account, killed without the
// program's file: no Run value (that account never logs on) but a task of
// the machine's start, which puts the program back as that account and
// goes.
TEST(LogonRepairRun, AsTheSystemAccountTheMachinesNextStartPutsTheProgramBack) {
    const auto asSystem = [](FakePlatform& fake) { fake.presence.system = true; };
    const auto killed = KilledAtTheDelete(OneFile(), kNew + "/" + kApp + "/-X", asSystem);
    ASSERT_EQ(killed.code, -1);
    ASSERT_FALSE(killed.files.count(kApp));
    EXPECT_TRUE(killed.values.empty());
    const std::string task = RepairTaskName(kAppUpper);
    ASSERT_EQ(killed.tasks, (std::map<std::string, std::string>{{task, kCommand}}));

    FakePlatform fake;
    fake.files.files = killed.files;
    fake.files.linkRefusal = 0;
    fake.logon.tasks = killed.tasks;
    fake.presence.system = true;
    fake.system.commandLine = killed.tasks.at(task);
    EXPECT_EQ(RunKilledAt(fake, {}), 0);
    EXPECT_EQ(fake.files.Content(kApp), v1);
    EXPECT_TRUE(fake.logon.tasks.empty());
    EXPECT_TRUE(fake.logon.values.empty());
    EXPECT_TRUE(fake.dialogs.boxes.empty());
    EXPECT_TRUE(fake.shell.launches.empty());
}

TEST(LogonRepairRun, WhatCannotBeRepairedNowKeepsTheValueForTheNextLogon) {
    const std::map<std::string, std::string> set = {{kValue, kCommand}};
    const std::map<std::string, FakeFile> missing = {{kApp + ".20261216145", {v1}}, {kNueva, {v2}}};
    struct Case {
        const char* name;
        std::map<std::string, FakeFile> files;
        std::function<void(FakePlatform&)> prepare;
        int code;
        bool kept;
    };
    const auto holdLock = [](const char* what) {
        return [what](FakePlatform& f) {
            const std::string folder = f.guard.FileKey(kDir);
            f.guard.locks->insert(std::string(what) == "gate" ? LockName("carpeta " + folder)
                                                              : LockName("nombre " + folder + "\\APP.EXE"));
        };
    };
    const Case cases[] = {
        {"nothing to do: only the value goes", {{kApp, {v1}}}, {}, 0, false},
        {"another updater keeps the folder's names", missing, holdLock("gate"), 5, true},
        {"another updater works on the program", missing, holdLock("name"), 5, true},
        {"the folder needs an administrator", missing,
         [](FakePlatform& f) { f.guard.createRefusals[kDir] = 5; }, 1, true},
        {"no backup can stand for the program", {{kNueva, {v2}}}, {}, 4, true},
        {"the backup cannot go back", missing,
         [](FakePlatform& f) {
             f.files.linkRefusal = 5;
             f.files.refuse = [](const std::string& op, const std::string&) { return op == "copy" ? 112ul : 0ul; };
         },
         4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto repaired = RunRepair(c.files, set, c.prepare);
        EXPECT_EQ(repaired.code, c.code);
        EXPECT_EQ(repaired.values.count(kValue), c.kept ? 1u : 0u);
        EXPECT_EQ(repaired.boxes, 0u);
        EXPECT_EQ(repaired.launches, 0u);
        if (c.kept) {
            for (const auto& [path, file] : c.files) EXPECT_EQ(repaired.files.at(path).content, file.content) << path;
            EXPECT_EQ(repaired.files.count(kApp), c.files.count(kApp));
        }
    }
}

// ---- a program that is a folder ----

const std::string kShare = "\\\\srv\\dist\\app";
using Version = std::map<std::string, std::string>;  // path in the folder -> bytes
const Version kV1 = {{"app.exe", WholeImage("app 1")}, {"lib.dll", "lib 1"}, {"viejo.dll", "viejo 1"}};
const Version kV2 = {{"app.exe", WholeImage("app 2")}, {"lib.dll", "lib 2"}, {"nuevo.dll", "nuevo 2"}};

std::map<std::string, FakeFile> FolderUpdate() {
    std::map<std::string, FakeFile> files;
    std::vector<ProgramFile> installed;
    for (const auto& [path, bytes] : kV1) {
        files[kDir + path] = {bytes};
        installed.push_back({path, Sha256Of(bytes), (long long)bytes.size()});
    }
    files[kDir + "actualizador-instalado.sha256"] = {WriteInstalledList(installed)};
    std::string list;
    for (const auto& [path, bytes] : kV2) {
        files[kShare + "\\" + path] = {bytes};
        list += Sha256Of(bytes) + "  " + path + "\n";
    }
    files[kShare + "\\SHA256SUMS"] = {list};
    return files;
}

Version ProgramOf(const std::map<std::string, FakeFile>& files) {
    Version program;
    for (const auto& [path, file] : files)
        if (path.rfind(kDir, 0) == 0 && path.find('\\', kDir.size()) == std::string::npos &&
            (path.size() > 4 && (path.compare(path.size() - 4, 4, ".exe") == 0 || path.compare(path.size() - 4, 4, ".dll") == 0)))
            program[path.substr(kDir.size())] = file.content;
    return program;
}

TEST(LogonRepairRun, AFolderKilledWithoutItsExeIsFinishedOrUndoneByItsJournal) {
    // The folder's engine sets the value as the one-file update does; here
    // it stands as that run would have left it.
    const std::map<std::string, std::string> set = {{kValue, kCommand}};
    const auto killed = KilledAtTheDelete(FolderUpdate(), kShare + "\\/" + kApp + "/-X");
    ASSERT_EQ(killed.code, -1);
    ASSERT_FALSE(killed.files.count(kApp));
    ASSERT_TRUE(killed.files.count(kJournal));
    struct Case {
        const char* name;
        bool stagedExeLost;
        Version expected;
    };
    for (const Case& c : {Case{"every new file there: forward", false, kV2},
                          Case{"the new exe lost: back", true, kV1}}) {
        SCOPED_TRACE(c.name);
        auto files = killed.files;
        if (c.stagedExeLost) files.erase(kNueva);
        for (auto it = files.begin(); it != files.end();)
            it = it->first.rfind(kShare, 0) == 0 ? files.erase(it) : std::next(it);  // the share is not there at logon
        const auto repaired = RunRepair(files, set);
        EXPECT_EQ(repaired.code, 0);
        EXPECT_EQ(ProgramOf(repaired.files), c.expected);
        EXPECT_FALSE(repaired.files.count(kJournal));
        EXPECT_TRUE(repaired.values.empty());
        EXPECT_EQ(repaired.boxes, 0u);
        EXPECT_EQ(repaired.launches, 0u);
    }
}

// ---- an administrator's rights ----

TEST(LogonUpdate, TheStarterSetsTheValueAndTheElevatedCopyNone) {
    FakePlatform fake;
    fake.files.files = OneFile();
    fake.files.linkRefusal = 0;
    fake.system.now = k1405;
    fake.system.commandLine = "\"" + kUpdater + "\" " + kNew + "/" + kApp + "/-X";
    fake.guard.createRefusals[kDir] = 5;  // this user may not write there
    std::unique_ptr<OtherUpdater> copy;
    bool setWhileCopyWorks = false;
    fake.elevation.copy = [&](const std::string& arguments) {
        setWhileCopyWorks = fake.logon.values.count(kValue) == 1;
        copy = std::make_unique<OtherUpdater>(fake, arguments);
        copy->elevation.elevated = true;
        copy->elevation.parentId = fake.elevation.processId;
        return copy->Run();
    };
    EXPECT_EQ(RunKilledAt(fake, {}), 0);
    ASSERT_TRUE(copy);
    EXPECT_EQ(fake.files.Content(kApp), v2);
    EXPECT_TRUE(setWhileCopyWorks);
    EXPECT_TRUE(copy->logon.changes.empty());
    EXPECT_TRUE(fake.logon.values.empty());
}

}  // namespace
