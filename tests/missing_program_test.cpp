// A crashed run left no program, and the new version cannot be had: the
// newest whole backup goes back to the program's place. Newest by the time
// its file was written, so that a clock put back (a backup stamped in what
// is now the future) neither hides a whole backup nor every backup beside it.
#include "fake/program_images.h"
#include "form_fixture.h"

namespace {

const std::string kApp = "C:\\Prog\\app.exe";
const std::string kNew = "\\\\srv\\dist\\app.exe";
const std::string kPutBack = "No se instaló la nueva versión.\r\nSe devolvió a su sitio la versión anterior:\r\n";

struct Backup {
    const char* stamp;
    std::string content;
    long long written;
};

class MissingProgram : public FormTest {
protected:
    MissingProgram() {
        sys.now = {2026, 12, 18, 8, 5};  // the clock, put back a day and more
        sys.machines = {Machine::X86};
        sys.commandLine = "act.exe " + kNew + "/" + kApp + "/x";  // the share is gone
        dialogs.answers = {Answer::No};                           // no retry
    }
};

TEST_F(MissingProgram, TheNewestWholeBackupByItsWritingGoesBackWhateverItsStamp) {
    const std::string v1 = WholeImage("version 1"), v0 = WholeImage("version 0");
    const std::string cut = v1.substr(0, v1.size() - 2);
    const struct {
        const char* what;
        std::vector<Backup> backups;
        const char* putBack;
    } cases[] = {
        {"the newest stamped tomorrow, an older one beside it",
         {{"20261219930", v1, 300}, {"2026121779", v0, 200}}, "20261219930"},
        {"the only one stamped in the future", {{"20270101120", v1, 300}}, "20270101120"},
        {"the newest stamped in the future is cut short: the next whole one",
         {{"20261219930", cut, 400}, {"202612191015", v1, 300}, {"2026121779", v0, 200}}, "202612191015"},
        {"written at one time: the later stamp, though it lies in the future",
         {{"20261219930", v1, 300}, {"2026121779", v0, 300}}, "20261219930"},
        {"written at one time, both stamped in the future: the later stamp",
         {{"20261219930", v0, 300}, {"202612191015", v1, 300}}, "202612191015"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakePlatform fake;
        TestForm form(fake.platform);
        fake.window.events = &form;
        fake.system.now = sys.now;
        fake.system.machines = sys.machines;
        fake.system.commandLine = sys.commandLine;
        fake.dialogs.answers = {Answer::No};
        for (const Backup& b : c.backups) {
            fake.files.Put(kApp + "." + b.stamp, b.content);
            fake.files.files[kApp + "." + b.stamp].writeTime = b.written;
        }
        form.Form_Load();
        form.Form_Activate();
        EXPECT_EQ(form.ExitCode(), 1);
        ASSERT_TRUE(fake.files.Has(kApp));
        EXPECT_EQ(fake.files.Content(kApp), fake.files.Content(kApp + "." + c.putBack));
        ASSERT_FALSE(fake.dialogs.boxes.empty());
        EXPECT_EQ(fake.dialogs.boxes.back().text, kPutBack + kApp + "." + c.putBack);
        for (const Backup& b : c.backups) EXPECT_EQ(fake.files.Content(kApp + "." + b.stamp), b.content);
    }
}

// No backup that can stand for the program: a path mistyped, refused at
// once; a stamp of the future makes no stray file a program.
TEST_F(MissingProgram, NoWholeBackupAtAllIsStillNoProgram) {
    files.Put(kApp + ".20261219930", "a note stamped tomorrow");
    files.files[kApp + ".20261219930"].writeTime = 300;
    EXPECT_EQ(Run(), 4);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "No se actualizó.\r\n\r\nNo hay ningún programa en su sitio, ni copia de él:\r\n" + kApp);
    EXPECT_FALSE(files.Has(kApp));
    EXPECT_TRUE(shell.operations.empty());
}

}  // namespace
