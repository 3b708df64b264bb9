// A program that is a folder, updated from a published folder and its list:
// what is replaced, added, removed and left alone; what is refused before
// anything is touched; a file held by another program; a process ended at
// every change and run again. Form1 on the fake.
#include <algorithm>
#include <optional>

#include "fake/program_images.h"
#include "fake/sha256.h"
#include "form_fixture.h"
#include "killed_run.h"
#include "other_updater.h"
#include "update/folder_records.h"

namespace {

const std::string kDir = "C:\\Prog\\";
const std::string kApp = kDir + "app.exe";
const std::string kShare = "\\\\srv\\dist\\app";
const std::string kList = kDir + "actualizador-instalado.sha256";
const std::string kJournal = kDir + "actualizador-en-curso.txt";
const std::string kBackup = kApp + ".20261216145";  // this run's backup: a folder
const std::string kRetry = "No se actualizó.\r\n\r\n¿Desea reintentarlo?";

using Version = std::map<std::string, std::string>;  // path in the folder -> bytes

const Version kV1 = {{"app.exe", WholeImage("app 1")},
                     {"lib.dll", "lib 1"},
                     {"data\\es.txt", "es 1"},
                     {"viejo.dll", "viejo 1"}};
// One file renamed (viejo.dll is now nuevo.dll), one added, the rest changed.
const Version kV2 = {{"app.exe", WholeImage("app 2")},
                     {"lib.dll", "lib 2"},
                     {"data\\es.txt", "es 2"},
                     {"data\\en.txt", "en 2"},
                     {"nuevo.dll", "nuevo 2"}};

// The list as sha256sum writes it, "/" between the parts of a path.
std::string ListOf(const Version& version) {
    std::string list;
    for (const auto& [path, bytes] : version) {
        std::string name = path;
        for (char& c : name)
            if (c == '\\') c = '/';
        list += Sha256Of(bytes) + "  " + name + "\n";
    }
    return list;
}

void Publish(std::map<std::string, FakeFile>& files, const Version& version) {
    for (const auto& [path, bytes] : version) files[kShare + "\\" + path] = {bytes};
    files[kShare + "\\SHA256SUMS"] = {ListOf(version)};  // last, when the folder is complete
}

// A version as this updater leaves it: its files, and its list of them.
void Install(std::map<std::string, FakeFile>& files, const Version& version) {
    std::vector<ProgramFile> list;
    for (const auto& [path, bytes] : version) {
        files[kDir + path] = {bytes};
        list.push_back({path, Sha256Of(bytes), (long long)bytes.size()});
    }
    files[kList] = {WriteInstalledList(list)};
}

// The program's folder as names and bytes, the folders below it included.
Version FolderOf(const std::map<std::string, FakeFile>& files, const std::string& folder = kDir) {
    Version seen;
    for (const auto& [path, file] : files)
        if (path.rfind(folder, 0) == 0) seen[path.substr(folder.size())] = file.content;
    return seen;
}

// The program's own files in the folder: the list, the backups, the
// updater's temporary files and the user's file aside.
Version ProgramFiles(const std::map<std::string, FakeFile>& files) {
    Version program;
    for (const auto& [path, bytes] : FolderOf(files))
        if (path.find(".actualizador-") != std::string::npos) continue;
        else if (path.find('\\') == std::string::npos ? path != "config.ini" && path.rfind("app.exe.", 0) != 0 &&
                                                       path != "actualizador-instalado.sha256"
                                                 : path.rfind("app.exe.", 0) != 0)
            program[path] = bytes;
    return program;
}

class Folder : public FormTest {
protected:
    Folder() {
        Install(files.files, kV1);
        files.Put(kDir + "config.ini", "the user's settings");  // never listed
        Publish(files.files, kV2);
        files.linkRefusal = 0;  // NTFS
        sys.now = {2026, 12, 16, 14, 5};
        sys.commandLine = "act.exe " + kShare + "\\/" + kApp + "/-X";
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (const auto& b : dialogs.boxes) t.push_back(b.text);
        return t;
    }
};

TEST_F(Folder, ReplacesAddsAndRemovesWhatItInstalledAndLeavesTheRestAlone) {
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(ended);
    EXPECT_EQ(ProgramFiles(files.files), kV2);
    EXPECT_EQ(files.Content(kDir + "config.ini"), "the user's settings");
    // One backup: every file replaced or removed (the list of what is
    // installed is replaced in one step, never deleted).
    Version backedUp = kV1;
    backedUp[kBackupMarkName] = "Copia de seguridad de " + kApp + "\r\n";
    EXPECT_EQ(FolderOf(files.files, kBackup + "\\"), backedUp);
    // The list of what is installed now: the new version's files.
    std::vector<ProgramFile> now;
    ASSERT_TRUE(ReadInstalledList(files.Content(kList), now));
    EXPECT_EQ(now.size(), kV2.size());
    EXPECT_FALSE(files.Has(kJournal));
    for (const auto& [path, file] : files.files) EXPECT_EQ(path.find(".actualizador-"), std::string::npos) << path;
    ASSERT_EQ(shell.launches.size(), 1u);
    EXPECT_EQ(shell.launches[0].file, kApp);
    EXPECT_EQ(shell.launches[0].parameters, "-X");
    // The share read once: one copy of all the files, through the shell.
    ASSERT_EQ(shell.operations.size(), 1u);
    EXPECT_EQ(shell.operations[0].fFlags & 0x0001, 0x0001);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(window[Picture1(i)].visible) << i;
}

// A file the user changed since this updater installed it stays where it
// is, though the new version no longer lists it.
TEST_F(Folder, AFileTheUserChangedIsNeverRemoved) {
    files.Put(kDir + "viejo.dll", "viejo 1, patched by the user");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(files.Content(kDir + "viejo.dll"), "viejo 1, patched by the user");
    EXPECT_FALSE(files.Has(kBackup + "\\viejo.dll"));
}

struct Refused {
    const char* name;
    std::function<void(std::map<std::string, FakeFile>&)> publish;  // what the share holds instead
    std::string reason;  // the box after "No se actualizó.\r\n\r\n"
};

const Refused kRefusals[] = {
    {"no_list", [](auto& f) { f.erase(kShare + "\\SHA256SUMS"); },
     "La nueva versión no se puede instalar:\r\n" + kShare + "\\SHA256SUMS\r\nfalta: no está completa."},
    {"a_listed_file_missing", [](auto& f) { f.erase(kShare + "\\data\\en.txt"); },
     "La nueva versión no se puede instalar:\r\ndata\\en.txt\r\nfalta en la nueva versión."},
    {"a_file_with_another_hash",
     [](auto& f) { f[kShare + "\\lib.dll"] = {"lib 2, copied half"}; },
     "La nueva versión no se puede instalar:\r\nlib.dll\r\nno es el archivo que nombra su lista (SHA256SUMS)."},
    {"a_path_out_of_the_folder",
     [](auto& f) { f[kShare + "\\SHA256SUMS"].content += Sha256Of("x") + "  ../x.dll\n"; },
     "La nueva versión no se puede instalar:\r\n" + kShare + "\\SHA256SUMS, línea 6: ..\\x.dll\r\ntiene una parte \".\" o \"..\"."},
    {"an_absolute_path",
     [](auto& f) { f[kShare + "\\SHA256SUMS"].content += Sha256Of("x") + "  /x.dll\n"; },
     "La nueva versión no se puede instalar:\r\n" + kShare + "\\SHA256SUMS, línea 6: \\x.dll\r\nes una ruta absoluta."},
    {"a_stream",
     [](auto& f) { f[kShare + "\\SHA256SUMS"].content += Sha256Of("x") + "  app.exe:oculto\n"; },
     "La nueva versión no se puede instalar:\r\n" + kShare + "\\SHA256SUMS, línea 6: app.exe:oculto\r\ntiene \":\" (una unidad o un flujo)."},
    {"a_device_in_a_folder",
     [](auto& f) { f[kShare + "\\SHA256SUMS"].content += Sha256Of("x") + "  con/x.dll\n"; },
     "La nueva versión no se puede instalar:\r\n" + kShare + "\\SHA256SUMS, línea 6: con\\x.dll\r\nnombra un dispositivo."},
    {"the_program_not_listed",
     [](auto& f) {
         Version v = kV2;
         v.erase("app.exe");
         f[kShare + "\\SHA256SUMS"] = {ListOf(v)};
     },
     "La nueva versión no se puede instalar:\r\napp.exe\r\nno está en su lista."},
    {"a_list_naming_only_itself",
     [](auto& f) { f[kShare + "\\SHA256SUMS"] = {Sha256Of("x") + "  SHA256SUMS\n"}; },
     "La nueva versión no se puede instalar:\r\napp.exe\r\nno está en su lista."},
    {"a_list_naming_itself_not_the_program",
     [](auto& f) { f[kShare + "\\SHA256SUMS"] = {Sha256Of("lib 2") + "  lib.dll\n" + Sha256Of("x") + "  SHA256SUMS\n"}; },
     "La nueva versión no se puede instalar:\r\napp.exe\r\nno está en su lista."},
    {"a_name_like_a_backup",
     [](auto& f) {
         Version v = kV2;
         v["app.exe.2026010112"] = "x";
         Publish(f, v);
     },
     "La nueva versión no se puede instalar:\r\napp.exe.2026010112\r\ntiene un nombre que el actualizador usa para sí."},
    {"the_journal_s_name",
     [](auto& f) {
         Version v = kV2;
         v["actualizador-en-curso.txt"] = "x";
         Publish(f, v);
     },
     "La nueva versión no se puede instalar:\r\nactualizador-en-curso.txt\r\ntiene un nombre que el actualizador usa para sí."},
    {"the_backup_mark_s_name",
     [](auto& f) {
         Version v = kV2;
         v["Actualizador-Respaldo.txt"] = "x";
         Publish(f, v);
     },
     "La nueva versión no se puede instalar:\r\nActualizador-Respaldo.txt\r\ntiene un nombre que el actualizador usa para sí."},
};

class RefusedList : public Folder, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedList, OneBoxExit1NothingTouched) {
    GetParam().publish(files.files);
    const Version before = FolderOf(files.files);
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{"No se actualizó.\r\n\r\n" + GetParam().reason});
    EXPECT_EQ(FolderOf(files.files), before);  // no purge, no backup, nothing staged left
    EXPECT_TRUE(shell.launches.empty());
}

INSTANTIATE_TEST_SUITE_P(Published, RefusedList, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// A share that cannot be reached is asked about, with the program whole.
TEST_F(Folder, UnreachableShareIsAskedAboutWithTheProgramWhole) {
    for (auto it = files.files.begin(); it != files.files.end();)
        it = it->first.rfind(kShare, 0) == 0 ? files.files.erase(it) : std::next(it);
    Version atQuestion;
    dialogs.onShow = [&](const FakeDialogs::Box&) { atQuestion = ProgramFiles(files.files); };
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{kRetry});
    EXPECT_EQ(atQuestion, kV1);
    EXPECT_EQ(ProgramFiles(files.files), kV1);
}

// A file rewritten on the share while it is copied: the copy does not
// match, nor is it what the share holds now: the question, not a refusal.
TEST_F(Folder, AFileChangedWhileItIsCopiedIsAskedAbout) {
    shell.before = [&](FileOperationRecord&) {
        if (shell.operations.empty()) files.onChange = [&](const std::string& entry) {
            if (entry.find("\\lib.dll.actualizador-nueva.tmp") != std::string::npos) files.Put(kShare + "\\lib.dll", "LIB 3");
        };
    };
    dialogs.answers = {Answer::No};
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{kRetry});
    EXPECT_EQ(ProgramFiles(files.files), kV1);
    for (const auto& [path, file] : files.files) EXPECT_EQ(path.find(".actualizador-"), std::string::npos) << path;
}

// A library another program holds is waited for before anything is
// replaced; Escape gives up with nothing replaced.
TEST_F(Folder, AHeldLibraryIsWaitedForBeforeTheFirstReplacement) {
    files.files[kDir + "lib.dll"].refusals = 3;
    bool mixed = false;
    int waits = 0;
    sys.onSleep = [&](std::uint32_t ms) {
        const Version now = ProgramFiles(files.files);
        mixed = mixed || (now != kV1 && now != kV2);
        if (ms == 40) {
            ++waits;
            EXPECT_EQ(now, kV1);  // held: nothing replaced yet
        }
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(mixed);
    EXPECT_EQ(waits, 3);
    EXPECT_EQ(ProgramFiles(files.files), kV2);

    FakePlatform again;
    TestForm form2(again.platform);
    again.window.events = &form2;
    Install(again.files.files, kV1);
    Version withHelp = kV2;  // in a folder the update makes
    withHelp["ayuda\\es.txt"] = "ayuda 2";
    Publish(again.files.files, withHelp);
    again.files.linkRefusal = 0;
    again.files.files[kDir + "lib.dll"].refusals = -1;
    again.system.commandLine = sys.commandLine;
    again.system.escapeDown = [&] { return again.system.sleeps.size() > 4; };
    form2.Form_Load();
    form2.Form_Activate();
    EXPECT_EQ(form2.ExitCode(), 1);
    EXPECT_EQ(ProgramFiles(again.files.files), kV1);
    EXPECT_FALSE(again.files.Has(kJournal));
    for (const auto& [path, file] : again.files.files) EXPECT_EQ(path.find(".actualizador-"), std::string::npos) << path;
    EXPECT_EQ(again.guard.Kind(kDir + "ayuda"), PathKind::Missing);  // the folder made for it goes too
}

// Who holds the folder's exe as the update reaches step 1: the program
// that started the update is waited for by its process, other sessions'
// running copies see the exe step aside (it goes once they let go), a
// holder that allows no rename is waited for.
struct ExeHolders {
    const char* what;
    bool callerRuns;          // the caller runs the exe until 700 ms later
    unsigned long others;     // 0 nobody else; 5 others run it (a rename allowed); 32 held twice without one
    bool aside;               // the old exe is left aside
    int pauses;               // pauses of a claim or delete in use
};
const ExeHolders kExeHolders[] = {
    {"nobody", false, 0, false, 0},
    {"the caller, until it ends", true, 0, false, 0},
    {"other sessions' running copies", false, 5, true, 0},
    {"the caller, then other sessions' copies", true, 5, true, 0},
    {"a holder that allows no rename", false, 32, false, 2},
};

class FolderExeHeld : public Folder, public ::testing::WithParamInterface<ExeHolders> {};

TEST_P(FolderExeHeld, WaitsOnlyForTheCallerAndStepsEveryoneElsesExeAside) {
    const ExeHolders& row = GetParam();
    const std::string aside = kApp + ".actualizador-vieja.tmp";
    bool callerEnded = false, swappedWhileCallerRan = false, held = false;
    const auto holdOnce = [&] {
        if (held) return;
        held = true;
        if (row.callerRuns) {
            fake.processes.callerKey = files.Key(kApp);
            fake.processes.callerEndsAt = sys.tick + 700;
            files.files[kApp].refusals = -1;
            files.files[kApp].refusalCode = 5;
        }
        fake.processes.onCallerEnds = [&] {
            callerEnded = true;
            files.files[kApp].refusals = row.others == 0 ? 0 : row.others == 5 ? -1 : 2;
            files.files[kApp].refusalCode = row.others;
        };
        if (!row.callerRuns) fake.processes.onCallerEnds();
    };
    shell.before = [&](FileOperationRecord&) { holdOnce(); };
    files.onChange = [&](const std::string& change) {
        if (change.rfind("rename " + kApp + ".actualizador-nueva.tmp ", 0) == 0) swappedWhileCallerRan = !callerEnded;
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(ProgramFiles(files.files), kV2);
    EXPECT_FALSE(swappedWhileCallerRan);
    EXPECT_EQ(fake.processes.waits > 0, row.callerRuns);
    EXPECT_EQ(std::count(sys.sleeps.begin(), sys.sleeps.end(), 40u), row.pauses);
    EXPECT_EQ(files.Has(aside), row.aside);
    if (row.aside) {
        EXPECT_EQ(files.Content(aside), kV1.at("app.exe"));
    }
    EXPECT_EQ(files.Content(kBackup + "\\app.exe"), kV1.at("app.exe"));  // the backup keeps the old exe
    EXPECT_FALSE(files.Has(kJournal));
    ASSERT_EQ(shell.launches.size(), 1u);
    // The next run, once the other sessions let go, deletes the old exe.
    if (row.aside) {
        files.files[aside].refusals = 0;
        FakePlatform again;
        again.files.files = files.files;
        again.files.linkRefusal = 0;
        again.system.commandLine = sys.commandLine;
        TestForm next(again.platform);
        again.window.events = &next;
        next.Form_Load();
        try {
            next.Form_Activate();
        } catch (const ProcessExited&) {
        }
        EXPECT_FALSE(again.files.Has(aside));
        EXPECT_EQ(ProgramFiles(again.files.files), kV2);
    }
}

INSTANTIATE_TEST_SUITE_P(Folder, FolderExeHeld, ::testing::ValuesIn(kExeHolders),
                         [](const auto& info) { return "Row" + std::to_string(info.index); });

// On a volume without links the backup is made of whole copies.
TEST_F(Folder, WithoutLinksTheBackupIsOfWholeCopies) {
    files.linkRefusal = 5;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(ProgramFiles(files.files), kV2);
    EXPECT_EQ(files.Content(kBackup + "\\lib.dll"), "lib 1");
    EXPECT_EQ(files.Content(kBackup + "\\app.exe"), WholeImage("app 1"));
}

TEST_F(Folder, AVersionAlreadyInstalledIsNothingToUpdate) {
    files.files.clear();
    Install(files.files, kV2);
    Publish(files.files, kV2);
    EXPECT_EQ(Run(), 0);
    // Only the list of what is installed is written anew, to record what
    // tells cheaply that each file is still the one installed.
    for (const std::string& change : files.journal) EXPECT_NE(change.find(kList), std::string::npos) << change;
    EXPECT_TRUE(shell.operations.empty());
    ASSERT_EQ(shell.launches.size(), 1u);
}

// A signed program takes only signed program files: a library dropped into
// the share unsigned is code that would run as the user.
TEST_F(Folder, SignedProgramRefusesAnUnsignedLibrary) {
    Version v = kV2;
    v["nuevo.dll"] = WholeImage("nuevo 2");
    Publish(files.files, v);
    fake.signatures.Sign(kApp, "CN=Uno");
    fake.signatures.Sign(kApp + ".actualizador-nueva.tmp", "CN=Uno");
    EXPECT_EQ(Run(), 6);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "No se instaló la nueva versión:\r\n" + kShare +
                                         "\\nuevo.dll\r\n\r\nNo está firmada, y su programa solo acepta versiones firmadas por CN=Uno.\r\n\r\nSu programa sigue como estaba.");
    EXPECT_EQ(ProgramFiles(files.files), kV1);
}

// The updater's own file, listed with the program's (an author who lists
// the installed folder lists it too), is never replaced.
TEST_F(Folder, TheUpdaterItselfIsNeverReplaced) {
    Version v = kV2;
    v["actualizador.exe"] = "another updater";
    Publish(files.files, v);
    files.Put(kDir + "actualizador.exe", "this updater");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(files.Content(kDir + "actualizador.exe"), "this updater");
    EXPECT_EQ(files.Content(kApp), WholeImage("app 2"));
}

// No step passes through a link inside the program's folder.
TEST_F(Folder, AFolderThatIsALinkIsRefused) {
    files.folders.insert(kDir + "data");
    files.links[kDir + "data"] = "C:\\Otra";
    const Version before = FolderOf(files.files);
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{"No se actualizó.\r\n\r\nLa nueva versión no se puede instalar:\r\n"
                                                "data\\en.txt\r\npasa por un enlace a otra carpeta."});
    EXPECT_EQ(FolderOf(files.files), before);
}

// The purge deletes this updater's own backup folders whole, and only when
// the program's folder is shown whole; a link inside one is removed, never
// followed. A folder that bears a backup's name without its mark is
// someone else's.
TEST_F(Folder, PurgeDeletesOwnBackupFoldersWholeNeverFollowingALink) {
    const std::string earlier = kApp + ".2025010112", another = kApp + ".2025010113";
    files.Put(earlier + "\\" + kBackupMarkName, "Copia de seguridad de " + kApp + "\r\n");
    files.Put(another + "\\notas.txt", "the user's own");
    files.Put(earlier + "\\lib.dll", "lib 0");
    files.Put(earlier + "\\data\\es.txt", "es 0");
    files.folders.insert(earlier + "\\enlace");
    files.links[earlier + "\\enlace"] = "C:\\Otra";
    files.Put("C:\\Otra\\importante.txt", "someone's");  // where the link leads
    files.Put(kApp + ".2go\\x.txt", "not a backup");
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(FolderOf(files.files, earlier + "\\").empty());
    EXPECT_FALSE(files.folders.count(earlier + "\\enlace"));
    EXPECT_EQ(files.Content("C:\\Otra\\importante.txt"), "someone's");
    EXPECT_EQ(files.Content(kApp + ".2go\\x.txt"), "not a backup");
    EXPECT_EQ(files.Content(another + "\\notas.txt"), "the user's own");
}

TEST_F(Folder, PurgeKeepsEveryBackupWhenAnProgramFileIsNotWhole) {
    const std::string earlier = kApp + ".2025010112";
    files.Put(earlier + "\\lib.dll", "lib 0");
    for (const bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "a file missing" : "a file of another size");
        FakePlatform world;
        TestForm one(world.platform);
        world.window.events = &one;
        world.files.files = files.files;
        if (missing) world.files.files.erase(kDir + "lib.dll");
        else world.files.Put(kDir + "lib.dll", "lib 1, cut");
        world.system.commandLine = sys.commandLine;
        one.Form_Load();
        try {
            one.Form_Activate();
        } catch (const ProcessExited&) {
        }
        EXPECT_EQ(world.files.Content(earlier + "\\lib.dll"), "lib 0");
    }
}

// A later update of the program's file alone keeps the list of what is
// installed true.
TEST_F(Folder, AOneFileUpdateKeepsTheListTrue) {
    files.Put("\\\\srv\\dist\\app.exe", WholeImage("app 1.1"));
    sys.commandLine = "act.exe \\\\srv\\dist\\app.exe/" + kApp + "/-X";
    EXPECT_EQ(Run(), 0);
    std::vector<ProgramFile> listed;
    ASSERT_TRUE(ReadInstalledList(files.Content(kList), listed));
    for (const ProgramFile& file : listed) {
        if (file.path != "app.exe") continue;
        EXPECT_EQ(file.sha256, Sha256Of(WholeImage("app 1.1")));
        EXPECT_EQ(file.size, (long long)WholeImage("app 1.1").size());
    }
    EXPECT_EQ(listed.size(), kV1.size());
}

// An update of the whole folder and an updater of another program in it
// meet each other's locks: the second touches nothing and ends with 5.
TEST_F(Folder, AnUpdateOfTheFolderAndAnotherProgramsUpdaterMeet) {
    files.Put(kDir + "otro.exe", "otro 1");
    files.Put("\\\\srv\\dist\\otro.exe", "otro 2");
    files.files[kApp].refusals = 3;  // the folder's update waits a moment for its program
    long other = -1;
    std::size_t before = 0, after = 0;
    sys.onSleep = [&](std::uint32_t ms) {
        if (ms != 40 || other != -1) return;
        FakePlatform second;
        TestForm two(second.platform);
        second.window.events = &two;
        second.guard.locks = fake.guard.locks;
        std::swap(second.files.files, files.files);
        second.system.commandLine = "act.exe \\\\srv\\dist\\otro.exe/" + kDir + "otro.exe/x";
        second.system.escapeDown = [] { return true; };
        before = second.files.journal.size();
        two.Form_Load();
        try {
            two.Form_Activate();
            other = two.ExitCode();
        } catch (const ProcessExited& e) {
            other = e.code;
        }
        after = second.files.journal.size();
        std::swap(second.files.files, files.files);
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(other, 5);
    EXPECT_EQ(after, before);
    EXPECT_EQ(files.Content(kDir + "otro.exe"), "otro 1");
    EXPECT_EQ(ProgramFiles(files.files).at("app.exe"), WholeImage("app 2"));
}

// ---- a program folder this user may not write to ----

class ProtectedFolder : public Folder {
protected:
    ProtectedFolder() {
        fake.guard.createRefusals[kDir] = 5;
        sys.commandLine = "\"C:\\Prog\\actualizador.exe\" " + kShare + "\\/" + kApp + "/-X";
    }
    std::unique_ptr<OtherUpdater> copy;
};

// The elevated copy takes the folder's locks its starter hands over, does
// the whole update, and the starter restarts the program.
TEST_F(ProtectedFolder, TheElevatedCopyUpdatesTheWholeFolder) {
    const std::string earlier = kApp + ".2025010112";
    files.Put(earlier + "\\" + kBackupMarkName, "Copia de seguridad de " + kApp + "\r\n");
    fake.elevation.copy = [&](const std::string& arguments) {
        copy = std::make_unique<OtherUpdater>(fake, arguments);
        copy->elevation.elevated = true;
        copy->elevation.parentId = fake.elevation.processId;
        return copy->Run();
    };
    EXPECT_EQ(Run(), 0);
    ASSERT_TRUE(copy);
    for (const auto& box : copy->dialogs.boxes) ADD_FAILURE() << box.text;
    EXPECT_EQ(ProgramFiles(files.files), kV2);
    EXPECT_TRUE(FolderOf(files.files, earlier + "\\").empty());
    ASSERT_EQ(shell.launches.size(), 1u);
    EXPECT_EQ(shell.launches[0].file, kApp);
    EXPECT_TRUE(dialogs.boxes.empty());
}

// What the copy left is read off the whole folder: a copy that ended with
// 0 having changed nothing is no update, even when the program's own file
// is the same in both versions.
TEST_F(ProtectedFolder, ACopyThatChangedNothingIsNoUpdateWhateverItSaid) {
    Version v2 = kV2;
    v2["app.exe"] = kV1.at("app.exe");
    Publish(files.files, v2);
    fake.elevation.exitCode = 0;  // and it touched nothing
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(shell.launches.empty());
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_NE(Texts()[0].find("terminó sin acabar (código 0)"), std::string::npos) << Texts()[0];
    EXPECT_EQ(ProgramFiles(files.files), kV1);
}

// ---- a share that comes back with a folder where a file was named ----

TEST_F(Folder, ANewVersionThatTurnsOutAFolderIsRefusedOnce) {
    for (auto it = files.files.begin(); it != files.files.end();)
        it = it->first.rfind(kShare, 0) == 0 ? files.files.erase(it) : std::next(it);
    sys.commandLine = "act.exe " + kShare + "/" + kApp + "/-X";  // no "\\": a file, while nothing answers
    dialogs.onShow = [&](const FakeDialogs::Box&) { Publish(files.files, kV2); };
    dialogs.answers = {Answer::Yes};
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Texts(), (std::vector<std::string>{kRetry, "No se actualizó.\r\n\r\nLa ruta de la nueva versión nombra una "
                                                         "carpeta, no un archivo:\r\n" + kShare}));
    EXPECT_EQ(ProgramFiles(files.files), kV1);
}

// A close while the new version is copied: nothing more is done, not even
// the purge of earlier backups.
TEST_F(Folder, ACloseDuringTheCopyStopsBeforeThePurge) {
    const std::string earlier = kApp + ".2025010112";
    files.Put(earlier + "\\" + kBackupMarkName, "Copia de seguridad de " + kApp + "\r\n");
    files.Put(earlier + "\\lib.dll", "lib 0");
    shell.before = [&](FileOperationRecord&) {  // the close button, pressed while the shell's copy runs
        form.Form_QueryUnload();
        window.open = false;
    };
    EXPECT_EQ(Run(), 2);
    EXPECT_EQ(files.Content(earlier + "\\lib.dll"), "lib 0");
    EXPECT_EQ(ProgramFiles(files.files), kV1);
}

// ---- a process ended at every change, then run again ----

// One run of the whole updater over `files`; `killAt` ends it as the n-th
// change is asked. The exit code, or -1 when it was killed.
int RunOnce(std::map<std::string, FakeFile>& files, bool shareThere, std::optional<std::size_t> killAt = {},
            std::vector<std::string>* journal = nullptr, bool links = true) {
    FakePlatform fake;
    fake.files.files = files;
    fake.files.linkRefusal = links ? 0 : 5;
    if (!shareThere)
        for (auto it = fake.files.files.begin(); it != fake.files.files.end();)
            it = it->first.rfind(kShare, 0) == 0 ? fake.files.files.erase(it) : std::next(it);
    fake.system.now = {2026, 12, 16, 14, 5};
    fake.system.commandLine = "act.exe " + kShare + "\\/" + kApp + "/-X";
    const int code = RunKilledAt(fake, killAt);
    for (auto it = fake.files.files.begin(); it != fake.files.files.end();)
        it = it->first.rfind(kShare, 0) == 0 ? fake.files.files.erase(it) : std::next(it);
    for (const auto& [path, file] : files)
        if (path.rfind(kShare, 0) == 0) fake.files.files[path] = file;
    files = fake.files.files;
    if (journal) *journal = fake.files.journal;
    return code;
}

// The new versions the crash table updates kV1 to: every file changed; only
// a library changed and a file added (the program's file unchanged steps
// aside and comes back); only the program's file changed.
Version OnlyChanged(std::initializer_list<std::pair<const std::string, std::string>> changes) {
    Version version = kV1;
    for (const auto& [path, bytes] : changes) version[path] = bytes;
    return version;
}
const std::pair<const char*, Version> kNewVersions[] = {
    {"every file changed", kV2},
    {"one library changed, one file added", OnlyChanged({{"lib.dll", "lib 2"}, {"data\\en.txt", "en 2"}})},
    {"only the program's file changed", OnlyChanged({{"app.exe", WholeImage("app 2")}})},
};

// Each also with the exe run by other sessions' copies all along (it can
// be renamed, never deleted): it steps aside, and a rerun never takes the
// file aside for the program's.
TEST(FolderCrash, AnyCrashThenARerunLeavesExactlyTheOldOrTheNewFiles) {
    for (const auto& [what, next] : kNewVersions)
        for (const bool links : {true, false})
        for (const bool othersRunIt : {false, true}) {
            SCOPED_TRACE(std::string(what) + (links ? ", a volume with links" : ", a volume without links") +
                         (othersRunIt ? ", the exe run by other sessions" : ""));
            std::map<std::string, FakeFile> start;
            Install(start, kV1);
            if (othersRunIt) {
                start[kApp].refusals = -1;
                start[kApp].refusalCode = 5;
            }
            start[kDir + "config.ini"] = {"the user's settings"};
            Publish(start, next);
            std::vector<std::string> whole;
            {
                auto files = start;
                ASSERT_EQ(RunOnce(files, true, {}, &whole, links), 0);
                ASSERT_EQ(ProgramFiles(files), next);
            }
            // Once the exe is gone (deleted, or stepped aside) every new file
            // is there, staged or in its place: from then on a rerun finishes
            // the update, share or none.
            const auto gone = std::find_if(whole.begin(), whole.end(), [](const std::string& change) {
                return change == "delete " + kApp || change.rfind("rename " + kApp + " ", 0) == 0;
            });
            ASSERT_NE(gone, whole.end());
            const std::size_t exeGone = std::size_t(gone - whole.begin());
            for (std::size_t k = 0; k < whole.size(); ++k)
                for (const bool shareThere : {true, false}) {
                    const std::string when = "killed at \"" + whole[k] + "\", rerun " +
                                             (shareThere ? "with" : "without") + " the share";
                    auto files = start;
                    EXPECT_EQ(RunOnce(files, true, k, nullptr, links), -1) << when;
                    const int code = RunOnce(files, shareThere, {}, nullptr, links);
                    const Version program = ProgramFiles(files);
                    EXPECT_TRUE(program == kV1 || program == next) << when;
                    if (k >= exeGone) {
                        EXPECT_EQ(program, next) << when;
                    }
                    EXPECT_EQ(files[kDir + "config.ini"].content, "the user's settings") << when;
                    EXPECT_FALSE(files.count(kJournal)) << when;
                    if (program == next) {
                        EXPECT_EQ(code, 0) << when;
                    } else {
                        EXPECT_EQ(code, shareThere ? 0 : 1) << when;  // 0: it was installed after all
                    }
                    // A last run with the share there, the other sessions
                    // gone: the new version, and the old exe aside goes.
                    for (auto& [path, file] : files) file.refusals = 0;
                    EXPECT_EQ(RunOnce(files, true, {}, nullptr, links), 0) << when;
                    EXPECT_EQ(ProgramFiles(files), next) << when;
                    for (const auto& [path, file] : files)
                        EXPECT_EQ(path.find(".actualizador-"), std::string::npos) << when << ": " << path;
                }
        }
}

// A crash after the exe other sessions ran stepped aside: once they have let
// go, the rerun that finishes the update also removes the old exe aside.
TEST(FolderCrash, TheRerunThatFinishesTheUpdateRemovesTheOldExeOnceLetGo) {
    std::map<std::string, FakeFile> start;
    Install(start, kV1);
    start[kApp].refusals = -1;
    start[kApp].refusalCode = 5;
    Publish(start, kV2);
    std::vector<std::string> whole;
    {
        auto files = start;
        ASSERT_EQ(RunOnce(files, true, {}, &whole, true), 0);
    }
    const auto aside = std::find(whole.begin(), whole.end(), "rename " + kApp + " " + kApp + ".actualizador-vieja.tmp");
    ASSERT_NE(aside, whole.end());
    auto files = start;
    ASSERT_EQ(RunOnce(files, true, std::size_t(aside - whole.begin()) + 1, nullptr, true), -1);
    ASSERT_TRUE(files.count(kJournal));
    ASSERT_TRUE(files.count(kApp + ".actualizador-vieja.tmp"));
    for (auto& [path, file] : files) file.refusals = 0;  // the other sessions have closed the program
    EXPECT_EQ(RunOnce(files, true, {}, nullptr, true), 0);
    EXPECT_EQ(ProgramFiles(files), kV2);
    for (const auto& [path, file] : files) EXPECT_EQ(path.find(".actualizador-"), std::string::npos) << path;
}

// Undone after a crash (its new exe lost, the share gone): the folder the
// update made for a file it added goes with the file, a folder that holds
// something else of the user's stays.
TEST(FolderCrash, AnUndoneUpdateTakesAwayTheFoldersItMade) {
    Version withHelp = kV2;
    withHelp["ayuda\\es.txt"] = "ayuda 2";
    withHelp["data\\nuevo\\x.txt"] = "x 2";
    std::map<std::string, FakeFile> start;
    Install(start, kV1);
    Publish(start, withHelp);
    std::vector<std::string> whole;
    {
        auto files = start;
        ASSERT_EQ(RunOnce(files, true, {}, &whole), 0);
    }
    // Killed as the exe goes: the journal is on the disk, nothing swapped.
    const auto exeDeleted = std::find(whole.begin(), whole.end(), "delete " + kApp);
    ASSERT_NE(exeDeleted, whole.end());
    FakePlatform fake;
    fake.files.files = start;
    fake.files.linkRefusal = 0;
    fake.system.now = {2026, 12, 16, 14, 5};
    fake.system.commandLine = "act.exe " + kShare + "\\/" + kApp + "/-X";
    ASSERT_EQ(RunKilledAt(fake, std::size_t(exeDeleted - whole.begin())), -1);
    ASSERT_TRUE(fake.files.Has(kJournal));
    ASSERT_EQ(fake.guard.Kind(kDir + "ayuda"), PathKind::Folder);
    fake.files.files.erase(kApp + ".actualizador-nueva.tmp");
    for (auto it = fake.files.files.begin(); it != fake.files.files.end();)
        it = it->first.rfind(kShare, 0) == 0 ? fake.files.files.erase(it) : std::next(it);
    fake.files.journal.clear();

    EXPECT_EQ(RunKilledAt(fake, {}), 1);
    EXPECT_EQ(ProgramFiles(fake.files.files), kV1);
    EXPECT_FALSE(fake.files.Has(kJournal));
    EXPECT_EQ(fake.guard.Kind(kDir + "ayuda"), PathKind::Missing);
    EXPECT_EQ(fake.guard.Kind(kDir + "data\\nuevo"), PathKind::Missing);
    EXPECT_EQ(fake.guard.Kind(kDir + "data"), PathKind::Folder);  // es.txt of the old version is in it
}

}  // namespace

// An old library still loaded by a program that runs, stepped aside by an
// earlier update and still held: the next update steps the library aside
// beside it, and goes on.
TEST_F(Folder, AnOldLibraryStillLoadedNeverStopsTheNextUpdate) {
    const std::string aside = kDir + "lib.dll.actualizador-anterior.tmp";
    files.Put(aside, "lib 0");
    files.files[aside].refusals = -1;  // loaded: it cannot be deleted
    files.files[aside].refusalCode = 5;
    files.files[kDir + "lib.dll"].refusals = -1;  // loaded too
    files.files[kDir + "lib.dll"].refusalCode = 5;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(ProgramFiles(files.files), kV2);
    EXPECT_EQ(files.Content(aside), "lib 0");
    EXPECT_EQ(files.Content(kDir + "lib.dll.actualizador-aparte-2.tmp"), "lib 1");
    EXPECT_FALSE(files.Has(kJournal));
}

// A log-off once the program's file is gone undoes the folder's update:
// every old file back, never a one-file backup of the exe among new files.
TEST_F(Folder, ALogOffDuringTheSwapUndoesTheFolder) {
    files.Put(kApp + ".202601011", WholeImage("app 0"));  // an old one-file backup of the exe
    bool allowed = false;
    Version atLogOff;
    bool loggedOff = false;
    files.onChange = [&](const std::string& change) {
        if (loggedOff || change != "rename " + kDir + "lib.dll.actualizador-nueva.tmp " + kDir + "lib.dll") return;
        loggedOff = true;
        allowed = form.SessionEnding();
        atLogOff = ProgramFiles(files.files);
        throw ProcessExited{ExitCodeOf([&] { form.SessionEnded(true); })};
    };
    Run();
    EXPECT_TRUE(allowed);
    EXPECT_EQ(atLogOff, kV1);
    EXPECT_EQ(ProgramFiles(files.files), kV1);
    EXPECT_FALSE(files.Has(kJournal));
}
