// What a crashed run leaves beside the program is removed by the next run,
// and counts as a crash: the backups are then all kept.
#include "form_fixture.h"

namespace {

const std::string kApp = "C:\\Prog\\app.exe";
const std::string kNew = "\\\\srv\\dist\\app.exe";
const std::string kEarlier = kApp + ".2025010112";
// Where a backup of a program that is a folder is gathered before it takes
// its name; a one-file backup by copy is written under the same name.
const std::string kBackupOnItsWay = kApp + ".actualizador-copia.tmp";

class Leftovers : public FormTest {
protected:
    Leftovers() {
        files.Put(kApp, "v1");
        files.Put(kEarlier, "v0");
        files.Put(kNew, "v2");
        sys.now = {2026, 12, 18, 8, 5};
        sys.commandLine = "act.exe " + kNew + "/" + kApp + "/x";
        // Links refused (the fake's volume): the backup is a copy.
    }
};

// A folder backup killed half made: the next update, of one file, backs up
// by copy under that very name; it must not meet the folder there (it would
// fail on it every 2 s, until the user held Escape).
TEST_F(Leftovers, ACrashedFolderBackupIsRemovedAndTheOneFileBackupIsMade) {
    files.folders.insert(kBackupOnItsWay);
    files.folders.insert(kBackupOnItsWay + "\\datos");
    files.Put(kBackupOnItsWay + "\\lib.dll", "half");
    files.Put(kBackupOnItsWay + "\\datos\\a.txt", "a");
    int pauses = 0;
    sys.escapeDown = [&] { return ++pauses > 1; };  // a user who waits one pass, then gives up
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(files.HasFolder(kBackupOnItsWay));
    EXPECT_FALSE(files.Has(kBackupOnItsWay + "\\lib.dll"));
    EXPECT_EQ(files.Content(kApp), "v2");
    EXPECT_EQ(files.Content(kApp + ".2026121885"), "v1");
    EXPECT_EQ(files.Content(kEarlier), "v0");  // a crash was there: every backup is kept
    EXPECT_TRUE(dialogs.boxes.empty());
}

// A folder by a temporary file's name is this updater's too (the names are
// its own); a link by such a name leads elsewhere and stays.
TEST_F(Leftovers, OnlyThisUpdatersOwnFolderGoesAndALinkByItsNameStays) {
    const struct {
        const char* what;
        std::string folder;
        bool link;
        bool removed;
    } cases[] = {
        {"the backup's folder, in another case", "C:\\Prog\\APP.EXE.Actualizador-Copia.TMP", false, true},
        {"a link by the backup folder's name", kBackupOnItsWay, true, false},
        {"a folder named like another temporary file", kApp + ".actualizador-nueva.tmp", false, true},
        {"a folder named like the probe: someone else's", kApp + ".actualizador-prueba.tmp", false, false},
        {"a folder of another program's", "C:\\Prog\\otro.exe.actualizador-copia.tmp", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakePlatform fake;
        TestForm form(fake.platform);
        fake.files.Put(kApp, "v1");
        fake.files.folders.insert(c.folder);
        if (c.link) fake.files.links[c.folder] = "C:\\Otra";
        else fake.files.Put(c.folder + "\\lib.dll", "half");
        fake.system.commandLine = "act.exe " + kNew + "/" + kApp + "/x";
        form.ReadCommandLine();
        ASSERT_EQ(form.CheckUpdate().way, WayOut::Done);
        form.RemoveLeftovers();
        EXPECT_EQ(fake.files.HasFolder(c.folder), !c.removed);
        EXPECT_EQ(form.State().crashLeftovers, c.removed);
    }
}

}  // namespace
