// The one ending: for every stage the update can stand at and every way it
// can leave off, the exit status, what is at the program's path afterwards
// (the status's promise), and the boxes.
#include "form_fixture.h"

namespace {

const std::string kApp = "C:\\Prog\\app.exe";
const std::string kBackup = kApp + ".20261216145";
const std::string kOld = "old version", kNew = "new version";

// What the disk holds at each stage, as the steps before the ending left it.
struct StageCase {
    const char* name;
    Stage stage;
    const char* program;  // at the program's path: "old", "new" or nullptr
    bool backup;          // the stage's backup exists
    // The exit status for each way out, in the order of kWays.
    int codes[10];
};

struct WayCase {
    const char* name;
    WayOut way;
    Outcome refusal;
};
const WayCase kWays[10] = {
    {"done", WayOut::Done, Outcome::NotUpdated},
    {"refused", WayOut::Refused, Outcome::NotUpdated},
    {"another_updater", WayOut::Refused, Outcome::AnotherUpdater},
    {"signature_refused", WayOut::Refused, Outcome::SignatureRefused},
    {"backup_failed", WayOut::BackupFailed, Outcome::NotUpdated},
    {"cancelled", WayOut::Cancelled, Outcome::NotUpdated},
    {"copy_failed", WayOut::CopyFailed, Outcome::NotUpdated},
    {"copy_aborted", WayOut::CopyAborted, Outcome::NotUpdated},
    {"failed", WayOut::Failed, Outcome::NotUpdated},
    {"session_ended", WayOut::SessionEnded, Outcome::NotUpdated},
};

// The README's exit-status table, stage by stage. A program taken from its
// place and a missing one whose backup exists are put back, but never by a
// refusal, which touches nothing: then 1 or 2 as for a program that never left.
const StageCase kStages[] = {
    //                                               done ref  5  6 bkp cnc cpy abt err ses
    {"unchecked", Stage::Unchecked, "old", false, {1, 1, 5, 6, 1, 2, 1, 1, 1, 2}},
    {"checked", Stage::Checked, "old", false, {1, 1, 5, 6, 1, 2, 1, 1, 1, 2}},
    {"backed_up", Stage::BackedUp, "old", true, {1, 1, 5, 6, 1, 2, 1, 1, 1, 2}},
    {"program_deleted", Stage::ProgramDeleted, nullptr, true, {1, 4, 5, 4, 1, 2, 1, 1, 1, 2}},
    {"missing_with_backup", Stage::ProgramMissing, nullptr, true, {1, 4, 5, 4, 1, 2, 1, 1, 1, 2}},
    {"missing_without_backup", Stage::ProgramMissing, nullptr, false, {4, 4, 5, 4, 4, 4, 4, 4, 4, 4}},
    {"put_back", Stage::PutBack, "old", true, {1, 1, 5, 6, 1, 2, 1, 1, 1, 2}},
    {"new_in_place", Stage::NewInPlace, "new", true, {3, 3, 5, 3, 3, 3, 3, 3, 3, 3}},
    {"restarted", Stage::Restarted, "new", true, {0, 0, 5, 0, 0, 0, 0, 0, 0, 0}},
};

TEST(Ending, EveryStageAndWayOutEndsWithTheStatusThatTellsWhatIsInPlace) {
    for (const StageCase& s : kStages) {
        for (int i = 0; i < 10; ++i) {
            const WayCase& w = kWays[i];
            SCOPED_TRACE(std::string(s.name) + " × " + w.name);
            FakePlatform fake;
            TestForm one(fake.platform);
            fake.window.events = &one;
            if (s.program) fake.files.Put(kApp, s.program == std::string("old") ? kOld : kNew);
            if (s.backup) fake.files.Put(kBackup, kOld);
            one.ArchivoDestino = kApp;
            one.Subject().path = kApp;
            one.Subject().folder = "C:\\Prog\\";
            one.Subject().name = "app.exe";
            one.ParametrosPrograma = "-X";
            one.State().stage = s.stage;
            one.State().backup = s.backup ? kBackup : "";
            Ending ending = Way(w.way);
            ending.refusal = w.refusal;
            ending.notice = "refused";
            int code = -1;
            try {
                one.EndUpdate(ending);
                code = one.ExitCode();
            } catch (const ProcessExited& e) {
                code = e.code;
            }
            EXPECT_EQ(code, s.codes[i]);
            // The status's promise, read off the disk.
            const bool hasProgram = fake.files.Has(kApp);
            switch (code) {
                case 0:
                case 3:
                    EXPECT_TRUE(hasProgram && fake.files.Content(kApp) == kNew);
                    break;
                case 1:
                case 2:
                case 6:
                    EXPECT_TRUE(hasProgram && fake.files.Content(kApp) == kOld);
                    break;
                case 4:
                    EXPECT_FALSE(hasProgram);
                    break;
                default:
                    break;  // 5: another updater's business
            }
            if (s.backup) {
                EXPECT_EQ(fake.files.Content(kBackup), kOld) << "the backup is kept";
            }
            // A session that is going is shown nothing; a refusal is shown its own text.
            if (w.way == WayOut::SessionEnded) {
                EXPECT_TRUE(fake.dialogs.boxes.empty());
            }
            // Another updater at work: this run showed so in its window, asks nothing.
            if (w.way == WayOut::Refused && w.refusal == Outcome::AnotherUpdater) {
                EXPECT_TRUE(fake.dialogs.boxes.empty());
            } else if (w.way == WayOut::Refused) {
                ASSERT_FALSE(fake.dialogs.boxes.empty());
                EXPECT_EQ(fake.dialogs.boxes[0].text.rfind("refused", 0), 0u);
            }
        }
    }
}

}  // namespace
