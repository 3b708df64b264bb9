// What a new exe must meet when the installed one is missing: the exe of the
// newest whole backup stands for it, a backup file or the exe inside a
// backup folder of a program that is a folder. Its signer is the publisher
// the new exe must have, and when it is a Windows program, only a whole
// program this Windows runs may take its place.
#include "fake/program_images.h"
#include "form_fixture.h"
#include "update/folder_records.h"

namespace {

const std::string kApp = "C:\\Prog\\app.exe";
const std::string kUno = "CN=Empresa Uno, O=Empresa Uno";
const std::string kDos = "CN=Empresa Dos, O=Empresa Dos";

struct Standing {
    std::string path;     // a backup file, or a folder's exe ("<folder>\app.exe")
    std::string content;  // "" with `marked` false: a folder without this updater's mark
    long long written;
    std::string signer;   // "" unsigned
    bool marked = true;   // a folder's: it bears this updater's mark
};

TEST(StandingExe, TheInstalledExeOrTheNewestWholeBackupsSaysWhatANewExeMustMeet) {
    const std::string v1 = WholeImage("version 1"), v0 = WholeImage("version 0");
    const std::string folderBackup = kApp + ".20261217930", fileBackup = kApp + ".2026121779";
    const struct {
        const char* what;
        std::vector<Standing> present;
        std::string standing;  // "" when nothing stands for the program
        std::string signer;
        bool windowsProgram;
    } cases[] = {
        {"the installed exe",
         {{kApp, v1, 100, kUno}, {folderBackup + "\\app.exe", v0, 300, kDos}}, kApp, kUno, true},
        {"the installed file, no program", {{kApp, "datos", 100, ""}}, kApp, "", false},
        {"missing: the exe in the newest backup folder",
         {{folderBackup + "\\app.exe", v1, 300, kUno}, {fileBackup, v0, 200, kDos}},
         folderBackup + "\\app.exe", kUno, true},
        {"missing: a backup file written after the folder",
         {{folderBackup + "\\app.exe", v1, 200, kUno}, {fileBackup, v0, 300, kDos}}, fileBackup, kDos, true},
        {"missing: the folder's exe is cut short, the file is whole",
         {{folderBackup + "\\app.exe", v1.substr(0, v1.size() - 2), 300, kUno}, {fileBackup, v0, 200, kDos}},
         fileBackup, kDos, true},
        {"missing: a folder without the mark is someone else's",
         {{folderBackup + "\\app.exe", v1, 300, kUno, false}}, "", "", false},
        {"missing, no backup at all", {}, "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakePlatform fake;
        TestForm form(fake.platform);
        fake.files.Put("C:\\Prog\\actualizador.exe", "MZ");  // the folder is there whatever is missing
        for (const Standing& s : c.present) {
            fake.files.Put(s.path, s.content);
            fake.files.files[s.path].writeTime = s.written;
            if (!s.signer.empty()) fake.signatures.Sign(s.path, s.signer);
            const std::string folder = s.path.substr(0, s.path.rfind('\\'));
            if (folder != "C:\\Prog") fake.files.folders.insert(folder);
            if (folder != "C:\\Prog" && s.marked) fake.files.Put(folder + "\\" + kBackupMarkName, "Copia de seguridad");
        }
        fake.system.commandLine = "act.exe \\\\srv\\dist\\app.exe/" + kApp + "/";  // copying only: a missing program too
        form.ReadCommandLine();
        ASSERT_EQ(form.CheckUpdate().way, WayOut::Done);
        EXPECT_EQ(form.ExeOrItsBackup(), c.standing);
        const SignatureFacts signer = form.SignerToMeet();
        EXPECT_EQ(signer.isSigned, !c.signer.empty());
        EXPECT_EQ(signer.signer, c.signer);
        EXPECT_EQ(form.IsWindowsProgramInstalled(), c.windowsProgram);
    }
}

}  // namespace
