// The publisher rule on the fake: which new versions replace a signed
// program, what a refusal says, and that it touches nothing.
#include "form_fixture.h"

namespace {

const std::string kApp = "C:\\Prog\\app.exe";
const std::string kNew = "\\\\srv\\dist\\app.exe";
const std::string kEarlier = kApp + ".2000010100";  // a backup of an earlier update
const std::string kUno = "CN=Empresa Uno, O=Empresa Uno";
const std::string kDos = "CN=Empresa Dos, O=Empresa Dos";

// How a file is signed, as the platform reads it.
struct Firma {
    bool isSigned;
    std::string signer;
    bool intact, trusted;
};
const Firma kNone{false, "", false, false};
const Firma kUnoOk{true, kUno, true, true};

struct Row {
    const char* name;
    Firma installed;
    std::optional<Firma> fresh;  // none: the new version is missing
    int exit;                    // 0 updated, 6 refused
    std::string reason;          // a part of the refusal's text
};

class PublisherRule : public FormTest {
protected:
    PublisherRule() {
        files.Put(kApp, "v1");
        files.Put(kEarlier, "v0");
        files.Put(kNew, "v2");
        sys.commandLine = "act.exe  " + kNew + " / " + kApp + " /x";  // blanks around the paths
    }
    void Apply(const std::string& path, const Firma& f) {
        if (f.isSigned) fake.signatures.Sign(path, f.signer, f.intact, f.trusted);
    }
};

TEST_F(PublisherRule, DecisionTable) {
    const Firma unoChanged{true, kUno, false, true};
    const Firma unoUntrusted{true, kUno, true, false};  // e.g. self-made with the same name
    const Firma dosOk{true, kDos, true, true};
    const Firma dosBad{true, kDos, false, false};
    const Firma unreadableSigner{true, "", false, false};
    const std::string soloUno = "solo acepta versiones firmadas por " + kUno + ".";
    const std::vector<Row> rows = {
        {"same publisher", kUnoOk, kUnoOk, 0, ""},
        {"another publisher", kUnoOk, dosOk, 6, "Está firmada por " + kDos + ", y su programa " + soloUno},
        {"unsigned", kUnoOk, kNone, 6, "No está firmada, y su programa " + soloUno},
        {"changed after signing", kUnoOk, unoChanged, 6, "Se modificó después de firmarla"},
        {"not trusted", kUnoOk, unoUntrusted, 6, "ninguna entidad de certificación en la que este equipo confíe"},
        {"another publisher, changed: the change is told", kUnoOk, dosBad, 6, "Se modificó"},
        {"installed unsigned, new unsigned", kNone, kNone, 0, ""},
        {"installed unsigned, new signed by anyone", kNone, dosBad, 0, ""},
        {"installed damaged: its publisher still rules", unoChanged, kUnoOk, 0, ""},
        {"installed damaged, new unsigned", unoChanged, kNone, 6, soloUno},
        {"installed damaged, new from another publisher", unoChanged, dosOk, 6, soloUno},
        {"installed signer unreadable", unreadableSigner, kUnoOk, 6, "su firma no se puede leer"},
        {"installed and new signer both unreadable", unreadableSigner, Firma{true, "", true, true}, 6,
         "su firma no se puede leer"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakePlatform world;
        world.files.Put(kApp, "v1");
        world.files.Put(kEarlier, "v0");
        if (row.fresh) world.files.Put(kNew, "v2");
        if (row.installed.isSigned)
            world.signatures.Sign(kApp, row.installed.signer, row.installed.intact,
                                  row.installed.trusted);
        if (row.fresh && row.fresh->isSigned)
            world.signatures.Sign(kNew, row.fresh->signer, row.fresh->intact, row.fresh->trusted);
        world.system.commandLine = sys.commandLine;
        const auto before = world.files.files;
        TestForm f(world.platform);
        world.window.events = &f;
        f.Form_Load();
        const int code = ExitCodeOf([&] { f.Form_Activate(); });
        if (row.exit == 0) {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(world.files.Content(kApp), "v2");
            EXPECT_TRUE(world.dialogs.boxes.empty());
            EXPECT_FALSE(world.files.Has(kEarlier));  // purged as always
            EXPECT_EQ(world.files.Content(kApp + ".2026121697"), "v1");
            continue;
        }
        EXPECT_EQ(code, -1);  // the window stays open until the user closes it
        EXPECT_EQ(int(f.ExitCode()), 6);
        EXPECT_TRUE(world.window.open);
        // Nothing touched: no file, no earlier backup, no shell call, no launch.
        EXPECT_EQ(world.files.files.size(), before.size());
        for (const auto& [path, file] : before) EXPECT_EQ(world.files.Content(path), file.content) << path;
        EXPECT_TRUE(world.files.deletes.empty());
        EXPECT_TRUE(world.shell.operations.empty());
        EXPECT_TRUE(world.shell.launches.empty());
        // One box: what was refused, why, and that the program is as it was.
        ASSERT_EQ(world.dialogs.boxes.size(), 1u);
        const auto& box = world.dialogs.boxes[0];
        EXPECT_EQ(box.text.rfind("No se instaló la nueva versión:\r\n" + kNew + "\r\n\r\n", 0), 0u)
            << box.text;
        EXPECT_NE(box.text.find(row.reason), std::string::npos) << box.text;
        const std::string end = "\r\n\r\nSu programa sigue como estaba.";
        EXPECT_EQ(box.text.substr(box.text.size() - end.size()), end);
        EXPECT_EQ(box.style, 0x10u);
        EXPECT_EQ(box.title, kAppTitle);
        EXPECT_TRUE(world.files.held.empty());
    }
}

// A new version that is not there yet is checked once it is: the user is
// asked whether to retry, as for any copy that fails, and nothing is touched.
TEST_F(PublisherRule, MissingNewVersionIsAskedForThenCheckedWhenItComes) {
    Apply(kApp, kUnoOk);
    files.files.erase(kNew);
    dialogs.answers = {Answer::Yes, Answer::Yes};
    int asked = 0;
    dialogs.onShow = [&](const FakeDialogs::Box&) {
        if (++asked == 2) {
            files.Put(kNew, "v2");  // it comes, signed by another publisher
            fake.signatures.Sign(kNew, kDos);
        }
    };
    EXPECT_EQ(Run(), 6);
    ASSERT_EQ(dialogs.boxes.size(), 3u);
    EXPECT_EQ(dialogs.boxes[0].text, "No se actualizó.\r\n\r\n¿Desea reintentarlo?");
    EXPECT_NE(dialogs.boxes[2].text.find("Está firmada por " + kDos), std::string::npos) << dialogs.boxes[2].text;
    EXPECT_EQ(files.Content(kApp), "v1");
    EXPECT_TRUE(files.Has(kEarlier));
    EXPECT_TRUE(shell.operations.empty());
}

TEST_F(PublisherRule, UnsignedProgramNeverVerifiesTheNewVersion) {
    Apply(kNew, kUnoOk);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(fake.signatures.calls, (std::vector<std::string>{"Signer " + kApp}));
}

TEST_F(PublisherRule, NewVersionIsHeldFromItsCheckUntilItHasBeenCopied) {
    Apply(kApp, kUnoOk);
    Apply(kNew, kUnoOk);
    std::vector<std::string> heldAtEachOperation;
    shell.before = [&](FileOperationRecord&) { heldAtEachOperation.push_back(files.held); };
    sys.commandLine = "act.exe " + kNew + "/" + kApp + "/";  // copy only: the window stays
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(files.Content(kApp), "v2");
    // The copy of the new version, then the backup copy: both under the
    // hold, which the checks took first, on the trimmed paths; the signature
    // read through it.
    EXPECT_EQ(heldAtEachOperation, (std::vector<std::string>{kNew, kNew}));
    EXPECT_EQ(fake.signatures.calls, (std::vector<std::string>{"Signer " + kApp, "VerifyHeld " + kNew}));
    EXPECT_TRUE(files.held.empty());
    EXPECT_TRUE(window.open);
}

TEST_F(PublisherRule, AnotherPublisherIsNamedInFull) {
    Apply(kApp, kUnoOk);
    Apply(kNew, {true, kDos, true, true});
    EXPECT_EQ(Run(), 6);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text,
              "No se instaló la nueva versión:\r\n\\\\srv\\dist\\app.exe\r\n\r\nEstá firmada por "
              "CN=Empresa Dos, O=Empresa Dos, y su programa solo acepta versiones firmadas por "
              "CN=Empresa Uno, O=Empresa Uno.\r\n\r\nSu programa sigue como estaba.");
}

}  // namespace
