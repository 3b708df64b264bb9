// A run that nobody can answer (a deployment tool, a scheduled task, a
// start-up script: SYSTEM, session 0, a window station nobody sees), and
// the entry every update leaves in the system's event log.
#include <algorithm>

#include "fake/program_images.h"
#include "fake/sha256.h"
#include "form_fixture.h"
#include "other_updater.h"

namespace {

const std::string kApp = "C:\\Prog\\app.exe";
const std::string kNew = "\\\\srv\\dist\\app.exe";
const std::string kBackup = kApp + ".20261216145";
const std::string kTitle = "Actualizador BRELOSAN";
constexpr std::uint32_t kStartTick = 1000;  // the fake clock's when a run starts

// Every box the whole suite has shown must be one an unattended run can
// answer: a box added without an answer fails here, once every test has run.
class EveryBoxHasAnAnswer : public ::testing::Environment {
public:
    void TearDown() override {
        for (const FakeDialogs::Box& box : FakeDialogs::EveryBoxShown())
            EXPECT_NE(UnattendedAnswer(box.style, box.title, true), 0)
                << "a box nobody could answer: \"" << box.title << "\" " << box.text;
    }
};
[[maybe_unused]] ::testing::Environment* const kEveryBox = ::testing::AddGlobalTestEnvironment(new EveryBoxHasAnAnswer);

// ---- the part alone, on the fake ----

struct Seam {
    FakeWindow window;
    FakeSystem system;
    FakeDialogs screen{window};
    FakePresence presence;
    FakeEventLog log;
};

TEST(UnattendedDecision, NobodyAnswersOnAStationNobodySeesInSessionZeroOrAsSystem) {
    struct Case {
        bool visible, sessionZero, system, unattended;
        const char* why;
    } cases[] = {
        {true, false, false, false, ""},
        {false, false, false, true, "su estación de ventanas no se ve"},
        {true, true, false, true, "corre en la sesión 0"},
        {true, false, true, true, "corre como SYSTEM"},
        {false, true, true, true, "su estación de ventanas no se ve, corre en la sesión 0, corre como SYSTEM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Seam seam;
        seam.presence.visible = c.visible;
        seam.presence.sessionZero = c.sessionZero;
        seam.presence.system = c.system;
        UnattendedRun run(seam.presence, seam.log, seam.system, seam.screen);
        run.Decide();
        EXPECT_EQ(run.NobodyAnswers(), c.unattended);
        const std::vector<std::string> entry = FakeEventLog::Strings(run.Entry({}));
        const bool told = std::find(entry.begin(), entry.end(), std::string("Sin nadie que responda: ") + c.why) != entry.end();
        EXPECT_EQ(told, c.unattended);
    }
}

// Every box of the updater, as it shows it, and what an unattended run
// answers: the one question is answered Yes while the copy may still be
// retried, No after; every other box only tells, and is acknowledged.
TEST(UnattendedAnswers, EveryBoxOfTheUpdaterHasItsAnswer) {
    const unsigned warning = Mb::OK | Mb::IconWarning, error = Mb::OK | Mb::IconError;
    struct Row {
        const char* box;
        unsigned style;
        std::string title;
        int inTime, outOfTime;
    } rows[] = {
        {"No se actualizó.\r\n\r\n¿Desea reintentarlo?", Mb::SystemModal | Mb::IconQuestion | Mb::YesNo, "Sin Actualizar",
         Answer::Yes, Answer::No},
        {"No se actualizó.\r\n\r\nLa ruta del programa instalado …", warning, kTitle, Answer::Ok, Answer::Ok},
        {"No se actualizó.\r\n\r\nLa nueva versión no está firmada …", error, kTitle, Answer::Ok, Answer::Ok},
        {"No se actualizó", warning, kTitle, Answer::Ok, Answer::Ok},
        {"Cancelada la actualización por el usuario", error | Mb::SystemModal, kTitle, Answer::Ok, Answer::Ok},
        {"La operación de Copia falló", error, "Error.", Answer::Ok, Answer::Ok},
        {"Error inesperado 5: …", error, kTitle, Answer::Ok, Answer::Ok},
        {"El programa se actualizó, pero no se pudo iniciar: …", error, kTitle, Answer::Ok, Answer::Ok},
        {"No hay ningún programa en su sitio: …", error, kTitle, Answer::Ok, Answer::Ok},
        {"No se instaló la nueva versión.\r\nSe devolvió a su sitio la versión anterior: …", warning, kTitle, Answer::Ok,
         Answer::Ok},
        {"No se pudo devolver su programa a su sitio. …", error, kTitle, Answer::Ok, Answer::Ok},
        {"(Mensaje solo informativo). No hay copias de seguridad previas para suprimir. …",
         Mb::OK | Mb::IconInformation, kTitle, Answer::Ok, Answer::Ok},
        {"C:\\Prog\\app.exe\r\nC:\\Prog\\app.exe.20261216145\r\nPermiso denegado (código 5)", error, kTitle, Answer::Ok,
         Answer::Ok},
        {"No se actualizó.\r\n\r\nNo hay espacio en el disco del programa …", warning, kTitle, Answer::Ok, Answer::Ok},
        {"No se pudo copiar el archivo: …", error, kTitle, Answer::Ok, Answer::Ok},
        {"La operación de Copia falló. …", error, kTitle, Answer::Ok, Answer::Ok},
        {"No se pudo iniciar el programa: …", error, kTitle, Answer::Ok, Answer::Ok},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.box);
        Seam seam;
        seam.presence.visible = false;
        UnattendedRun run(seam.presence, seam.log, seam.system, seam.screen);
        run.Decide();
        EXPECT_EQ(run.Show(row.box, row.style, row.title), row.inTime);
        seam.system.tick += LimitMs(Limit::CopyRetry);
        EXPECT_EQ(run.Show(row.box, row.style, row.title), row.outOfTime);
        EXPECT_TRUE(seam.screen.boxes.empty());  // nothing shown
        const std::vector<std::string> entry = FakeEventLog::Strings(run.Entry({}));
        EXPECT_EQ(std::count(entry.begin(), entry.end(), std::string("Mensaje no mostrado 1 (2 veces): ") + row.box), 1);
    }
}

// A question it has no answer for is nobody's to answer: refused, and the
// update ends through its ending, the program whole.
TEST(UnattendedAnswers, AQuestionWithoutAnAnswerIsRefused) {
    Seam seam;
    seam.presence.system = true;
    UnattendedRun run(seam.presence, seam.log, seam.system, seam.screen);
    run.Decide();
    for (const unsigned buttons : {Mb::YesNo, 0x1u /* OK, Cancel */, 0x5u /* Retry, Cancel */})
        EXPECT_THROW(run.Show("¿Borrar las copias?", buttons | Mb::IconQuestion, kTitle), Error) << buttons;
    EXPECT_TRUE(seam.screen.boxes.empty());
}

// Somebody at the screen: every box shown as ever, answered by the user,
// and no wait ends by itself.
TEST(UnattendedAnswers, AttendedBoxesAreShownAndWaitsHaveNoLimit) {
    Seam seam;
    UnattendedRun run(seam.presence, seam.log, seam.system, seam.screen);
    run.Decide();
    seam.screen.answers = {Answer::No};
    EXPECT_EQ(run.Show("No se actualizó.\r\n\r\n¿Desea reintentarlo?", Mb::YesNo, kRetryTitle), Answer::No);
    ASSERT_EQ(seam.screen.boxes.size(), 1u);
    EXPECT_EQ(seam.screen.boxes[0].title, kRetryTitle);
    for (const Limit limit : {Limit::CopyRetry, Limit::BackupRetry, Limit::FileInUse, Limit::OtherUpdater}) {
        EXPECT_FALSE(run.OutOfTime(limit));
        seam.system.tick += 60 * LimitMs(limit);
        EXPECT_FALSE(run.OutOfTime(limit));
        EXPECT_EQ(run.Bounded(0xFFFFFFFFu, limit), 0xFFFFFFFFu);
    }
}

// Each limit at its real value on the fake's clock: not out of time a
// millisecond before it, out of time at it; counted from the first ask, and
// across the clock's wrap.
TEST(UnattendedLimits, EachWaitEndsAtItsLimit) {
    struct Row {
        Limit limit;
        std::uint32_t ms;
    } rows[] = {
        {Limit::CopyRetry, 2 * 60 * 1000},
        {Limit::BackupRetry, 2 * 60 * 1000},
        {Limit::FileInUse, 4 * 60 * 1000},
        {Limit::OtherUpdater, 4 * 60 * 1000},
    };
    for (const Row& row : rows) {
        for (const std::uint32_t startTick : {5000u, 0xFFFFFFFFu - 1000u}) {
            SCOPED_TRACE(row.ms);
            Seam seam;
            seam.presence.visible = false;
            seam.system.tick = 1;
            UnattendedRun run(seam.presence, seam.log, seam.system, seam.screen);
            run.Decide();
            EXPECT_EQ(LimitMs(row.limit), row.ms);
            EXPECT_EQ(run.Bounded(0xFFFFFFFFu, row.limit), row.ms);
            EXPECT_EQ(run.Bounded(3000, row.limit), 3000u);
            seam.system.tick = startTick;
            EXPECT_FALSE(run.OutOfTime(row.limit));  // the wait begins
            seam.system.tick = startTick + row.ms - 1;
            EXPECT_FALSE(run.OutOfTime(row.limit));
            seam.system.tick = startTick + row.ms;
            EXPECT_TRUE(run.OutOfTime(row.limit));
        }
    }
}

TEST(UnattendedEntry, TheWriterNeedsNoForm) {
    Seam seam;
    UnattendedRun run(seam.presence, seam.log, seam.system, seam.screen);
    run.Decide();
    seam.system.tick += 12345;
    RunFacts facts;
    facts.outcome = Outcome::Updated;
    facts.program = "C:\\Programa\\app.exe";
    facts.newVersion = "\\\\srv\\dist\\app\\";
    facts.backup = "C:\\Programa\\app.exe.20261216145";
    facts.folder = true;
    facts.files = "cambia app.exe, nuevo lang\\es.dll, quita viejo.dll";
    facts.fileCount = 3;
    run.Report(facts);
    run.Report(facts);  // once per run
    ASSERT_EQ(seam.log.entries.size(), 1u);
    const FakeEventLog::Entry& e = seam.log.entries[0];
    EXPECT_EQ(e.source, kTitle);
    EXPECT_EQ(e.kind, EventKind::Information);
    EXPECT_EQ(e.id, 1000u);
    EXPECT_EQ(e.strings, (std::vector<std::string>{
                             "Código de salida 0: la nueva versión está en su sitio",
                             "Programa: C:\\Programa\\app.exe",
                             "Nueva versión: \\\\srv\\dist\\app\\",
                             "Copia de seguridad: C:\\Programa\\app.exe.20261216145",
                             "Archivos que cambian (3): cambia app.exe, nuevo lang\\es.dll, quita viejo.dll",
                             "Duración: 12,3 s",
                         }));
}

// ---- Form1 driven by it ----

class Unattended : public FormTest {
protected:
    Unattended() {
        files.Put(kApp, "v1");
        files.Put(kNew, "v2");
        sys.now = {2026, 12, 16, 14, 5};
        sys.tick = kStartTick;
        fake.presence.visible = false;  // started on a window station nobody sees
        Line(kNew + "/" + kApp + "/-modo a");
    }
    void Line(const std::string& args) { sys.commandLine = "\"C:\\Prog\\actualizador.exe\" " + args; }
    // The run's one entry in the event log.
    const std::vector<std::string>& Entry() {
        static const std::vector<std::string> none;
        EXPECT_EQ(fake.eventLog.entries.size(), 1u);
        return fake.eventLog.entries.empty() ? none : fake.eventLog.entries[0].strings;
    }
    bool EntryHas(const std::string& field) {
        const std::vector<std::string>& entry = Entry();
        return std::find(entry.begin(), entry.end(), field) != entry.end();
    }
    // The fields of the entry that tell the boxes not shown.
    std::vector<std::string> Unshown() {
        std::vector<std::string> unshown;
        for (const std::string& field : Entry())
            if (field.rfind("Mensaje no mostrado ", 0) == 0) unshown.push_back(field);
        return unshown;
    }
    std::uint32_t Took() const { return sys.tick - kStartTick; }
};

// A whole update: the new version in place, the program not started (it
// would run as whoever runs the updater, where nobody sees it), exit 0, no
// window, no box, and the process ends by itself.
TEST_F(Unattended, AWholeUpdateEndsWith0WithoutStartingTheProgramOrShowingAnything) {
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(ended);
    EXPECT_EQ(files.Content(kApp), "v2");
    EXPECT_EQ(files.Content(kBackup), "v1");
    EXPECT_TRUE(shell.launches.empty());
    EXPECT_FALSE(window.shown);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(fake.eventLog.entries[0].kind, EventKind::Information);
    EXPECT_EQ(Entry()[0], "Código de salida 0: la nueva versión está en su sitio");
    EXPECT_EQ(Entry()[1], "Programa: " + kApp);
    EXPECT_TRUE(EntryHas("Copia de seguridad: " + kBackup));
    EXPECT_TRUE(EntryHas("El programa no se inició: nadie lo vería."));
    EXPECT_TRUE(EntryHas("Sin nadie que responda: su estación de ventanas no se ve"));
    // The purge found nothing to delete: its notice is kept, not shown.
    EXPECT_EQ(Unshown().size(), 1u);
}

// The share missing: the copy is retried every 2 s for 2 minutes, then
// given up: 1, the program untouched.
TEST_F(Unattended, AMissingShareIsRetriedForTwoMinutesThenGivenUp) {
    files.files.erase(kNew);
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(ended);
    EXPECT_EQ(files.Content(kApp), "v1");
    EXPECT_GE(Took(), LimitMs(Limit::CopyRetry));
    EXPECT_LT(Took(), LimitMs(Limit::CopyRetry) + kUnattendedRetryPauseMs + 100);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_FALSE(window.shown);
    EXPECT_EQ(fake.eventLog.entries[0].kind, EventKind::Warning);
    EXPECT_EQ(Entry()[0], "Código de salida 1: no se actualizó: el programa anterior sigue en su sitio");
    EXPECT_TRUE(EntryHas("Se dejó de esperar tras 2 min: la copia de la nueva versión falló una y otra vez."));
    // One question a pass, each answered Yes but the last: one field that
    // counts them.
    EXPECT_EQ(Unshown(), std::vector<std::string>{"Mensaje no mostrado 1 (" +
                                                  std::to_string(LimitMs(Limit::CopyRetry) / kUnattendedRetryPauseMs + 1) +
                                                  " veces): No se actualizó.\r\n\r\n¿Desea reintentarlo?"});
}

// The program held for good: waited for 4 minutes, then given up: 1, the
// program untouched, and the entry says to try again later.
TEST_F(Unattended, AProgramHeldForGoodIsWaitedForFourMinutesThenLeftWhole) {
    files.files[kApp].refusals = -1;
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(ended);
    EXPECT_EQ(files.Content(kApp), "v1");
    EXPECT_FALSE(files.Has(kApp + ".actualizador-nueva.tmp"));
    EXPECT_GE(Took(), LimitMs(Limit::FileInUse));
    EXPECT_LT(Took(), LimitMs(Limit::FileInUse) + 1000);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_TRUE(EntryHas("Se dejó de esperar tras 4 min: un archivo del programa sigue en uso. Inténtelo más tarde."));
    EXPECT_EQ(Unshown().back(), "Mensaje no mostrado 2: No se actualizó");
}

// A backup that keeps failing is tried again for 2 minutes, then given up.
TEST_F(Unattended, ABackupThatKeepsFailingIsGivenUpAfterTwoMinutes) {
    files.refuse = [](const std::string& op, const std::string& path) -> unsigned long {
        return op == "copy" && path == kApp + ".actualizador-copia.tmp" ? 5 : 0;
    };
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(files.Content(kApp), "v1");
    EXPECT_GE(Took(), LimitMs(Limit::BackupRetry));
    EXPECT_LT(Took(), LimitMs(Limit::BackupRetry) + 2000 + 100);
    EXPECT_TRUE(EntryHas("Se dejó de esperar tras 2 min: la copia de seguridad falló una y otra vez."));
}

// Another updater at work: waited for 4 minutes, then 5, nothing touched,
// nothing started.
TEST_F(Unattended, AnotherUpdaterIsWaitedForFourMinutesThenEnds5) {
    OtherUpdater first(fake, kNew + "/" + kApp + "/x");
    first.form.ReadCommandLine();
    ASSERT_EQ(first.form.CheckUpdate().way, WayOut::Done);
    EXPECT_EQ(Run(), 5);
    EXPECT_TRUE(ended);
    EXPECT_GE(Took(), LimitMs(Limit::OtherUpdater));
    EXPECT_LT(Took(), LimitMs(Limit::OtherUpdater) + 1000);
    EXPECT_TRUE(files.journal.empty());
    EXPECT_TRUE(shell.launches.empty());
    EXPECT_EQ(Entry()[0], "Código de salida 5: otro actualizador trabaja en el programa: nada se tocó");
    EXPECT_TRUE(EntryHas("Se dejó de esperar tras 4 min: otro actualizador sigue trabajando en el programa."));
}

// The other updater ends within the limit: nothing is started for nobody.
TEST_F(Unattended, AnotherUpdaterThatEndsInTimeStartsNothing) {
    OtherUpdater first(fake, kNew + "/" + kApp + "/x");
    first.form.ReadCommandLine();
    ASSERT_EQ(first.form.CheckUpdate().way, WayOut::Done);
    const auto held = first.guard.held;
    fake.guard.onWait = [&](const std::string&) {
        if (Took() < 10000) return;
        for (const std::string& lock : held) first.guard.LetGoOfLock(lock);
    };
    EXPECT_EQ(Run(), 5);
    EXPECT_LT(Took(), 11000u);
    EXPECT_TRUE(shell.launches.empty());
}

// Rights are never asked for: a folder this user may not write to ends
// with 1, with no consent prompt.
TEST_F(Unattended, RightsAreNeverAskedFor) {
    fake.guard.createRefusals["C:\\Prog\\"] = 5;
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(fake.elevation.starts.empty());
    EXPECT_EQ(files.Content(kApp), "v1");
    ASSERT_EQ(Unshown().size(), 1u);
    EXPECT_EQ(Unshown()[0].rfind("Mensaje no mostrado 1: No se actualizó.\r\n\r\nNo tiene permiso para escribir", 0), 0u);
}

// The entry for each way out: its kind, its number (1000 and the exit
// status) and its first field.
TEST_F(Unattended, EachWayOutLeavesOneEntryOfItsKind) {
    struct Case {
        const char* name;
        std::function<void(FakePlatform&)> set;
        std::string line;
        int code;
        unsigned short kind;
        std::string program = kApp;
    } cases[] = {
        {"updated", [](FakePlatform&) {}, kNew + "/" + kApp + "/x", 0, EventKind::Information},
        {"copied only", [](FakePlatform&) {}, kNew + "/" + kApp + "/", 0, EventKind::Information},
        {"a path refused", [](FakePlatform&) {}, kNew + "/C:\\Prog\\a*.exe/x", 1, EventKind::Warning, "C:\\Prog\\a*.exe"},
        {"no program and no backup", [](FakePlatform& f) { f.files.files.erase(kApp); }, kNew + "/" + kApp + "/x", 4,
         EventKind::Error},
        {"not signed as the program",
         [](FakePlatform& f) { f.signatures.Sign(kApp, "CN=Empresa Uno, O=Empresa Uno"); }, kNew + "/" + kApp + "/x",
         6, EventKind::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform machine;
        machine.files.Put(kApp, "v1");
        machine.files.Put(kNew, "v2");
        machine.presence.sessionZero = true;
        machine.system.commandLine = "\"C:\\Prog\\actualizador.exe\" " + c.line;
        c.set(machine);
        TestForm run(machine.platform);
        machine.window.events = &run;
        run.Form_Load();
        EXPECT_EQ(ExitCodeOf([&] { run.Form_Activate(); }), c.code);
        EXPECT_TRUE(machine.dialogs.boxes.empty());
        ASSERT_EQ(machine.eventLog.entries.size(), 1u);
        const FakeEventLog::Entry& e = machine.eventLog.entries[0];
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.id, 1000u + unsigned(c.code));
        EXPECT_EQ(e.strings[0].rfind("Código de salida " + std::to_string(c.code) + ": ", 0), 0u) << e.strings[0];
        EXPECT_EQ(e.strings[1], "Programa: " + c.program);
        EXPECT_NE(std::find(e.strings.begin(), e.strings.end(), "Sin nadie que responda: corre en la sesión 0"),
                  e.strings.end());
    }
}

// A program that is a folder: the entry names every file the update
// changes, as the journal does, and none that stays.
TEST_F(Unattended, AFolderUpdateNamesEveryFileItChanges) {
    const std::string share = "\\\\srv\\dist\\app\\";
    files.Put(kApp, WholeImage("app 1"));
    files.Put("C:\\Prog\\lib.dll", "lib 1");
    files.Put(share + "app.exe", WholeImage("app 2"));
    files.Put(share + "lib.dll", "lib 1");
    files.Put(share + "nuevo.dll", "nuevo 2");
    files.Put(share + "SHA256SUMS", Sha256Of(WholeImage("app 2")) + "  app.exe\n" + Sha256Of("lib 1") + "  lib.dll\n" +
                                        Sha256Of("nuevo 2") + "  nuevo.dll\n");
    Line(share + "/" + kApp + "/x");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(files.Content("C:\\Prog\\nuevo.dll"), "nuevo 2");
    EXPECT_TRUE(EntryHas("Nueva versión: \\\\srv\\dist\\app")) << ::testing::PrintToString(Entry());
    EXPECT_TRUE(EntryHas("Copia de seguridad: " + kBackup));
    EXPECT_TRUE(EntryHas("Archivos que cambian (2): cambia app.exe, nuevo nuevo.dll") ||
                EntryHas("Archivos que cambian (2): nuevo nuevo.dll, cambia app.exe"))
        << ::testing::PrintToString(Entry());
}

// An update left to a copy with an administrator's rights: one entry, the
// starter's; the copy writes none.
TEST_F(Unattended, AnElevatedCopyAddsNoEntry) {
    fake.presence.visible = true;
    fake.guard.createRefusals["C:\\Prog\\"] = 5;  // this user may not write there
    std::unique_ptr<OtherUpdater> copy;
    fake.elevation.copy = [&](const std::string& arguments) {
        copy = std::make_unique<OtherUpdater>(fake, arguments);
        copy->elevation.elevated = true;
        copy->elevation.parentId = fake.elevation.processId;
        return copy->Run();
    };
    EXPECT_EQ(Run(), 0);
    ASSERT_TRUE(copy);
    EXPECT_EQ(files.Content(kApp), "v2");
    EXPECT_TRUE(copy->eventLog.entries.empty());
    EXPECT_EQ(Entry()[0], "Código de salida 0: la nueva versión está en su sitio");
}

// A log that cannot be written stops nothing.
TEST_F(Unattended, ALogThatRefusesTheEntryChangesNothing) {
    fake.eventLog.refuses = true;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(files.Content(kApp), "v2");
    EXPECT_TRUE(fake.eventLog.entries.empty());
}

// A person at the screen: the window, the boxes and the restart as ever,
// and one entry without the unattended fields.
TEST_F(Unattended, AnAttendedRunShowsItsBoxesAndLeavesOneEntry) {
    fake.presence.visible = true;
    files.files.erase(kNew);
    dialogs.answers = {Answer::No};  // the retry question: no
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(window.shown);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, kRetryTitle);
    ASSERT_EQ(fake.eventLog.entries.size(), 1u);
    EXPECT_EQ(Entry()[0], "Código de salida 1: no se actualizó: el programa anterior sigue en su sitio");
    EXPECT_EQ(Entry().size(), 5u);  // the code, the program, the new version, the backup, the time
    EXPECT_TRUE(EntryHas("Copia de seguridad: ninguna"));
}

TEST_F(Unattended, AnAttendedUpdateRestartsTheProgramAndLeavesOneEntry) {
    fake.presence.visible = true;
    EXPECT_EQ(Run(), 0);
    ASSERT_EQ(shell.launches.size(), 1u);
    EXPECT_EQ(fake.eventLog.entries.size(), 1u);
    EXPECT_FALSE(EntryHas("El programa no se inició: nadie lo vería."));
}

}  // namespace
