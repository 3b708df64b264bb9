// Nothing through a link: the removal of a backup folder with links planted
// in it, the purge that uses it, and the program's folder held through a
// one-file update.
#include "form_fixture.h"
#include "update/folder_records.h"
#include "update/tree_removal.h"

namespace {
const std::string kDir = "C:\\Prog\\";
const std::string kApp = kDir + "app.exe";
const std::string kNew = "\\\\srv\\dist\\app.exe";
const std::string kEarlier = kApp + ".2025010112";  // an earlier update's backup folder
const std::string kPurgeNote =
    "(Mensaje solo informativo). No hay copias de seguridad previas para suprimir. Causa:";

// What lies outside the program's folder, where the links lead.
const std::map<std::string, std::string> kOutside = {{"C:\\Otra\\importante.txt", "someone's"},
                                                     {"C:\\Otra\\carpeta\\dentro.txt", "someone else's"}};

// One link planted in the backup folder, and the folders that hold it.
struct Planted {
    const char* what;
    std::string link;                  // its path
    bool toFolder;                     // a link to a folder (else to a file)
    std::string target;                // where it leads, outside
    std::vector<std::string> holders;  // the backup's folders that hold it, innermost first
};
const std::vector<Planted> kPlanted = {
    {"a link to a file outside", kEarlier + "\\lib.dll", false, "C:\\Otra\\importante.txt", {kEarlier}},
    {"a link to a folder outside", kEarlier + "\\enlace", true, "C:\\Otra\\carpeta", {kEarlier}},
    {"a junction in a nested folder", kEarlier + "\\data\\sub\\union", true, "C:\\Otra\\carpeta",
     {kEarlier + "\\data\\sub", kEarlier + "\\data", kEarlier}},
};

// How the system treats links: Windows deletes a link as a link; Wine opens
// what a Unix symbolic link leads to, lists one to a file as the file, and
// cannot delete a link without reaching what it leads to.
struct System {
    const char* name;
    bool linksDeletable;
};
const System kSystems[] = {{"Windows", true}, {"Wine", false}};

void PlantBackup(FakeFiles& files, const Planted& planted, const System& system) {
    files.Put(kEarlier + "\\" + kBackupMarkName, "Copia de seguridad de " + kApp + "\r\n");
    files.Put(kEarlier + "\\app.exe", "app 0");
    files.Put(kEarlier + "\\data\\es.txt", "es 0");
    for (const auto& [path, bytes] : kOutside) files.Put(path, bytes);
    files.folders.insert(kEarlier + "\\data\\sub");
    if (planted.toFolder) {
        files.folders.insert(planted.link);
        files.links[planted.link] = planted.target;
    } else {
        files.fileLinks[planted.link] = planted.target;
    }
    files.linksDeletable = system.linksDeletable;
    files.fileLinksListedPlain = !system.linksDeletable;
}

std::map<std::string, std::string> Outside(const FakeFiles& files) {
    std::map<std::string, std::string> seen;
    for (const auto& [path, file] : files.files)
        if (path.rfind("C:\\Otra\\", 0) == 0) seen[path] = file.content;
    return seen;
}

bool AnythingUnder(const FakeFiles& files, const std::string& folder) {
    for (const auto& [path, file] : files.files)
        if (path.rfind(folder + "\\", 0) == 0) return true;
    for (const std::string& f : files.folders)
        if (f == folder || f.rfind(folder + "\\", 0) == 0) return true;
    for (const auto& [link, target] : files.fileLinks)
        if (link.rfind(folder + "\\", 0) == 0) return true;
    return false;
}

TEST(TreeRemoval, ALinkGoesAsALinkOrStaysWithItsFoldersAndNothingOutsideIsTouched) {
    for (const System& system : kSystems)
        for (const Planted& planted : kPlanted) {
            SCOPED_TRACE(std::string(system.name) + ": " + planted.what);
            FakeFiles files;
            PlantBackup(files, planted, system);
            const TreeRemoval removal = RemoveFolderTree(files, kEarlier);
            EXPECT_EQ(Outside(files), kOutside);
            if (system.linksDeletable) {
                EXPECT_EQ(removal.code, 0u);
                EXPECT_TRUE(removal.left.empty());
                EXPECT_FALSE(AnythingUnder(files, kEarlier));
                continue;
            }
            // The link stays, with every folder that holds it; the rest goes.
            EXPECT_EQ(removal.code, planted.toFolder ? Files::kNotALink : Files::kLinkRefused);
            EXPECT_EQ(removal.left, std::vector<std::string>{planted.link});
            EXPECT_TRUE(planted.toFolder ? files.links.count(planted.link) != 0
                                         : files.fileLinks.count(planted.link) != 0);
            for (const std::string& holder : planted.holders) EXPECT_TRUE(files.HasFolder(holder)) << holder;
            EXPECT_FALSE(files.Has(kEarlier + "\\app.exe"));
            EXPECT_FALSE(files.Has(kEarlier + "\\data\\es.txt"));
            EXPECT_FALSE(files.Has(kEarlier + "\\" + kBackupMarkName));
        }
}

// A folder swapped for a link since it was listed is not gone into: the
// removal stops there, and what the link leads to stays.
TEST(TreeRemoval, AFolderSwappedForALinkWhileListedIsNotGoneInto) {
    FakeFiles files;
    PlantBackup(files, kPlanted[0], kSystems[0]);
    // Listed before anything in it goes; "data" is gone into after the files.
    files.onChange = [&](const std::string& entry) {
        if (entry == "delete " + kEarlier + "\\app.exe") files.SwapForLink(kEarlier + "\\data", "C:\\Otra\\carpeta");
    };
    const TreeRemoval removal = RemoveFolderTree(files, kEarlier);
    EXPECT_EQ(Outside(files), kOutside);
    EXPECT_EQ(removal.code, Files::kLinkRefused);
    EXPECT_EQ(removal.left, std::vector<std::string>{kEarlier + "\\data"});
}

class Links : public FormTest {
protected:
    Links() {
        files.Put(kApp, "v1");
        files.Put(kNew, "v2");
        sys.now = {2026, 12, 16, 14, 5};
        sys.commandLine = "act.exe " + kNew + "/" + kApp + "/-x";
    }
    std::vector<std::string> PurgeNotes() const {
        std::vector<std::string> notes;
        for (const auto& box : dialogs.boxes)
            if (box.text.rfind(kPurgeNote, 0) == 0) notes.push_back(box.text);
        return notes;
    }
};

// The purge of an update deletes the earlier backup folder; a link planted
// in it never takes anything outside with it. Where the link cannot be
// deleted as a link, it and its folders stay, and the purge says so.
TEST_F(Links, ThePurgeLeavesEverythingOutsideUntouched) {
    for (const System& system : kSystems)
        for (const Planted& planted : kPlanted) {
            SCOPED_TRACE(std::string(system.name) + ": " + planted.what);
            FakePlatform fresh;
            fresh.files.Put(kApp, "v1");
            fresh.files.Put(kNew, "v2");
            fresh.system.now = sys.now;
            fresh.system.commandLine = sys.commandLine;
            PlantBackup(fresh.files, planted, system);
            TestForm updater(fresh.platform);
            fresh.window.events = &updater;
            updater.Form_Load();
            try {
                updater.Form_Activate();
            } catch (const ProcessExited&) {
            }
            EXPECT_EQ(Outside(fresh.files), kOutside);
            EXPECT_EQ(fresh.files.Content(kApp), "v2");
            bool noted = false;
            for (const auto& box : fresh.dialogs.boxes) noted = noted || box.text.rfind(kPurgeNote, 0) == 0;
            EXPECT_EQ(noted, !system.linksDeletable);
            EXPECT_EQ(AnythingUnder(fresh.files, kEarlier), !system.linksDeletable);
        }
}

// The program's folder is held from the checks to the end of a one-file
// update, and let go of then.
TEST_F(Links, TheProgramsFolderIsHeldThroughTheUpdateAndLetGoAtItsEnd) {
    std::set<std::string> heldAtDelete;
    files.onChange = [&](const std::string& entry) {
        if (entry == "delete " + kApp) heldAtDelete.insert("seen");
        if (entry == "delete " + kApp && files.IsHeldFolderInPlace(kDir)) heldAtDelete.insert(kDir);
    };
    files.linkRefusal = 0;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(files.Content(kApp), "v2");
    EXPECT_EQ(heldAtDelete, (std::set<std::string>{"seen", kDir}));
    EXPECT_TRUE(files.heldFolders.empty());
}

// Another program that no hold stops swaps the program's folder for a link
// while the new version is copied beside the program: the update stops
// before the purge, and nothing of the program nor of where the link leads
// is touched; only the ending looks for its staged copy.
TEST_F(Links, AProgramsFolderSwappedBehindItsHoldStopsTheUpdateBeforeTheProgramIsTouched) {
    files.Put("C:\\Otra\\app.exe", "someone's");
    files.Put(kApp + ".2025010112", "old backup");
    shell.before = [&](FileOperationRecord&) {
        if (!files.heldFolders.count("C:\\Prog")) return;
        files.SwapForLink("C:\\Prog", "C:\\Otra");
    };
    Run();
    EXPECT_EQ(files.Content("C:\\Prog-aparte\\app.exe"), "v1");
    EXPECT_EQ(files.Content("C:\\Prog-aparte\\app.exe.2025010112"), "old backup");
    EXPECT_EQ(files.Content("C:\\Otra\\app.exe"), "someone's");
    // Nothing is deleted but this updater's own staged copy.
    for (const std::string& entry : files.journal)
        if (entry.rfind("delete ", 0) == 0) {
            EXPECT_EQ(entry, "delete " + kApp + ".actualizador-nueva.tmp");
        }
    EXPECT_TRUE(files.heldFolders.empty());
}
}  // namespace
