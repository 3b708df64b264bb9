#include "form_fixture.h"
#include "update/backup_names.h"

namespace {

const std::string kApp = "C:\\Prog\\app.exe";
const std::string kPurgeNote =
    "(Mensaje solo informativo). No hay copias de seguridad previas para suprimir. Causa:";

struct StampCase {
    LocalTime t;
    const char* stamp;
};

TEST(BackupStamp, YearMonthDayTwoDigitsHourMinuteBare) {
    for (const StampCase& c : {StampCase{{2026, 3, 5, 9, 7}, "2026030597"},
                               StampCase{{2026, 11, 14, 16, 45}, "202611141645"},
                               StampCase{{2027, 1, 1, 0, 0}, "2027010100"},
                               StampCase{{2026, 6, 9, 1, 15}, "20260609115"},
                               StampCase{{2026, 6, 9, 11, 5}, "20260609115"}}) {
        EXPECT_EQ(BackupStamp(c.t), c.stamp);
    }
}

TEST(FileError, NumbersAndSpanishDescriptions) {
    EXPECT_EQ(FileError(2).Number, 53);
    EXPECT_EQ(FileError(2).Description, "No se ha encontrado el archivo");
    EXPECT_EQ(FileError(3).Number, 76);
    for (unsigned long code : {5ul, 19ul, 32ul, 33ul}) EXPECT_EQ(FileError(code).Number, 70);
    EXPECT_EQ(FileError(1117).Number, 75);
}

class Backup : public FormTest {
protected:
    Backup() {
        files.Put(kApp, "v1");
        sys.now = {2026, 3, 5, 9, 7};
    }
    // The command line read and the checks passed, as the sequence has them
    // before it purges and backs up.
    void Checked(const std::string& installed = kApp, const std::string& parameters = "x") {
        sys.commandLine = "act.exe \\\\srv\\dist\\app.exe/" + installed + "/" + parameters;
        form.ReadCommandLine();
        ASSERT_EQ(form.CheckUpdate().way, WayOut::Done);
    }
    const std::string backup = kApp + ".2026030597";
    int Count(const char* op) { return int(std::count(window.log.begin(), window.log.end(), op)); }
};

// ---- purge ----

TEST_F(Backup, PurgeRemovesEarlierBackupsQuietlyAndKeepsOtherFiles) {
    for (const char* name : {"app.exe.2025010112", "APP.EXE.2024123123", "app.exe.20241231959-2"})
        files.Put("C:\\Prog\\" + std::string(name), "old");
    for (const char* name : {"app.exe.1", "app.exe2026", "xapp.exe.2026", "app.exe", "app.exe.2notes",
                             "app.exe.2go.exe", "app.exe.2026"})
        files.Put("C:\\Prog\\" + std::string(name), "keep");
    files.Put("C:\\Prog\\sub\\app.exe.2026", "keep");
    Checked(" " + kApp + " ");
    form.PurgeOldBackups();
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_FALSE(files.Has("C:\\Prog\\app.exe.2025010112"));
    EXPECT_FALSE(files.Has("C:\\Prog\\APP.EXE.2024123123"));
    EXPECT_FALSE(files.Has("C:\\Prog\\app.exe.20241231959-2"));
    for (const char* name : {"app.exe.1", "app.exe2026", "xapp.exe.2026", "app.exe", "app.exe.2notes",
                             "app.exe.2go.exe", "app.exe.2026", "sub\\app.exe.2026"})
        EXPECT_TRUE(files.Has("C:\\Prog\\" + std::string(name))) << name;
    EXPECT_EQ(form.ArchivoDestino, " " + kApp + " ");  // the field is not changed
}

TEST_F(Backup, PurgeWithNothingToDeleteShowsCause53) {
    Checked();
    form.PurgeOldBackups();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, kPurgeNote + "53.No se ha encontrado el archivo");
    EXPECT_EQ(dialogs.boxes[0].style, 0x40u);
    EXPECT_EQ(dialogs.boxes[0].title, kAppTitle);
}

TEST_F(Backup, PurgeGoesOnPastALockedBackupAndReportsIt) {
    files.Put(kApp + ".2024010100", "old");
    files.files[kApp + ".2024010100"].refusals = -1;
    files.Put(kApp + ".2025010100", "old");
    Checked();
    form.PurgeOldBackups();
    EXPECT_TRUE(files.Has(kApp + ".2024010100"));
    EXPECT_FALSE(files.Has(kApp + ".2025010100"));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, kPurgeNote + "70.Permiso denegado");
}

TEST_F(Backup, PurgeErrorBecomesTheNotice) {
    files.Put(kApp + ".2024", "old");
    Checked();
    files.onList = [] { throw Error{76, "No se ha encontrado la ruta de acceso"}; };
    form.PurgeOldBackups();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, kPurgeNote + "76.No se ha encontrado la ruta de acceso");
}

TEST_F(Backup, PurgeKeepsTheBackupsWhenTheInstalledFileIsMissing) {
    files.files.erase(kApp);
    files.Put(kApp + ".2025010100", "the only copy");
    Checked(kApp, "");  // copying only: no program is needed
    form.PurgeOldBackups();
    EXPECT_TRUE(files.Has(kApp + ".2025010100"));
    EXPECT_TRUE(files.deletes.empty());
    EXPECT_TRUE(dialogs.boxes.empty());
}

// ---- backup ----

// (A path with wildcards never gets here: the checks refuse it first.)
TEST_F(Backup, PathWithoutDotIsRefusedUntouched) {
    const std::string path = "C:\\Prog\\app";
    files.Put(path, "v1");
    Checked(path);
    EXPECT_FALSE(form.BackupInstalledVersion());
    EXPECT_EQ(form.ArchivoDestino, path);
    EXPECT_TRUE(shell.operations.empty());
    EXPECT_TRUE(files.deletes.empty());
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(window.caption, "Actualizando su versión. Espere unos segundos....");
    EXPECT_FALSE(window[Control::PictureError].visible);
    EXPECT_FALSE(window[Picture1(0)].visible);
}

TEST_F(Backup, DotInAFolderNameOnlyPasses) {
    const std::string path = "C:\\Mis.Programas\\app";
    files.Put(path, "v1");
    Checked(path);
    EXPECT_TRUE(form.BackupInstalledVersion());
    EXPECT_EQ(files.Content(path + ".2026030597"), "v1");
}

TEST_F(Backup, BackupAndDeleteAtOnceAreOnePassEachWithoutKeyTestOrPause) {
    Checked("  " + kApp + " ");
    sys.escapeDown = [] { return true; };
    EXPECT_TRUE(form.BackupInstalledVersion());
    EXPECT_EQ(form.ArchivoDestino, kApp);  // trimmed in place
    EXPECT_EQ(window.caption, "Renombrando " + kApp + " como " + backup);
    EXPECT_EQ(files.Content(backup), "v1");
    EXPECT_TRUE(files.Has(kApp));  // the backup alone: the delete is the next step
    EXPECT_TRUE(window[Picture1(0)].visible);
    EXPECT_FALSE(window[Picture1(1)].visible);
    ASSERT_EQ(shell.operations.size(), 1u);
    EXPECT_EQ(shell.operations[0].pFrom, kApp + std::string(2, '\0'));
    EXPECT_EQ(shell.operations[0].wFunc, 2u);
    EXPECT_TRUE(form.DeleteInstalledVersion());
    EXPECT_FALSE(files.Has(kApp));
    EXPECT_EQ(files.Content(backup), "v1");
    EXPECT_EQ(sys.keyReads, 0);
    EXPECT_TRUE(sys.sleeps.empty());
    EXPECT_TRUE(window[Picture1(1)].visible);
    EXPECT_FALSE(window[Control::PictureError].visible);
}

// A program that is still exiting holds its file a moment: the delete is
// tried again every 40 ms, the messages handled after each pause, so that
// the update goes on as soon as the program lets go.
TEST_F(Backup, DeleteRefusedTwiceThenAllowed) {
    Checked();
    ASSERT_TRUE(form.BackupInstalledVersion());
    files.files[kApp].refusals = 2;
    std::vector<bool> errorShownAtSleep;
    sys.onSleep = [&](std::uint32_t) {
        errorShownAtSleep.push_back(window[Control::PictureError].visible &&
                                    window[Control::PictureError].top == 900);
    };
    const int before = window.doEvents;
    EXPECT_TRUE(form.DeleteInstalledVersion());
    EXPECT_EQ(sys.sleeps, std::vector<std::uint32_t>(2, 40));
    EXPECT_EQ(errorShownAtSleep, std::vector<bool>(2, true));
    EXPECT_EQ(window.doEvents - before, 2);
    EXPECT_EQ(sys.keyReads, 2);
    EXPECT_FALSE(files.Has(kApp));
    EXPECT_TRUE(window[Picture1(1)].visible);
    EXPECT_FALSE(window[Control::PictureError].visible);
}

TEST_F(Backup, EscapeAfterAFailedDeleteGivesUpLeavingBothFiles) {
    Checked();
    ASSERT_TRUE(form.BackupInstalledVersion());
    files.files[kApp].refusals = -1;
    int reads = 0;
    sys.escapeDown = [&] { return ++reads >= 3; };
    EXPECT_FALSE(form.DeleteInstalledVersion());
    EXPECT_EQ(files.Content(kApp), "v1");
    EXPECT_EQ(files.Content(backup), "v1");
    EXPECT_EQ(sys.sleeps.size(), 2u);
    EXPECT_TRUE(window[Control::PictureError].visible);
    EXPECT_DOUBLE_EQ(window[Control::PictureError].top, 900);
}

// Only the file that was backed up is deleted: one that has taken the
// program's name since (a program that updated itself its own way, an
// installer) is backed up too, under the next name of this run, first.
TEST_F(Backup, AnotherFileAtTheProgramsNameIsBackedUpBeforeItGoes) {
    Checked();
    ASSERT_TRUE(form.BackupInstalledVersion());
    files.files.erase(kApp);
    files.Put(kApp, "v1 of its own");
    EXPECT_TRUE(form.DeleteInstalledVersion());
    EXPECT_FALSE(files.Has(kApp));
    EXPECT_EQ(files.Content(backup), "v1");
    EXPECT_EQ(files.Content(backup + "-2"), "v1 of its own");
    EXPECT_EQ(form.State().backup, backup + "-2");
}

TEST_F(Backup, FailedCopyIsRetriedAfterAPause) {
    Checked();
    shell.outcomes.push_back({0x402, false});
    EXPECT_TRUE(form.BackupInstalledVersion());
    ASSERT_EQ(shell.operations.size(), 2u);
    // The failed copy's half-written temporary file is removed; the program stays.
    EXPECT_EQ(std::count(files.deletes.begin(), files.deletes.end(), kApp), 0);
    EXPECT_FALSE(files.Has(kApp + ".actualizador-copia.tmp"));
    EXPECT_EQ(files.Content(backup), "v1");
    EXPECT_EQ(files.Content(kApp), "v1");
    EXPECT_EQ(sys.sleeps.size(), 20u);
    ASSERT_EQ(dialogs.boxes.size(), 1u);  // the shell copy's own message
    // It names the backup the user will find, not the temporary file written first.
    EXPECT_EQ(dialogs.boxes[0].text,
              "#352·No se pudo copiar el archivo:\r\n" + kApp + "\r\n#353·en:\r\n" + backup);
    EXPECT_TRUE(window[Picture1(0)].visible);
}

TEST_F(Backup, ProgramGoneAfterTheChecksLoopsUntilEscapeWithoutDeleting) {
    Checked();
    files.files.erase(kApp);
    int reads = 0;
    sys.escapeDown = [&] { return ++reads == 4; };
    EXPECT_FALSE(form.BackupInstalledVersion());
    EXPECT_EQ(shell.operations.size(), 4u);
    EXPECT_TRUE(files.deletes.size() == 4u);  // only the failed copies' temporary files
    EXPECT_EQ(dialogs.boxes.size(), 4u);
    EXPECT_DOUBLE_EQ(window[Control::PictureError].top, 570);
}

TEST_F(Backup, CopyEndingWithAnErrorShowsTheThreeLineBox) {
    Checked();
    int calls = 0;
    shell.before = [&](FileOperationRecord&) {
        if (++calls == 1) throw Error{52, "Nombre o número de archivo incorrecto"};
    };
    EXPECT_TRUE(form.BackupInstalledVersion());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text,
              kApp + "\r\n" + backup + "\r\nNombre o número de archivo incorrecto");
    EXPECT_EQ(dialogs.boxes[0].style, 0x10u);
    EXPECT_EQ(files.Content(backup), "v1");
}

// A name taken by anything (a file, a folder) is never overwritten.
TEST_F(Backup, ATakenBackupPathIsNeverOverwritten) {
    files.Put(backup, "older");
    fake.guard.folders.insert(backup + "-2");
    Checked();
    EXPECT_TRUE(form.BackupInstalledVersion());
    EXPECT_EQ(files.Content(backup), "older");
    EXPECT_EQ(files.Content(backup + "-3"), "v1");
    EXPECT_EQ(window.caption, "Renombrando " + kApp + " como " + backup + "-3");
}

}  // namespace
