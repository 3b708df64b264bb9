// The update of a program that is a folder as an engine of its own, on the
// fake platform without Form1: what it plans from a published version and
// what is installed, what it reads, and how it finishes or undoes what a
// journal says is under way.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "fake/fake_platform.h"
#include "fake/program_images.h"
#include "fake/sha256.h"
#include "update/folder_records.h"
#include "update/folder_update.h"

namespace {

const std::string kDir = "C:\\Prog\\";
const std::string kApp = kDir + "app.exe";
const std::string kShare = "\\\\srv\\dist\\app";
const std::string kList = kDir + kInstalledListName;
const std::string kJournal = kDir + kJournalName;
const std::string kBackup = kApp + ".20261216145";

using Version = std::map<std::string, std::string>;  // path in the folder -> bytes

const Version kV1 = {{"app.exe", WholeImage("app 1")}, {"lib.dll", "lib 1"}, {"data\\es.txt", "es 1"}};

// The window and the user, as a run that nobody interrupts has them.
struct QuietHost : FolderHost {
    explicit QuietHost(FakePlatform& fake) : fake(fake) {}
    FakePlatform& fake;
    int waits = 0, mostWaits = 3;
    void ShowCaption(const std::string&) override {}
    void StepDone(int) override {}
    bool Cancelled() override { return false; }
    bool UserGivesUp() override { return ++waits > mostWaits; }
    bool HasRoomFor(long long) override { return true; }
    void CheckRoomFor(long long, const char*) override {}
    int CopyWithShell(FileOperationRecord& record) override { return fake.shell.FileOperation(record); }
    std::uintptr_t hWnd() override { return 0; }
    void ChooseBackupPath(std::string& base, std::string& path) override { base = path = kBackup; }
    bool GaveUpAfter(const Error&, const std::string&, std::string&, const std::string&) override { return true; }
    bool PutBackFrom(const std::string& backup, const std::string& target) override {
        return fake.files.Link(backup, target) == 0;
    }
    void MakeWhole(const std::string&, long long) override {}
    Ending PublisherRefusal(const SignatureFacts&, const std::string&, const std::string&) override {
        return Way(WayOut::Done);
    }
    const char* WhyNotRunnable(const std::string&, long long) override { return nullptr; }
    SignatureFacts SignerToMeet() override { return {}; }
    bool IsWindowsProgramInstalled() override { return true; }
    void RegisterRepairAtLogon() override { registeredWithExe = fake.files.Has(kApp); }
    std::optional<bool> registeredWithExe;  // registered, and whether the exe was still there
};

std::string ListOf(const Version& version) {
    std::string list;
    for (const auto& [path, bytes] : version) {
        std::string name = path;
        std::replace(name.begin(), name.end(), '\\', '/');
        list += Sha256Of(bytes) + "  " + name + "\n";
    }
    return list;
}

class FolderEngine : public ::testing::Test {
protected:
    FolderEngine() {
        fake.files.linkRefusal = 0;
        program.path = kApp;
        program.folder = kDir;
        program.name = "app.exe";
        fresh.path = kShare;
        fresh.folder = true;
    }
    // The version installed as this updater leaves it; `recorded`: its list
    // records what tells each file is still the one installed.
    void Install(const Version& version, bool recorded) {
        std::vector<ProgramFile> list;
        for (const auto& [path, bytes] : version) {
            fake.files.Put(kDir + path, bytes);
            ProgramFile file{path, Sha256Of(bytes), (long long)bytes.size()};
            if (recorded) {
                file.written = fake.files.WriteTime(kDir + path);
                file.key = fake.guard.FileKey(kDir + path);
            }
            list.push_back(file);
        }
        fake.files.Put(kList, WriteInstalledList(list));
    }
    void Publish(const Version& version) {
        for (const auto& [path, bytes] : version) fake.files.Put(kShare + "\\" + path, bytes);
        fake.files.Put(kShare + "\\SHA256SUMS", ListOf(version));
    }
    Version Installed() const {
        Version seen;
        for (const auto& [path, file] : fake.files.files)
            if (path.rfind(kDir, 0) == 0 && path.find(".actualizador-") == std::string::npos &&
                path.rfind(kApp + ".", 0) != 0 && path != kList && path != kJournal)
                seen[path.substr(kDir.size())] = file.content;
        return seen;
    }
    // The paths the shell's copies read.
    std::vector<std::string> ReadFromShare() const {
        std::vector<std::string> read;
        for (const auto& change : fake.files.journal)
            if (change.rfind("copy " + kShare, 0) == 0) read.push_back(change.substr(5, change.find(' ', 5) - 5));
        return read;
    }
    std::map<std::string, Change> PlannedChanges(FolderUpdate& update) {
        std::map<std::string, Change> changes;
        for (const PlannedFile& file : update.Plan()) changes[file.path] = file.change;
        return changes;
    }
    // A machine as new: no files, folders, claims or changes.
    void Reset() {
        fake.files.files.clear();
        fake.files.folders.clear();
        fake.files.links.clear();
        fake.files.claimed.clear();
        fake.files.journal.clear();
        host.waits = 0;
    }
    std::vector<std::string> WholeUpdatesChanges(const Version& next);
    void KilledAt(std::size_t k, const Version& next, bool staged);
    // The whole update, as the updater drives it.
    void Update(FolderUpdate& update) {
        ASSERT_EQ(update.PlanFromPublished().way, WayOut::Done);
        ASSERT_EQ(update.StageNewFiles().way, WayOut::Done);
        ASSERT_TRUE(update.BackUp());
        ASSERT_TRUE(update.ClaimAndTakeProgramAway());
        update.Swap();
    }

    FakePlatform fake;
    QuietHost host{fake};
    Program program;
    NewVersion fresh;
};

Version With(Version version, std::initializer_list<std::pair<const std::string, std::string>> changes) {
    for (const auto& [path, bytes] : changes) version[path] = bytes;
    return version;
}

}  // namespace

// ---- the plan: only what changed moves ----

struct PlanCase {
    const char* name;
    Version published;
    std::map<std::string, Change> plan;  // empty: nothing changes
};

class FolderPlan : public FolderEngine, public ::testing::WithParamInterface<PlanCase> {};

TEST_P(FolderPlan, OnlyTheFilesThatChangeAreReadCopiedBackedUpAndSwapped) {
    const PlanCase& c = GetParam();
    Install(kV1, false);
    Publish(c.published);
    FolderUpdate update(fake.platform, host, program, fresh);
    ASSERT_EQ(update.PlanFromPublished().way, WayOut::Done);
    EXPECT_EQ(PlannedChanges(update), c.plan);
    EXPECT_EQ(update.NothingChanges(), c.plan.empty());
    if (c.plan.empty()) return;
    ASSERT_EQ(update.StageNewFiles().way, WayOut::Done);
    ASSERT_TRUE(update.BackUp());
    ASSERT_TRUE(update.ClaimAndTakeProgramAway());
    EXPECT_EQ(host.registeredWithExe, std::optional<bool>(true));  // before the exe goes
    update.Swap();
    EXPECT_EQ(Installed(), c.published);
    EXPECT_FALSE(fake.files.Has(kJournal));
    // Read from the share, backed up: the files that change, nothing else.
    std::vector<std::string> arriving, leaving;
    for (const auto& [path, change] : c.plan) {
        if (change == Change::Replace || change == Change::Add) arriving.push_back(kShare + "\\" + path);
        if (change == Change::Replace || change == Change::Remove) leaving.push_back(path);
    }
    std::vector<std::string> read = ReadFromShare();
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, arriving);
    std::vector<std::string> backedUp;
    for (const auto& [path, file] : fake.files.files)
        if (path.rfind(kBackup + "\\", 0) == 0 && path != kBackup + "\\" + kBackupMarkName)
            backedUp.push_back(path.substr(kBackup.size() + 1));
    EXPECT_EQ(backedUp, leaving);
    // The list of what is installed names every file of the new version.
    std::vector<ProgramFile> listed;
    ASSERT_TRUE(ReadInstalledList(fake.files.Content(kList), listed));
    EXPECT_EQ(listed.size(), c.published.size());
}

INSTANTIATE_TEST_SUITE_P(
    Folder, FolderPlan,
    ::testing::Values(
        PlanCase{"nothing_changed", kV1, {}},
        PlanCase{"one_library_changed",
                 With(kV1, {{"lib.dll", "lib 2"}}),
                 {{"lib.dll", Change::Replace}, {"app.exe", Change::StepAside}}},
        PlanCase{"the_program_changed",
                 With(kV1, {{"app.exe", WholeImage("app 2")}}),
                 {{"app.exe", Change::Replace}}},
        PlanCase{"a_file_added",
                 With(kV1, {{"data\\en.txt", "en 2"}}),
                 {{"data\\en.txt", Change::Add}, {"app.exe", Change::StepAside}}},
        PlanCase{"a_file_no_longer_listed",
                 Version{{"app.exe", WholeImage("app 1")}, {"lib.dll", "lib 1"}},
                 {{"data\\es.txt", Change::Remove}, {"app.exe", Change::StepAside}}},
        PlanCase{"same_size_other_bytes",
                 With(kV1, {{"lib.dll", "lib 9"}}),
                 {{"lib.dll", Change::Replace}, {"app.exe", Change::StepAside}}}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

// The list's record of a file is trusted only while it fits the file: a
// file that fits is never read; one written since, or another file at its
// name, is read and planned by its bytes.
TEST_F(FolderEngine, AFileIsReadOnlyWhenItNoLongerFitsItsRecord) {
    Install(kV1, true);
    Publish(With(kV1, {{"data\\es.txt", "es 2"}}));
    {
        FolderUpdate update(fake.platform, host, program, fresh);
        fake.files.hashed.clear();
        ASSERT_EQ(update.PlanFromPublished().way, WayOut::Done);
        for (const std::string& path : fake.files.hashed) EXPECT_EQ(path.rfind(kDir, 0), std::string::npos) << path;
    }
    // Written since with the same size: the record no longer fits.
    ASSERT_EQ(fake.files.Write(kDir + "lib.dll", "lib 7"), 0u);
    // Another file under the same name, with the listed bytes: read, and left alone.
    fake.files.files[kDir + "app.exe"].id = 0;
    fake.files.Put(kDir + "app.exe", WholeImage("app 1"));
    FolderUpdate update(fake.platform, host, program, fresh);
    fake.files.hashed.clear();
    ASSERT_EQ(update.PlanFromPublished().way, WayOut::Done);
    EXPECT_EQ(PlannedChanges(update), (std::map<std::string, Change>{{"data\\es.txt", Change::Replace},
                                                                     {"lib.dll", Change::Replace},
                                                                     {"app.exe", Change::StepAside}}));
    EXPECT_NE(std::find(fake.files.hashed.begin(), fake.files.hashed.end(), kDir + "lib.dll"), fake.files.hashed.end());
    EXPECT_NE(std::find(fake.files.hashed.begin(), fake.files.hashed.end(), kApp), fake.files.hashed.end());
}

// A second update after the first reads none of the installed files: the
// first left its record of each.
TEST_F(FolderEngine, AnUpdateLeavesARecordThatTheNextOneTrusts) {
    Install(kV1, false);
    const Version v2 = With(kV1, {{"lib.dll", "lib 2"}});
    Publish(v2);
    {
        FolderUpdate update(fake.platform, host, program, fresh);
        Update(update);
    }
    fake.files.files.erase(kBackup + "\\lib.dll");
    fake.files.files.erase(kBackup + "\\" + kBackupMarkName);
    Publish(With(v2, {{"data\\es.txt", "es 3"}}));
    FolderUpdate update(fake.platform, host, program, fresh);
    fake.files.hashed.clear();
    ASSERT_EQ(update.PlanFromPublished().way, WayOut::Done);
    for (const std::string& path : fake.files.hashed) EXPECT_EQ(path.rfind(kDir, 0), std::string::npos) << path;
    EXPECT_EQ(PlannedChanges(update).size(), 2u);
}

// ---- the journal: each file's old and new bytes ----

// A journal whose removal failed: the update is done, and the next run
// finds every file new, finishes and removes it; it never undoes it.
TEST_F(FolderEngine, AJournalThatCouldNotGoIsFinishedNeverUndone) {
    Install(kV1, false);
    const Version v2 = With(kV1, {{"lib.dll", "lib 2"}});
    Publish(v2);
    fake.files.files[kDir + "lib.dll"].refusals = 0;
    {
        FolderUpdate update(fake.platform, host, program, fresh);
        ASSERT_EQ(update.PlanFromPublished().way, WayOut::Done);
        ASSERT_EQ(update.StageNewFiles().way, WayOut::Done);
        ASSERT_TRUE(update.BackUp());
        ASSERT_TRUE(update.ClaimAndTakeProgramAway());
        fake.files.onChange = [&](const std::string& change) {
            if (change == "delete " + kJournal) fake.files.files[kJournal].refusals = -1;
        };
        update.Swap();
        EXPECT_EQ(update.Where(), FolderUpdate::Stage::Done);
    }
    fake.files.onChange = nullptr;
    ASSERT_TRUE(fake.files.Has(kJournal));
    EXPECT_EQ(Installed(), v2);
    fake.files.files[kJournal].refusals = 0;
    const std::string list = fake.files.Content(kList);
    // The share is gone: the journal alone decides.
    for (auto it = fake.files.files.begin(); it != fake.files.files.end();)
        it = it->first.rfind(kShare, 0) == 0 ? fake.files.files.erase(it) : std::next(it);
    FolderUpdate rerun(fake.platform, host, program, fresh);
    EXPECT_EQ(rerun.FinishUnfinished().way, WayOut::Done);
    EXPECT_EQ(rerun.Where(), FolderUpdate::Stage::Done);
    EXPECT_EQ(Installed(), v2);
    EXPECT_FALSE(fake.files.Has(kJournal));
    EXPECT_EQ(fake.files.Content(kList), list);
}

// The changes of a whole update of kV1 to `next`, in order.
std::vector<std::string> FolderEngine::WholeUpdatesChanges(const Version& next) {
    Reset();
    Install(kV1, true);
    Publish(next);
    FolderUpdate update(fake.platform, host, program, fresh);
    Update(update);
    return fake.files.journal;
}

// The same update killed at its change `k` (its process, and its handles,
// gone), the copies it staged lost unless `staged`.
void FolderEngine::KilledAt(std::size_t k, const Version& next, bool staged) {
    struct Killed {};
    Reset();
    Install(kV1, true);
    Publish(next);
    fake.files.onChange = [&](const std::string&) {
        if (fake.files.journal.size() == k + 1) throw Killed{};
    };
    try {
        FolderUpdate update(fake.platform, host, program, fresh);
        Update(update);
    } catch (const Killed&) {
    }
    fake.files.onChange = nullptr;
    fake.files.claimed.clear();
    if (!staged)
        for (auto it = fake.files.files.begin(); it != fake.files.files.end();)
            it = it->first.find(".actualizador-nueva.tmp") != std::string::npos ? fake.files.files.erase(it)
                                                                               : std::next(it);
}

// The journal as an earlier version of this updater wrote it: the files
// and their changes, no bytes.
std::string EarlierJournal(const Journal& journal) {
    const char* const words[] = {"cambia ", "nuevo ", "quita "};
    std::string text = "actualizador: actualización en curso\nprograma " + journal.program + "\nrespaldo " +
                       journal.backup + "\n";
    for (const PlannedFile& file : journal.files) text += words[int(file.change)] + file.path + "\n";
    return text + "fin\n";
}

// Every change of a whole update ended at in turn (the run killed there),
// then the journal read by a new engine: it finishes or puts back, file by
// file, and the folder holds exactly one version; past the program's file
// going, the new one. Versions where some files do not change. Where the
// exe changes, also with the journal as an earlier version wrote it (no
// bytes: the rerun learns them from the disk; that version had no exe
// stepping aside).
TEST_F(FolderEngine, TheJournalFinishesOrUndoesAfterAnyChange) {
    const Version versions[] = {With(kV1, {{"lib.dll", "lib 2"}, {"data\\en.txt", "en 2"}}),
                                With(kV1, {{"app.exe", WholeImage("app 2")}, {"data\\es.txt", "es 2"}}),
                                Version{{"app.exe", WholeImage("app 1")}, {"lib.dll", "lib 2"}},
                                Version{{"app.exe", WholeImage("app 2")}, {"lib.dll", "lib 2"}, {"data\\en.txt", "en 2"}}};
    for (const Version& next : versions) {
        const std::vector<std::string> whole = WholeUpdatesChanges(next);
        const bool exeChanges = next.at("app.exe") != kV1.at("app.exe");
        for (std::size_t k = 0; k < whole.size(); ++k)
            for (const bool staged : {true, false})
                for (const bool earlier : {false, true}) {
                    if (earlier && !exeChanges) continue;
                    SCOPED_TRACE("killed at \"" + whole[k] + "\"" + (staged ? "" : ", the staged copies lost") +
                                 (earlier ? ", an earlier version's journal" : ""));
                    KilledAt(k, next, staged);
                    const bool journaled = fake.files.Has(kJournal);
                    Journal journal;
                    if (earlier) {
                        if (!journaled) continue;
                        ASSERT_TRUE(ReadJournal(fake.files.Content(kJournal), journal));
                        fake.files.files.erase(kJournal);
                        fake.files.Put(kJournal, EarlierJournal(journal));
                    }
                    const bool programThere = fake.files.Has(kApp);
                    FolderUpdate rerun(fake.platform, host, program, fresh);
                    const Ending ending = rerun.FinishUnfinished();
                    EXPECT_EQ(ending.way, WayOut::Done) << ending.notice;
                    const Version now = Installed();
                    EXPECT_TRUE(now == kV1 || now == next);
                    EXPECT_FALSE(fake.files.Has(kJournal));
                    if (journaled && !programThere && staged) {
                        EXPECT_EQ(now, next);
                    }
                }
    }
}

// A journal names a file's old and new bytes: a file with neither in its
// place is never deleted by the undo, and what stands there stays.
TEST_F(FolderEngine, TheUndoDeletesOnlyTheNewBytesItRecorded) {
    Install(kV1, true);
    const Version next = With(kV1, {{"lib.dll", "lib 2"}});
    Publish(next);
    FolderUpdate update(fake.platform, host, program, fresh);
    ASSERT_EQ(update.PlanFromPublished().way, WayOut::Done);
    ASSERT_EQ(update.StageNewFiles().way, WayOut::Done);
    ASSERT_TRUE(update.BackUp());
    ASSERT_TRUE(update.ClaimAndTakeProgramAway());
    fake.files.claimed.clear();
    // Someone else's file at the library's name, as the update lies crashed.
    fake.files.files.erase(kDir + "lib.dll");
    fake.files.Put(kDir + "lib.dll", "someone's");
    fake.files.files.erase(kDir + "lib.dll.actualizador-nueva.tmp");
    FolderUpdate rerun(fake.platform, host, program, fresh);
    EXPECT_EQ(rerun.FinishUnfinished().way, WayOut::Done);
    EXPECT_EQ(rerun.Where(), FolderUpdate::Stage::Undone);
    EXPECT_EQ(fake.files.Content(kDir + "lib.dll"), "someone's");
    EXPECT_EQ(fake.files.Content(kApp), kV1.at("app.exe"));
}

// ---- the records as text ----

TEST(FolderRecords, TheJournalAndTheListReadBackWhatWasWritten) {
    const std::string a(64, 'a'), b(64, 'b');
    const Journal journal{"app.exe", "app.exe.20261216145",
                          {{"lib dir\\a b.dll", Change::Replace, a, 10, b, 12, {}},
                           {"new.txt", Change::Add, {}, -1, b, 3, {}},
                           {"old.txt", Change::Remove, a, 7, {}, -1, {}},
                           {"app.exe", Change::StepAside, {}, -1, {}, -1, {}}}};
    Journal read;
    ASSERT_TRUE(ReadJournal(WriteJournal(journal), read));
    ASSERT_EQ(read.files.size(), journal.files.size());
    for (std::size_t i = 0; i < read.files.size(); ++i) {
        EXPECT_EQ(read.files[i].path, journal.files[i].path);
        EXPECT_EQ(read.files[i].change, journal.files[i].change);
        EXPECT_EQ(read.files[i].oldSha256, journal.files[i].oldSha256);
        EXPECT_EQ(read.files[i].oldSize, journal.files[i].oldSize);
        EXPECT_EQ(read.files[i].newSha256, journal.files[i].newSha256);
        EXPECT_EQ(read.files[i].newSize, journal.files[i].newSize);
    }
    const std::string text = WriteJournal(journal);
    EXPECT_FALSE(ReadJournal(text.substr(0, text.size() - 4), read));  // cut short
    // An earlier version's: the files and their changes, their bytes to learn.
    ASSERT_TRUE(ReadJournal("actualizador: actualización en curso\nprograma app.exe\nrespaldo app.exe.2026121614\n"
                            "cambia lib\\a.dll\nnuevo n.txt\nquita o.txt\nfin\n",
                            read));
    EXPECT_FALSE(read.bytesKnown);
    ASSERT_EQ(read.files.size(), 3u);
    EXPECT_EQ(read.files[0].path, "lib\\a.dll");
    EXPECT_EQ(read.files[2].change, Change::Remove);
    EXPECT_TRUE(read.files[0].newSha256.empty());
    EXPECT_FALSE(ReadJournal("actualizador: actualización en curso\nprograma app.exe\nrespaldo r\naparte app.exe\nfin\n",
                             read));  // stepping aside is the present journal's alone
    // The list: with records, and as earlier versions wrote it (sizes alone).
    std::vector<ProgramFile> list;
    ASSERT_TRUE(ReadInstalledList(a + "  lib/x.dll\n# 10 1337 0A1B\n" + b + "  y.txt\n# 3\n", list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].path, "lib\\x.dll");
    EXPECT_EQ(list[0].written, 1337);
    EXPECT_EQ(list[0].key, "0A1B");
    EXPECT_EQ(list[1].written, -1);
    EXPECT_EQ(list[1].key, "");
    std::vector<ProgramFile> again;
    ASSERT_TRUE(ReadInstalledList(WriteInstalledList(list), again));
    EXPECT_EQ(again[0].written, 1337);
    EXPECT_EQ(again[0].key, "0A1B");
    for (const char* bad : {"# 10 1337\n", "# 10 x 0A\n", "# \n", "# 10 1337 0A 1B\n"})
        EXPECT_FALSE(ReadInstalledList(a + "  x\n" + bad, list)) << bad;
}

// ---- nothing through a link ----

// Every folder on the way of a file that moves is held from the plan on: a
// subfolder renamed by another program is refused, and one swapped for a
// link by a program that no hold stops is caught where it is next used,
// before anything of the program changes, and nothing outside is touched.
TEST_F(FolderEngine, AFolderOnTheWaySwappedAfterThePlanStopsTheUpdateWithTheFolderWhole) {
    const Version next = With(kV1, {{"data\\es.txt", "es 2"}});
    for (const bool byLinux : {false, true}) {
        SCOPED_TRACE(byLinux ? "swapped by a program no hold stops" : "renamed by another program");
        Reset();
        Install(kV1, true);
        Publish(next);
        fake.files.Put("C:\\Otra\\es.txt", "someone else's");
        FolderUpdate update(fake.platform, host, program, fresh);
        ASSERT_EQ(update.PlanFromPublished().way, WayOut::Done);
        if (!byLinux) {
            EXPECT_EQ(fake.files.RenameByAnother(kDir + "data", kDir + "datos"), 32u);
            continue;
        }
        fake.files.SwapForLink(kDir + "data", "C:\\Otra");
        fake.files.journal.clear();
        try {
            update.StageNewFiles();
            ADD_FAILURE() << "the update went on through the link";
        } catch (const Error& e) {
            EXPECT_EQ(e.Number, FileError(Files::kLinkRefused).Number);
        }
        EXPECT_TRUE(fake.files.journal.empty()) << fake.files.journal.front();
        EXPECT_EQ(fake.files.Content("C:\\Otra\\es.txt"), "someone else's");
        EXPECT_EQ(fake.files.Content(kApp), kV1.at("app.exe"));
    }
}
