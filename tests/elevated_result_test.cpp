// After the elevated copy ends, its starter judges what it left by the
// installed files against what it checked itself before the hand-over,
// never by reading the share again: the share may be gone by then, with
// the new version installed all the same.
#include <algorithm>
#include <memory>

#include "fake/program_images.h"
#include "fake/sha256.h"
#include "form_fixture.h"
#include "other_updater.h"
#include "update/folder_records.h"
#include "update/manifest.h"
#include "update/planned_files.h"

namespace {

const std::string kDir = "C:\\Prog\\";
const std::string kApp = kDir + "app.exe";
const std::string kNew = "\\\\srv\\dist\\app.exe";
const std::string kShare = "\\\\srv\\dist\\app";
const std::string kBackup = kApp + ".20261216145";
const std::string kUnfinished = "terminó sin acabar (código 0)";

void ShareGoes(FakeFiles& files) {
    for (auto it = files.files.begin(); it != files.files.end();)
        it = it->first.rfind("\\\\srv\\", 0) == 0 ? files.files.erase(it) : std::next(it);
}

class ElevatedResult : public FormTest {
protected:
    ElevatedResult() {
        sys.now = {2026, 12, 16, 14, 5};
        fake.guard.createRefusals[kDir] = 5;  // this user may not write there
    }
    // The copy as the system runs it: elevated, its parent this updater;
    // then the share goes, before this updater looks.
    void CopyRunsThenTheShareGoes() {
        fake.elevation.copy = [this](const std::string& arguments) {
            copy = std::make_unique<OtherUpdater>(fake, arguments);
            copy->elevation.elevated = true;
            copy->elevation.parentId = fake.elevation.processId;
            const long code = copy->Run();
            ShareGoes(files);
            return code;
        };
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (const auto& b : dialogs.boxes) t.push_back(b.text);
        return t;
    }
    std::unique_ptr<OtherUpdater> copy;
};

// ---- one file ----

TEST_F(ElevatedResult, OneFileIsJudgedByTheInstalledBytesAgainstTheHeldVersion) {
    const struct {
        const char* what;
        const char* installed;  // what the copy leaves at the program's path
        long status;
        bool shareStays;
        int code;
        bool restarted, box;
    } cases[] = {
        {"installed, the share gone since", "v2", 0, false, 0, true, false},
        {"installed, the share still there", "v2", 0, true, 0, true, false},
        {"the old program left, the share gone", "v1", 1, false, 1, false, false},
        {"another file of the same size installed", "v3", 0, true, 1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakePlatform fake;
        TestForm form(fake.platform);
        fake.window.events = &form;
        fake.files.Put(kApp, "v1");
        fake.files.Put(kNew, "v2");
        fake.system.now = {2026, 12, 16, 14, 5};
        fake.system.commandLine = "\"C:\\Prog\\actualizador.exe\" " + kNew + "/" + kApp + "/-modo a";
        fake.guard.createRefusals[kDir] = 5;
        fake.elevation.copy = [&](const std::string&) {
            fake.files.Put(kBackup, "v1");
            fake.files.Put(kApp, c.installed);
            if (!c.shareStays) ShareGoes(fake.files);
            return c.status;
        };
        form.Form_Load();
        int code = -1;
        try {
            form.Form_Activate();
            code = form.ExitCode();
        } catch (const ProcessExited& e) {
            code = e.code;
        }
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(fake.shell.launches.size(), c.restarted ? 1u : 0u);
        EXPECT_EQ(fake.dialogs.boxes.size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_NE(fake.dialogs.boxes[0].text.find(kUnfinished), std::string::npos);
        }
        EXPECT_EQ(fake.files.Content(kApp), c.installed);
        EXPECT_TRUE(fake.files.held.empty());
    }
}

// The new version is held from before the hand-over: the copy installs the
// very bytes this updater took the digest of, and the share cannot change
// them meanwhile.
TEST_F(ElevatedResult, TheNewVersionIsHeldAcrossTheHandOver) {
    files.Put(kApp, "v1");
    files.Put(kNew, "v2");
    sys.commandLine = "\"C:\\Prog\\actualizador.exe\" " + kNew + "/" + kApp + "/-modo a";
    unsigned long rewrite = 0;
    fake.elevation.copy = [&](const std::string&) {
        rewrite = files.Write(kNew, "v9");
        files.Put(kApp, "v2");
        return 0L;
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(rewrite, 32u);  // a sharing violation: nobody writes it while it is held
    EXPECT_EQ(files.Content(kNew), "v2");
    ASSERT_EQ(shell.launches.size(), 1u);
}

// ---- a program that is a folder ----

using Version = std::map<std::string, std::string>;  // path in the folder -> bytes
const Version kV1 = {{"app.exe", WholeImage("app 1")}, {"lib.dll", "lib 1"}, {"viejo.dll", "viejo 1"}};
const Version kV2 = {{"app.exe", WholeImage("app 2")}, {"lib.dll", "lib 2"}, {"data\\en.txt", "en 2"}};

class ElevatedFolder : public ElevatedResult {
protected:
    ElevatedFolder() {
        std::vector<ProgramFile> installed;
        for (const auto& [path, bytes] : kV1) {
            files.Put(kDir + path, bytes);
            installed.push_back({path, Sha256Of(bytes), (long long)bytes.size()});
        }
        files.Put(kDir + kInstalledListName, WriteInstalledList(installed));
        std::string list;
        for (const auto& [path, bytes] : kV2) {
            files.Put(kShare + "\\" + path, bytes);
            std::string name = path;
            std::replace(name.begin(), name.end(), '\\', '/');
            list += Sha256Of(bytes) + "  " + name + "\n";
        }
        files.Put(kShare + "\\" + kManifestName, list);
        files.linkRefusal = 0;  // NTFS
        sys.commandLine = "\"C:\\Prog\\actualizador.exe\" " + kShare + "\\/" + kApp + "/-X";
    }
    Version Program() const {
        Version program;
        for (const auto& [path, file] : files.files)
            if (path.rfind(kDir, 0) == 0 && path.rfind(kApp + ".", 0) != 0 &&
                path.find("actualizador") == std::string::npos)
                program[path.substr(kDir.size())] = file.content;
        return program;
    }
};

TEST_F(ElevatedFolder, TheWholeFolderInstalledWithTheShareGoneIsRestarted) {
    files.Put(kApp + ".2025010112\\" + kBackupMarkName, "Copia de seguridad de " + kApp + "\r\n");  // purged quietly
    CopyRunsThenTheShareGoes();
    EXPECT_EQ(Run(), 0);
    ASSERT_TRUE(copy);
    for (const auto& box : copy->dialogs.boxes) ADD_FAILURE() << box.text;
    EXPECT_EQ(Program(), kV2);
    ASSERT_EQ(shell.launches.size(), 1u);
    EXPECT_EQ(shell.launches[0].file, kApp);
    EXPECT_TRUE(dialogs.boxes.empty());
}

// A copy that said 0 but left a planned file as it was is no update.
TEST_F(ElevatedFolder, AFileLeftAsItWasIsNoUpdateWithTheShareGone) {
    fake.elevation.copy = [&](const std::string&) {
        for (const auto& [path, bytes] : kV2) files.Put(kDir + path, bytes);
        files.Put(kDir + "lib.dll", "lib 1");  // one file left as it was
        files.files.erase(kDir + "viejo.dll");
        ShareGoes(files);
        return 0L;
    };
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(shell.launches.empty());
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_NE(Texts()[0].find(kUnfinished), std::string::npos) << Texts()[0];
}

// ---- the judge itself ----

TEST(PlannedFiles, EveryFileOfTheVersionAtItsPlaceWithItsDigestAndEveryRemovedOneGone) {
    const std::string folder = "C:\\Prog\\";
    const std::vector<ProgramFile> version = {
        {"lib.dll", Sha256Of("lib 2"), 5},
        {"data\\en.txt", Sha256Of("en 2"), 4},
        {"same.dll", Sha256Of("same 1"), 6},  // unchanged: the new version's bytes already
        {"app.exe", Sha256Of("app 2"), 5},
    };
    const std::vector<PlannedFile> plan = {
        {"lib.dll", Change::Replace, Sha256Of("lib 1"), 5, Sha256Of("lib 2"), 5, {}},
        {"data\\en.txt", Change::Add, {}, -1, Sha256Of("en 2"), 4, {}},
        {"viejo.dll", Change::Remove, Sha256Of("viejo 1"), 7, {}, -1, {}},
        {"app.exe", Change::Replace, Sha256Of("app 1"), 5, Sha256Of("app 2"), 5, {}},
    };
    const Version done = {{"lib.dll", "lib 2"}, {"data\\en.txt", "en 2"}, {"same.dll", "same 1"},
                          {"app.exe", "app 2"}, {"config.ini", "the user's"}};
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> change;  // path -> bytes; "<gone>" removes
        bool inPlace;
    } cases[] = {
        {"as planned, a file of the user's beside", {}, true},
        {"a replaced file as it was", {{"lib.dll", "lib 1"}}, false},
        {"same size, other bytes", {{"app.exe", "app 3"}}, false},
        {"an added file missing", {{"data\\en.txt", "<gone>"}}, false},
        {"an unchanged file missing", {{"same.dll", "<gone>"}}, false},
        {"a removed file still there", {{"viejo.dll", "viejo 1"}}, false},
        {"the exe missing", {{"app.exe", "<gone>"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeFiles files;
        for (const auto& [path, bytes] : done) files.Put(folder + path, bytes);
        for (const auto& [path, bytes] : c.change) {
            if (bytes == "<gone>") files.files.erase(folder + path);
            else files.Put(folder + path, bytes);
        }
        EXPECT_EQ(PlannedFilesInPlace(files, folder, version, plan), c.inPlace);
    }
    FakeFiles files;
    for (const auto& [path, bytes] : done) files.Put(folder + path, bytes);
    EXPECT_FALSE(PlannedFilesInPlace(files, folder, {}, {}));  // no plan: nothing to judge by
}

}  // namespace
