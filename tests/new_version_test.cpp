// The new version as it is installed: held from its check to the end, each
// copy checked byte for byte against it, and only a program this Windows
// runs taking a program's place; a rerun after a crash finishes the job.
#include "fake/program_images.h"
#include "form_fixture.h"

namespace {

const std::string kApp = "C:\\Prog\\app.exe";
const std::string kNew = "\\\\srv\\dist\\app.exe";
const std::string kEarlier = kApp + ".2025010112";
const std::string kNueva = kApp + ".actualizador-nueva.tmp";
const std::string kRetry = "No se actualizó.\r\n\r\n¿Desea reintentarlo?";

// A whole Windows program for `machine` whose data are `body`.
std::string Image(std::uint16_t machine, const std::string& body) { return WholeImage(machine, body); }

class NewVersion : public FormTest {
protected:
    NewVersion() {
        files.Put(kApp, Image(Machine::X86, "version 1"));
        files.Put(kEarlier, "v0");
        files.Put(kNew, Image(Machine::X86, "version 2"));
        sys.now = {2026, 12, 16, 14, 5};
        sys.commandLine = "act.exe " + kNew + "/" + kApp + "/x";
    }
    std::map<std::string, std::string> Folder() const {
        std::map<std::string, std::string> all;
        for (const auto& [path, file] : files.files) all[path] = file.content;
        return all;
    }
};

TEST_F(NewVersion, NobodyCanRewriteItWhileItIsCopied) {
    unsigned long writer = 0;
    shell.before = [&](FileOperationRecord& r) {
        if (r.pTo == kNueva + std::string(2, '\0')) writer = files.Write(kNew, Image(Machine::X86, "version 3"));
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(writer, 32u);  // a sharing violation: the publisher tries again later
    EXPECT_EQ(files.Content(kApp), Image(Machine::X86, "version 2"));
    EXPECT_TRUE(files.held.empty());  // let go once the update is over
}

// A copy whose bytes are not the published ones (a share that changed under
// a reader that could not hold it, a faulty network) never takes the
// program's name, even at the very same size.
TEST_F(NewVersion, CopyThatIsNotByteForByteTheNewVersionIsAFailedCopy) {
    shell.before = [&](FileOperationRecord& r) {
        if (r.pTo != kNueva + std::string(2, '\0')) return;
        files.Put(kNueva, Image(Machine::X86, "versi0n 2"));  // one byte off
        shell.outcomes.push_back({0, false});
    };
    dialogs.answers = {Answer::No};
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(dialogs.boxes.back().text, kRetry);
    EXPECT_EQ(files.Content(kApp), Image(Machine::X86, "version 1"));  // never touched
    EXPECT_FALSE(files.Has(kNueva));
}

TEST_F(NewVersion, OnlyAProgramThisWindowsRunsReplacesAProgram) {
    const struct {
        const char* name;
        std::string fresh;
        const char* why;
    } cases[] = {
        {"empty", "", "está vacía o no se puede leer"},
        {"web page", "<html><body>Error 404</body></html>", "no es un programa de Windows"},
        {"truncated header", Image(Machine::X86, "").substr(0, 0x42), "no es un programa de Windows"},
        {"cut short", Image(Machine::X86, "version 2").substr(0, 0x80 + 6), "es un programa incompleto"},
        {"64-bit on 32-bit Windows", Image(Machine::X64, "v2"), "es un programa que este Windows no puede ejecutar"},
        {"ARM64", Image(Machine::Arm64, "v2"), "es un programa que este Windows no puede ejecutar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform fake;
        TestForm form(fake.platform);
        fake.window.events = &form;
        fake.system.machines = {Machine::X86};  // a 32-bit Windows
        fake.files.Put(kApp, Image(Machine::X86, "version 1"));
        fake.files.Put(kEarlier, "v0");
        fake.files.Put(kNew, c.fresh);
        fake.system.commandLine = "act.exe " + kNew + "/" + kApp + "/x";
        const auto before = fake.files.files;
        form.Form_Load();
        form.Form_Activate();
        EXPECT_EQ(form.ExitCode(), 1);
        ASSERT_EQ(fake.dialogs.boxes.size(), 1u);
        EXPECT_EQ(fake.dialogs.boxes[0].text,
                  std::string("No se actualizó.\r\n\r\nLa nueva versión ") + c.why + ":\r\n" + kNew);
        EXPECT_TRUE(fake.files.deletes.empty());
        EXPECT_TRUE(fake.shell.operations.empty());
        EXPECT_EQ(fake.files.files.size(), before.size());
        EXPECT_EQ(fake.files.Content(kApp), Image(Machine::X86, "version 1"));
    }
}

TEST_F(NewVersion, AFileThatIsNoProgramIsUpdatedByAnyFile) {
    files.Put(kApp, "datos 1");
    files.Put(kNew, "");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(files.Content(kApp), "");
}

// A crashed run left no program; the new version cannot be had. Of this
// updater's own backups, only a whole program this Windows runs goes back:
// the one written last, whatever its stamp says (the clock may have moved
// back); a file that merely looks like a backup, or one cut short, never.
TEST_F(NewVersion, RerunPutsTheNewestWholeBackupBackAndNeverAStray) {
    files.files.erase(kApp);
    files.files.erase(kNew);
    const std::string whole = Image(Machine::X86, "version 1");
    files.Put(kApp + ".20261216115", whole);
    files.files[kApp + ".20261216115"].writeTime = 300;
    files.Put(kApp + ".20261216116", Image(Machine::X86, "version 0"));  // a later stamp, written earlier
    files.files[kApp + ".20261216116"].writeTime = 200;
    files.Put(kApp + ".20261216117", "");                               // empty: no program
    files.Put(kApp + ".20261216118", Image(Machine::Arm64, "v1"));     // not for this Windows
    files.Put(kApp + ".20261216119", whole.substr(0, whole.size() - 2));  // cut short
    files.Put(kApp + ".2026121612", "a text file of 30 bytes, no MZ");
    for (const char* stamp : {".20261216117", ".20261216118", ".20261216119", ".2026121612"})
        files.files[kApp + stamp].writeTime = 400;
    sys.machines = {Machine::X86};
    files.Put(kApp + ".209912312359", "keepme");  // a stray: a stamp in the future
    files.files[kApp + ".209912312359"].readOnly = true;
    files.Put(kApp + ".2nd-notes.txt", "notes");
    dialogs.answers = {Answer::No};
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(files.Content(kApp), whole);
    for (const auto& box : dialogs.boxes) EXPECT_EQ(box.text.find("209912312359"), std::string::npos) << box.text;
    EXPECT_EQ(dialogs.boxes.back().text,
              "No se instaló la nueva versión.\r\nSe devolvió a su sitio la versión anterior:\r\n" + kApp +
                  ".20261216115");
    EXPECT_EQ(files.Content(kApp + ".209912312359"), "keepme");
    EXPECT_EQ(files.Content(kApp + ".2nd-notes.txt"), "notes");
}

}  // namespace
