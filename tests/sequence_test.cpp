// The whole update on the fake: sequence, install, restart and the mends
// that keep the user's program in place.
#include "form_fixture.h"

namespace {

const std::string kApp = "C:\\Prog\\app.exe";
const std::string kNew = "\\\\srv\\dist\\app.exe";
const std::string kBackup = kApp + ".20261216145";
const std::string kRetry = "No se actualizó.\r\n\r\n¿Desea reintentarlo?";

class Update : public FormTest {
protected:
    Update() {
        files.Put(kApp, "v1");
        files.Put(kNew, "v2");
        sys.now = {2026, 12, 16, 14, 5};
        Line(" " + kNew + " /" + kApp + "/-modo a");
    }
    void Line(const std::string& args) { sys.commandLine = "\"C:\\x\\actualizador.exe\" " + args; }
    const FakeDialogs::Box* BoxWith(const std::string& text) {
        for (const auto& b : dialogs.boxes)
            if (b.text == text) return &b;
        return nullptr;
    }
};

TEST_F(Update, RestartModeInstallsRestartsAndCloses) {
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(ended);
    EXPECT_EQ(files.Content(kApp), "v2");
    EXPECT_EQ(files.Content(kBackup), "v1");
    ASSERT_EQ(shell.launches.size(), 1u);
    EXPECT_EQ(shell.launches[0].file, kApp);
    EXPECT_EQ(shell.launches[0].parameters, "-MODO A");
    const FileOperationRecord& install = shell.operations.front();  // the new version is copied first
    EXPECT_EQ(install.pFrom, kNew + std::string(2, '\0'));  // trimmed
    EXPECT_EQ(install.fFlags, 0x0090);
    EXPECT_EQ(install.wFunc, 2u);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(window[Picture1(i)].visible) << i;
    EXPECT_EQ(window[lblEspera(2)].text, "Copiando la nueva versión en puesto local.");
    EXPECT_EQ(window[lblEspera(0)].text, "Haciendo copia de versión anterior.");
    EXPECT_EQ(window[Control::Label1].text, "Cerrando actualizador");
    EXPECT_FALSE(window[Control::Label1].visible);
    EXPECT_TRUE(window.minimized);
    // Only the purge's notice: nothing is asked or reported on success.
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].style, 0x40u);
    // 100 ms on step 0, then 2000 ms on step 2.
    EXPECT_EQ(sys.sleeps.size(), 1u + 20u);
}

TEST_F(Update, SecondUpdateLeavesExactlyOneBackup) {
    Run();
    FakePlatform again;
    again.files = files;
    again.files.Put(kNew, "v3");
    again.system.now = {2026, 12, 16, 15, 30};
    again.system.commandLine = sys.commandLine;
    TestForm second(again.platform);
    again.window.events = &second;
    second.Form_Load();
    EXPECT_EQ(ExitCodeOf([&] { second.Form_Activate(); }), 0);
    int backups = 0;
    for (const auto& [path, file] : again.files.files)
        if (path.rfind(kApp + ".", 0) == 0) ++backups;
    EXPECT_EQ(backups, 1);
    EXPECT_EQ(again.files.Content(kApp + ".202612161530"), "v2");
    EXPECT_EQ(again.files.Content(kApp), "v3");
}

TEST_F(Update, CopyOnlyShowsWhereFromAndToAndStaysOpen) {
    Line(kNew + " /" + kApp + "/");
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(ended);
    EXPECT_EQ(files.Content(kApp), "v2");
    EXPECT_EQ(window[Control::Label1].text, "DE: " + kNew + "  A: " + kApp);
    EXPECT_DOUBLE_EQ(window[Control::Label1].points, 8);
    EXPECT_TRUE(window[Control::Label1].bold);
    EXPECT_FALSE(window[Picture1(2)].visible);
    EXPECT_FALSE(window[Picture1(3)].visible);
    EXPECT_TRUE(shell.launches.empty());
    EXPECT_TRUE(window.open);
}

struct ModeCase {
    const char* third;
    bool restarts;
    const char* parameters;
};

class Modes : public Update, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(Modes, OnlyAnEmptyThirdFieldCopiesWithoutRestart) {
    Line(kNew + "/" + kApp + GetParam().third);
    Run();
    EXPECT_EQ(shell.launches.size(), GetParam().restarts ? 1u : 0u);
    if (GetParam().restarts) {
        EXPECT_EQ(shell.launches[0].parameters, GetParam().parameters);
    }
}

INSTANTIATE_TEST_SUITE_P(Third, Modes,
                         ::testing::Values(ModeCase{"", false, ""}, ModeCase{"/", false, ""},
                                           ModeCase{"/   ", true, ""},
                                           ModeCase{"/vacio", true, "VACIO"},
                                           ModeCase{"/x/y", true, "X"}));

TEST_F(Update, FailedBackupWarnsAndInstallsNothing) {
    Line(kNew + "/C:\\Prog\\app/x");
    files.Put("C:\\Prog\\app", "v1");
    EXPECT_EQ(Run(), 1);
    const auto* warning = BoxWith("No se actualizó");
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->style, 0x30u);
    EXPECT_EQ(warning->title, kAppTitle);
    EXPECT_EQ(files.Content("C:\\Prog\\app"), "v1");
    EXPECT_FALSE(files.Has("C:\\Prog\\app.actualizador-nueva.tmp"));  // the staged copy is removed
    EXPECT_TRUE(shell.launches.empty());
    EXPECT_TRUE(window.open);
}

TEST_F(Update, EmptyCommandLineWarnsAndTouchesNothing) {
    Line("");
    EXPECT_EQ(Run(), 1);
    EXPECT_NE(BoxWith("No se actualizó.\r\n\r\nLa ruta del programa instalado está vacía."), nullptr);
    EXPECT_TRUE(files.deletes.empty());
    EXPECT_TRUE(shell.operations.empty());
}

TEST_F(Update, EscapeInTheBackupLoopKeepsTheProgram) {
    files.files[kApp].refusals = -1;
    sys.escapeDown = [] { return true; };
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(files.Content(kApp), "v1");
    EXPECT_NE(BoxWith("No se actualizó"), nullptr);
}

// The pause on step 0 comes before the program's delete: a close there
// leaves the program as it was, and the staged copy goes.
TEST_F(Update, CloseDuringThePauseCancelsWithTheProgramUntouched) {
    sys.onSleep = [&](std::uint32_t) {  // the first pause is the 100 ms on step 0
        if (sys.sleeps.size() == 1) window.QueueClose();
    };
    EXPECT_EQ(Run(), 2);
    EXPECT_EQ(files.Content(kApp), "v1");
    EXPECT_EQ(files.Content(kBackup), "v1");
    EXPECT_FALSE(files.Has(kApp + ".actualizador-nueva.tmp"));
    EXPECT_EQ(std::count(files.deletes.begin(), files.deletes.end(), kApp), 0);
    const auto* box = BoxWith("Cancelada la actualización por el usuario");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->style, 0x1010u);
    EXPECT_FALSE(box->ownerOpen);
    EXPECT_TRUE(shell.launches.empty());
}

TEST_F(Update, ClickDuringThePauseOnlyShortensIt) {
    window.QueueClick(0);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(files.Content(kApp), "v2");
}

TEST_F(Update, RetryAfterAFailedCopyThenSuccess) {
    shell.before = [&](FileOperationRecord& r) {
        if (r.fFlags == 0x0090 && shell.operations.empty()) shell.outcomes.push_back({0x402, false});
    };
    std::vector<bool> failedShownAtQuestion;
    dialogs.onShow = [&](const FakeDialogs::Box& b) {
        if (b.text != kRetry) return;
        failedShownAtQuestion.push_back(window[Control::PictureError].visible &&
                                        window[Control::PictureError].top == 1200);
    };
    dialogs.answers = {Answer::Yes, Answer::Ok};  // the question, then the purge's notice
    EXPECT_EQ(Run(), 0);
    const auto* question = BoxWith(kRetry);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->style, 0x1024u);
    EXPECT_EQ(question->title, "Sin Actualizar");
    EXPECT_EQ(failedShownAtQuestion, std::vector<bool>{true});
    EXPECT_FALSE(window[Control::PictureError].visible);
    EXPECT_TRUE(window[Picture1(2)].visible);
    EXPECT_EQ(files.Content(kApp), "v2");
}

// Copying only, a copy that failed and then succeeded leaves step 2
// unticked; the backup and the delete, which come after it now, tick
// their steps.
TEST_F(Update, CopyOnlyRetryLeavesTheCopyStepUnticked) {
    Line(kNew + "/" + kApp);
    shell.before = [&](FileOperationRecord& r) {
        if (r.fFlags == 0x0090 && shell.operations.empty()) shell.outcomes.push_back({0x402, false});
    };
    bool failedAtQuestion = false;
    dialogs.onShow = [&](const FakeDialogs::Box& b) {
        if (b.text == kRetry) failedAtQuestion = window[Control::PictureError].visible && window[Control::PictureError].top == 1200;
    };
    dialogs.answers = {Answer::Yes, Answer::Ok};
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(failedAtQuestion);
    EXPECT_TRUE(window[Picture1(0)].visible);
    EXPECT_TRUE(window[Picture1(1)].visible);
    EXPECT_FALSE(window[Picture1(2)].visible);
    EXPECT_FALSE(window[Control::PictureError].visible);
    EXPECT_EQ(files.Content(kApp), "v2");
}

// The question comes while the program is still in place, whole: it was
// never touched, nor its earlier backups.
TEST_F(Update, AnswerNoLeavesTheProgramUntouched) {
    files.files.erase(kNew);
    files.Put(kApp + ".2025010112", "v0");
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(files.Content(kApp), "v1");
    EXPECT_EQ(files.Content(kApp + ".2025010112"), "v0");
    EXPECT_FALSE(files.Has(kBackup));
    EXPECT_TRUE(files.deletes.empty());
    EXPECT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_NE(BoxWith(kRetry), nullptr);
    EXPECT_TRUE(shell.launches.empty());
    EXPECT_TRUE(window.open);
}

TEST_F(Update, AbortedCopyPutsTheProgramBackThenSaysSo) {
    shell.before = [&](FileOperationRecord& r) {
        if (r.fFlags != 0x0090) return;
        files.Put(r.pTo.substr(0, r.pTo.find('\0')), "v2 partial");
        shell.outcomes.push_back({0, true});
    };
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(files.Content(kApp), "v1");
    EXPECT_FALSE(files.Has(kApp + ".actualizador-nueva.tmp"));  // nothing of the copy stays
    const auto* box = BoxWith("La operación de Copia falló");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->style, 0x10u);
    EXPECT_EQ(box->title, "Error.");
    EXPECT_EQ(dialogs.boxes.back().text, "La operación de Copia falló");
}

// The rename that gives the new version the program's name fails; putting
// the program back fails too: the box names the backup.
TEST_F(Update, FailedRestoreNamesTheBackup) {
    files.refuse = [](const std::string& op, const std::string& path) {
        return op == "rename" && path == kApp + ".actualizador-nueva.tmp" ? 5ul : 0ul;
    };
    shell.before = [&](FileOperationRecord& r) {
        if (r.pFrom.rfind(kBackup, 0) == 0) throw Error{70, "Permiso denegado"};
    };
    EXPECT_EQ(Run(), 4);
    EXPECT_FALSE(files.Has(kApp));
    EXPECT_EQ(files.Content(kBackup), "v1");
    const auto* told = BoxWith("No se pudo devolver su programa a su sitio.\r\nLa versión anterior está guardada en:\r\n" + kBackup);
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->style, 0x10u);
}

TEST_F(Update, FailedRestartIsReportedAndTheWindowStays) {
    shell.executeResult = 2;
    EXPECT_EQ(Run(), 3);
    EXPECT_FALSE(ended);
    EXPECT_EQ(files.Content(kApp), "v2");
    EXPECT_TRUE(window[Control::PictureError].visible);
    EXPECT_DOUBLE_EQ(window[Control::PictureError].top, 1500);
    EXPECT_FALSE(window[Picture1(3)].visible);
    const std::string& last = dialogs.boxes.back().text;
    EXPECT_NE(last.find(kApp), std::string::npos);
    EXPECT_NE(last.find(": 2"), std::string::npos);
    EXPECT_EQ(sys.sleeps.size(), 1u);  // no final wait
    EXPECT_FALSE(window.minimized);
}

// The shell's rule at its edge: 32 is its last error code, 33 a started program.
TEST_F(Update, RestartResultOf32IsAFailure) {
    shell.executeResult = 32;
    EXPECT_EQ(Run(), 3);
    EXPECT_FALSE(ended);
    // The box says where the old version is kept, should the new one never start.
    EXPECT_EQ(dialogs.boxes.back().text,
              "El programa se actualizó, pero no se pudo iniciar:\r\n" + kApp +
                  "\r\nCódigo del sistema: 32\r\n\r\nLa versión anterior está guardada en:\r\n" + kBackup);
}

TEST_F(Update, RestartResultOf33IsAStartedProgram) {
    shell.executeResult = 33;
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(ended);
}

TEST_F(Update, UnexpectedErrorIsShownWithTheProgramUntouched) {
    Line(kNew + "/" + kApp);
    int copies = 0;
    shell.before = [&](FileOperationRecord& r) {
        if (r.fFlags == 0x0090 && ++copies == 1) throw Error{71, "El disco no está listo"};
    };
    EXPECT_EQ(Run(), 1);
    EXPECT_FALSE(ended);
    EXPECT_EQ(files.Content(kApp), "v1");
    EXPECT_FALSE(files.Has(kApp + ".actualizador-nueva.tmp"));
    const std::string& last = dialogs.boxes.back().text;
    EXPECT_NE(last.find("71"), std::string::npos);
    EXPECT_NE(last.find("El disco no está listo"), std::string::npos);
    EXPECT_TRUE(window.open);
}

TEST_F(Update, CloseDuringTheFinalWaitStillCloses) {
    sys.onSleep = [&](std::uint32_t) {
        if (sys.sleeps.size() == 3) window.QueueClose();
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(ended);
    EXPECT_LT(sys.sleeps.size(), 10u);
}

}  // namespace
