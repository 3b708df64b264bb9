// A program that is a folder, updated by the real exe under Wine from a
// published folder and its SHA256SUMS. Each row lays out a program folder
// of its own (an older exe and the user's settings), has the updater
// install version 1 from a published folder, then plays the update to
// version 2 as a user, a crash or a full disk would have it, and judges the
// whole folder: every file and folder below it, each file by its SHA-256,
// listed before and after each run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cctype>
#include <memory>
#include <optional>
#include <set>

#include "e2e/driver.h"
#include "e2e/trusting_test_ca.h"
#include "e2e/exfat_disk.h"
#include "e2e/tree.h"

namespace e2e {
namespace {

const std::string kNotice =
    "(Mensaje solo informativo). No hay copias de seguridad previas para suprimir. Causa:53.No "
    "se ha encontrado el archivo";
const std::string kRetry = "No se actualizó.\r\n\r\n¿Desea reintentarlo?";
const std::string kCannot = "No se actualizó.\r\n\r\nLa nueva versión no se puede instalar:\r\n";
constexpr char kList[] = "actualizador-instalado.sha256";
constexpr char kJournal[] = "actualizador-en-curso.txt";
constexpr char kMark[] = "actualizador-respaldo.txt";
constexpr char kSettings[] = "[usuario]\r\nidioma=es\r\n";  // config.ini: the user's, never listed

using Files = std::map<std::string, std::string>;  // path in the folder ("\" between parts) -> bytes

struct Version {
    std::string name;
    Files files;
    std::map<std::string, std::string> sums;  // each file's SHA-256
};

Version Summed(const std::string& name, Files files) {
    Version version{name, std::move(files), {}};
    for (const auto& [path, bytes] : version.files) version.sums[path] = Sha256Of(bytes);
    return version;
}

// v0: an older exe alone, installed before this updater kept the folder;
// v1: app.exe, a.dll, viejo.dll;
// v2: app.exe, a.dll changed, nuevo.dll (viejo.dll renamed), data\es.txt, data\en.txt.
// The exes are the fixture programs, which write their version to
// FIXTURE_LOG when started; a.dll is a program image too, of `dllBytes`.
struct Versions {
    Version v0, v1, v2;
};

Versions MakeVersions(std::size_t dllBytes) {
    const std::wstring one = Env(L"APP_V1"), two = Env(L"APP_V2");
    const std::string old = "biblioteca que la versión 2 llama nuevo.dll\r\n";
    return {Summed("v0", {{"app.exe", Program(one, 600 << 10, 1)}}),
            Summed("v1", {{"app.exe", Read(one)}, {"a.dll", Program(one, dllBytes, 2)}, {"viejo.dll", old}}),
            Summed("v2", {{"app.exe", Read(two)},
                          {"a.dll", Program(two, dllBytes, 3)},
                          {"nuevo.dll", old},
                          {"data\\es.txt", "hola\r\n"},
                          {"data\\en.txt", "hello\r\n"}})};
}

const Versions& Small() {
    static const Versions v = MakeVersions(512 << 10);
    return v;
}

// With an a.dll large enough that its copy can be caught under way.
const Versions& Large() {
    static const Versions v = MakeVersions(96u << 20);
    return v;
}

// ---- a folder on the disk, as names ----

// A file as the views show it: whose bytes it holds, by SHA-256.
class Names {
public:
    explicit Names(const std::vector<const Version*>& versions) {
        for (const Version* version : versions) {
            std::set<std::string> list;
            for (const auto& [path, bytes] : version->files) {
                const std::string& sum = version->sums.at(path);
                std::string& name = names_[sum];
                name += (name.empty() ? "" : " = ") + version->name + " " + path;
                list.insert(path + " " + sum + " " + std::to_string(bytes.size()));
            }
            lists_.emplace_back(version->name, list);
        }
        names_[Sha256Of(kSettings)] = "the user's settings";
    }
    std::string OfBytes(const std::string& sum) const {
        const auto it = names_.find(sum);
        return it == names_.end() ? "" : it->second;
    }
    // A file of the folder: its bytes' name, the list of what is installed
    // by the version it names, or the mark of a backup.
    std::string Of(const std::wstring& path, const TreeEntry& entry) const {
        const std::string name = Narrow(path.substr(path.rfind(L'\\') + 1));
        if (name == kList || name == std::string(kList) + ".actualizador-nueva.tmp") {
            const std::set<std::string> listed = ListedIn(Read(path));
            for (const auto& [version, list] : lists_)
                if (listed == list) return "list of " + version;
        }
        if (name == kMark && entry.size > 0) return "<mark>";
        if (name == kJournal) {
            // Its first line names the update, its last one ends it.
            const std::string text = Read(path);
            const auto endsWith = [&](const std::string& end) {
                return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
            };
            const bool whole = text.rfind("actualizador: actualización en curso", 0) == 0 &&
                               (endsWith("\nfin\n") || endsWith("\nfin\r\n"));
            if (whole) return "<journal>";
        }
        const std::string known = OfBytes(entry.sha256);
        return known.empty() ? "<" + std::to_string(entry.size) + " other bytes " + entry.sha256.substr(0, 16) + ">"
                             : known;
    }

    // The same for a listing of a folder's tree.
    Namer In(const std::wstring& folder) const {
        return [this, folder](const std::string& path, const TreeEntry& entry) { return Of(folder + Widen(path), entry); };
    }

private:
    // The list as README describes it: "SUM  path" (parts joined by "/"),
    // then "# size" and maybe the file's last write and identity, for each file.
    static std::set<std::string> ListedIn(const std::string& text) {
        std::set<std::string> listed;
        std::size_t at = 0;
        const auto line = [&] {
            const std::size_t end = text.find('\n', at);
            std::string l = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? text.size() : end + 1;
            return l;
        };
        while (at < text.size()) {
            const std::string sum = line(), size = line();
            if (sum.size() < 67 || sum.compare(64, 2, "  ") != 0 || size.rfind("# ", 0) != 0) return {"<not a list>"};
            std::string path = sum.substr(66);
            std::replace(path.begin(), path.end(), '/', '\\');
            listed.insert(path + " " + sum.substr(0, 64) + " " + size.substr(2, size.find(' ', 2) - 2));
        }
        return listed;
    }
    std::map<std::string, std::string> names_;
    std::vector<std::pair<std::string, std::set<std::string>>> lists_;
};

using View = std::map<std::string, std::string>;  // path -> what it holds ("<folder>" for a folder)

// The program's folder: what stands outside the backups, the updater's
// temporary files aside, and each backup folder of the exe.
struct Seen {
    View program, temporaries;
    std::vector<View> backups;  // sorted
    std::string listing;        // every entry, for a report
};

bool IsBackupName(const std::string& top) {  // app.exe.YYYYMMDDhm, maybe with "-2", "-3", ...
    return top.size() > 8 && top.compare(0, 8, "app.exe.") == 0 && top[8] >= '0' && top[8] <= '9';
}

bool IsTemporary(const std::string& path) {
    return path.find(".actualizador-") != std::string::npos && path.size() > 4 &&
           path.compare(path.size() - 4, 4, ".tmp") == 0;
}

Seen Look(const std::wstring& folder, const Names& names) {
    Seen seen;
    const Tree tree = TreeOf(folder);
    seen.listing = Listed(tree, names.In(folder));
    std::map<std::string, View> backups;
    for (const auto& [path, entry] : tree) {
        const std::size_t slash = path.find('\\');
        const std::string top = path.substr(0, slash);
        const std::string shown = entry.folder ? "<folder>" : names.Of(folder + Widen(path), entry);
        if (IsBackupName(top)) {
            if (slash != std::string::npos && slash + 1 < path.size()) backups[top][path.substr(slash + 1)] = shown;
            else backups[top];  // the folder itself (or a file named like one)
        } else if (IsTemporary(path)) {
            seen.temporaries[path] = shown;
        } else {
            seen.program[path] = shown;
        }
    }
    // A folder that holds nothing but temporary files is theirs.
    for (auto it = seen.program.begin(); it != seen.program.end();) {
        const bool emptied = it->second == "<folder>" &&
                             std::none_of(seen.program.begin(), seen.program.end(), [&](const auto& other) {
                                 return other.first != it->first && other.first.rfind(it->first, 0) == 0;
                             }) &&
                             std::any_of(seen.temporaries.begin(), seen.temporaries.end(), [&](const auto& t) {
                                 return t.first.rfind(it->first, 0) == 0;
                             });
        it = emptied ? seen.program.erase(it) : std::next(it);
    }
    for (auto& [name, view] : backups) seen.backups.push_back(std::move(view));
    std::sort(seen.backups.begin(), seen.backups.end());
    return seen;
}

std::string Shown(const View& view) {
    std::string out;
    for (const auto& [path, what] : view) out += "  " + path + ": " + what + "\n";
    return out;
}

// ---- a program folder, its versions and its share ----

struct Scene {
    std::wstring dir, program, share, installed, log;
    const Versions* v = nullptr;
    std::wstring Published(const Version& version) const { return share + Widen(version.name) + L"\\"; }
    std::wstring Arguments(const Version& version) const { return Published(version) + L"/" + installed + L"/X"; }
    std::wstring Path(const std::string& inFolder) const { return program + Widen(inFolder); }
    Names Namer() const { return Names({&v->v0, &v->v1, &v->v2}); }
    Seen Look() const { return e2e::Look(program, Namer()); }
};

// The program folder is a fresh one, or a folder given (on another volume).
Scene Lay(const std::wstring& name, const Versions& v, const std::wstring& programFolder = L"") {
    Scene s;
    s.v = &v;
    s.dir = Scratch(name);
    s.program = programFolder.empty() ? s.dir + L"Programa\\" : programFolder;
    s.share = s.dir + L"share\\";
    CreateDirectoryW(s.program.c_str(), nullptr);
    CreateDirectoryW(s.share.c_str(), nullptr);
    s.installed = s.program + L"app.exe";
    s.log = s.dir + L"reiniciado.log";
    const auto older = v.v0.files.find("app.exe");
    if (older != v.v0.files.end()) Put(s.installed, older->second);
    Put(s.Path("config.ini"), kSettings);
    SetEnvironmentVariableW(L"FIXTURE_LOG", s.log.c_str());
    return s;
}

void MakeFoldersFor(const std::wstring& root, const std::string& path) {
    for (std::size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1))
        CreateDirectoryW((root + Widen(path.substr(0, at))).c_str(), nullptr);
}

std::string ListLine(const std::string& sum, std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return sum + "  " + path + "\n";
}

// A version published as its author does: its files, then its list, last.
void Publish(const Scene& s, const Version& version) {
    const std::wstring folder = s.Published(version);
    CreateDirectoryW(folder.c_str(), nullptr);
    std::string list;
    for (const auto& [path, bytes] : version.files) {
        MakeFoldersFor(folder, path);
        Put(folder + Widen(path), bytes);
        list += ListLine(version.sums.at(path), path);
    }
    Put(folder + L"SHA256SUMS", list);
}

// What the program's folder holds outside its backups with a version in
// place: the version's files, the user's settings, and the list of what is
// installed when this updater installed it.
View InPlace(const Scene& s, const Version& version, bool listed = true) {
    const Names names = s.Namer();
    View view{{"config.ini", "the user's settings"}};
    for (const auto& [path, sum] : version.sums) {
        for (std::size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1))
            view[path.substr(0, at + 1)] = "<folder>";
        view[path] = names.OfBytes(sum);
    }
    if (listed) view[kList] = "list of " + version.name;
    return view;
}

// A backup folder of an update from this version: every file of it (each
// one replaced or removed), and the mark. (The list of what is installed
// is replaced in one step, never backed up.)
View BackupOf(const Scene& s, const Version& version) {
    View view = InPlace(s, version, false);
    view.erase("config.ini");
    view[kMark] = "<mark>";
    return view;
}

// Checks the folder: what is in place, the backups, and no temporary file
// left (unless the row allows some); prints it either way.
void ExpectFolder(const Scene& s, const std::string& when, const View& program, std::vector<View> backups,
                  const View& temporaries = {}) {
    const Seen seen = s.Look();
    std::printf("-- %s:\n%s", when.c_str(), seen.listing.c_str());
    SCOPED_TRACE(when + ", the program's folder:\n" + seen.listing);
    EXPECT_EQ(seen.program, program) << "in place:\n" << Shown(seen.program) << "expected:\n" << Shown(program);
    std::sort(backups.begin(), backups.end());
    EXPECT_EQ(seen.backups, backups);
    EXPECT_EQ(seen.temporaries, temporaries) << Shown(seen.temporaries);
}

// ---- the updater, played as a user ----

struct Played {
    std::vector<std::string> boxes;
    long code = -1;
};

constexpr std::size_t kEndsByItself = std::size_t(-1);

// Every box read and answered (the retry question with No, any other with
// OK). An updater that ends by itself is waited for, `patienceMs` at most
// (the copies on a volume through FUSE are slow); one whose window
// stays once `closeAfter` boxes were answered is closed by the user a
// second after the last one. One still running when the patience is out
// is closed too, and that is recorded among its boxes, so that a row that
// expected it to end by itself says so; its boxes are answered to its end.
Played Play(Updater& u, std::size_t closeAfter = kEndsByItself, DWORD patienceMs = 120000) {
    Played p;
    const DWORD start = GetTickCount();
    DWORD last = start;
    bool closed = false;
    while (u.Running() && GetTickCount() - start < patienceMs + 30000) {
        if (auto box = WaitBox(u.pid(), 200)) {
            p.boxes.push_back(Narrow(box->text));
            Press(*box, p.boxes.back() == kRetry ? IDNO : IDOK);
            last = GetTickCount();
            continue;
        }
        const bool userCloses = p.boxes.size() >= closeAfter && GetTickCount() - last >= 1000;
        const bool outOfPatience = GetTickCount() - start >= patienceMs;
        if (!closed && (userCloses || outOfPatience)) {
            if (!userCloses) p.boxes.push_back("<still running after " + std::to_string(patienceMs / 1000) + " s: closed>");
            if (const HWND w = u.Window(1000)) PostMessageW(w, WM_CLOSE, 0, 0);
            closed = true;
        }
    }
    p.code = u.ExitCode(10000);
    return p;
}

Played Play(const std::wstring& arguments, std::size_t closeAfter = kEndsByItself) {
    Updater u(arguments);
    return Play(u, closeAfter);
}

// Version 1 installed by the updater over the older exe: the row's start.
void InstallV1(const Scene& s) {
    ExpectFolder(s, "before", {{"app.exe", "v0 app.exe"}, {"config.ini", "the user's settings"}}, {});
    Publish(s, s.v->v1);
    const Played p = Play(s.Arguments(s.v->v1));
    ASSERT_EQ(p.code, 0);
    ASSERT_EQ(p.boxes, std::vector<std::string>{kNotice});  // no backup to purge yet
    ExpectFolder(s, "version 1 installed", InPlace(s, s.v->v1), {BackupOf(s, s.v->v0)});
    ASSERT_FALSE(::testing::Test::HasFailure());
    Publish(s, s.v->v2);
}

// A file as a program's image holds it: a running exe, a library a
// running program has loaded. It can be opened for its delete, and
// renamed, but not deleted.
class ImageHeld {
public:
    explicit ImageHeld(const std::wstring& path)
        : module_(LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES)) {}
    bool held() const { return module_.valid(); }
    void Release() { module_.Reset(); }

private:
    OwnedModule module_;
};

// Every name beside the program that its running exe may step aside to
// ("app.exe.actualizador-vieja.tmp", "-vieja-2" ... "-vieja-9"), taken by a
// file held without delete sharing: the exe cannot step aside, and the
// update waits for it to be let go, with its journal written.
class NoNameToStepAside {
public:
    explicit NoNameToStepAside(const std::wstring& exe) {
        for (int n = 1; n <= 9; ++n) {
            const std::wstring name =
                exe + L".actualizador-vieja" + (n == 1 ? L"" : L"-" + std::to_wstring(n)) + L".tmp";
            Put(name, "otro");
            held_.push_back(std::make_unique<FileHeld>(name));
        }
    }
    bool held() const {
        return std::all_of(held_.begin(), held_.end(), [](const auto& h) { return h->held(); });
    }

private:
    std::vector<std::unique_ptr<FileHeld>> held_;
};

// A row's name as a test's: "a library held" -> "a_library_held".
template <class Info>
std::string RowName(const Info& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum((unsigned char)c)) c = '_';
    return name;
}

// ---- the rows ----

TEST(FolderUpdate, AVersionOfThreeFilesThenOneOfFiveLeavingTheUsersFileAlone) {
    const Scene s = Lay(L"tres y cinco", Small());
    ASSERT_NO_FATAL_FAILURE(InstallV1(s));
    EXPECT_EQ(ReadWhenLines(s.log, 1), "v1|X\n");
    const Played p = Play(s.Arguments(s.v->v2));
    EXPECT_EQ(p.code, 0);
    EXPECT_EQ(p.boxes, std::vector<std::string>{});  // the earlier backup is purged quietly
    ExpectFolder(s, "version 2 installed", InPlace(s, s.v->v2), {BackupOf(s, s.v->v1)});
    EXPECT_EQ(ReadWhenLines(s.log, 2), "v1|X\nv2|X\n");  // restarted, version 2
}

// Two updaters of the program started together: one updates, the other
// meets its locks, touches nothing, waits for it and starts the program.
TEST(FolderUpdate, TwoUpdatersStartedTogetherOneUpdatesTheOtherEndsWith5) {
    const Scene s = Lay(L"dos a la vez", Small());
    ASSERT_NO_FATAL_FAILURE(InstallV1(s));
    Updater one(s.Arguments(s.v->v2)), two(s.Arguments(s.v->v2));
    std::vector<std::string> boxes;
    const DWORD start = GetTickCount();
    while ((one.Running() || two.Running()) && GetTickCount() - start < 60000)
        for (Updater* u : {&one, &two})
            if (auto box = WaitBox(u->pid(), 100)) {
                boxes.push_back(Narrow(box->text));
                Press(*box, IDOK);
            }
    std::vector<long> codes{one.ExitCode(5000), two.ExitCode(5000)};
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<long>{0, 5}));
    EXPECT_EQ(boxes, std::vector<std::string>{});
    ExpectFolder(s, "after both", InPlace(s, s.v->v2), {BackupOf(s, s.v->v1)});
    // Restarted by the one that updated, then started by the other.
    EXPECT_EQ(ReadWhenLines(s.log, 3), "v1|X\nv2|X\nv2|X\n");
}

// ---- a library in use ----

struct HeldRow {
    const char* name;
    std::function<Played(const Scene&)> play;
    long code;
    std::vector<std::string> boxes;
    bool updated;
    std::function<View(const Scene&)> temporaries;  // left beside the files, or none
};
void PrintTo(const HeldRow& row, std::ostream* os) { *os << row.name; }

// Until the updater shows step 1 failing: it waits for a file in use.
bool UntilWaiting(Updater& u) {
    const HWND w = u.Window();
    return w && WaitUntil(20000, [&] { return ShowsFailed(w, Tick1); });
}

// A file of the program held open without delete sharing (as a program
// still exiting holds it) until the updater shows that it waits, half a
// second more, then let go: the update goes on by itself.
Played HeldAWhile(const Scene& s, const std::wstring& path) {
    FileHeld held(path);
    Updater u(s.Arguments(s.v->v2));
    EXPECT_TRUE(UntilWaiting(u));
    Sleep(500);
    EXPECT_TRUE(u.Running());
    EXPECT_EQ(Read(s.Path("a.dll")), s.v->v1.files.at("a.dll"));  // nothing replaced meanwhile
    held.Release();
    return Play(u, kEndsByItself, 30000);  // a few seconds' work is left
}

const HeldRow kHeldRows[] = {
    {"a library held a while, then let go", [](const Scene& s) { return HeldAWhile(s, s.Path("a.dll")); }, 0, {},
     true, nullptr},
    {"the exe held a while by a program still exiting, then let go",
     [](const Scene& s) { return HeldAWhile(s, s.installed); }, 0, {}, true, nullptr},
    {"a library held for good, and Escape held",
     [](const Scene& s) {
         Played p;
         FileHeld held(s.Path("a.dll"));
         Updater u(s.Arguments(s.v->v2));
         EXPECT_TRUE(UntilWaiting(u));
         std::optional<Box> box;
         {
             EscapeHeld escape(u.pid());  // let go when the message shows
             box = WaitBox(u.pid());
         }
         if (box) {
             p.boxes.push_back(Narrow(box->text));
             if (IsWindow(box->hwnd)) Press(*box, IDOK);  // a last key-down may have closed it
         }
         EXPECT_EQ(FileSize(s.Path(kJournal)), -1);
         const Played rest = Play(u, 0);
         p.boxes.insert(p.boxes.end(), rest.boxes.begin(), rest.boxes.end());
         p.code = rest.code;
         return p;
     },
     1, {"No se actualizó"}, false, nullptr},
    // Loaded by a running program, a library can be renamed but not
    // deleted: it steps aside, its backup holding its bytes.
    {"a library loaded by a running program",
     [](const Scene& s) {
         ImageHeld loaded(s.Path("a.dll"));
         EXPECT_TRUE(loaded.held());
         return Play(s.Arguments(s.v->v2));
     },
     0, {}, true,
     [](const Scene& s) { return View{{"a.dll.actualizador-anterior.tmp", s.Namer().OfBytes(s.v->v1.sums.at("a.dll"))}}; }},
};

class FolderHeld : public ::testing::TestWithParam<HeldRow> {};

TEST_P(FolderHeld, WaitedForBeforeAnythingIsReplaced) {
    const HeldRow& row = GetParam();
    const Scene s = Lay(Widen(row.name), Small());
    ASSERT_NO_FATAL_FAILURE(InstallV1(s));
    const Played p = row.play(s);
    EXPECT_EQ(p.code, row.code);
    EXPECT_EQ(p.boxes, row.boxes);
    // Whatever the end, the purge took the earlier backup and this run made one.
    ExpectFolder(s, "after", InPlace(s, row.updated ? s.v->v2 : s.v->v1), {BackupOf(s, s.v->v1)},
                 row.temporaries ? row.temporaries(s) : View{});
    EXPECT_EQ(FileSize(s.Path(kJournal)), -1);
    EXPECT_EQ(ReadWhenLines(s.log, row.updated ? 2 : 1), row.updated ? "v1|X\nv2|X\n" : "v1|X\n");
}

INSTANTIATE_TEST_SUITE_P(Folder, FolderHeld, ::testing::ValuesIn(kHeldRows), RowName<::testing::TestParamInfo<HeldRow>>);

// ---- a share published by halves, a list that names what it may not ----

struct Fault {
    const char* name;
    std::function<void(const std::wstring& published, const Scene&)> make;  // spoils the published v2
    std::function<std::string(const std::wstring& list)> says;               // after kCannot
};

// A line that names `path` added at the list's end (line 6).
void Appended(const std::wstring& published, const std::string& path) {
    Put(published + L"SHA256SUMS", Read(published + L"SHA256SUMS") + Sha256Of("x") + "  " + path + "\n");
}

const Fault kFaults[] = {
    {"no list yet", [](const std::wstring& p, const Scene&) { DeleteFileW((p + L"SHA256SUMS").c_str()); },
     [](const std::wstring& list) { return Narrow(list) + "\r\nfalta: no está completa."; }},
    {"a listed file not there yet", [](const std::wstring& p, const Scene&) { DeleteFileW((p + L"data\\en.txt").c_str()); },
     [](const std::wstring&) { return std::string("data\\en.txt\r\nfalta en la nueva versión."); }},
    {"a listed file still being copied",
     [](const std::wstring& p, const Scene& s) {
         const std::string& whole = s.v->v2.files.at("a.dll");
         Put(p + L"a.dll", whole.substr(0, whole.size() / 2));
     },
     [](const std::wstring&) { return std::string("a.dll\r\nno es el archivo que nombra su lista (SHA256SUMS)."); }},
    {"a path out of the folder", [](const std::wstring& p, const Scene&) { Appended(p, "..\\x.dll"); },
     [](const std::wstring& list) { return Narrow(list) + ", línea 6: ..\\x.dll\r\ntiene una parte \".\" o \"..\"."; }},
    {"an absolute path", [](const std::wstring& p, const Scene&) { Appended(p, "C:\\x.dll"); },
     [](const std::wstring& list) { return Narrow(list) + ", línea 6: C:\\x.dll\r\nes una ruta absoluta."; }},
    {"a stream", [](const std::wstring& p, const Scene&) { Appended(p, "a.dll:s"); },
     [](const std::wstring& list) { return Narrow(list) + ", línea 6: a.dll:s\r\ntiene \":\" (una unidad o un flujo)."; }},
    {"a list that names only itself",
     [](const std::wstring& p, const Scene&) { Put(p + L"SHA256SUMS", Sha256Of("x") + "  SHA256SUMS\n"); },
     [](const std::wstring&) { return std::string("app.exe\r\nno está en su lista."); }},
    {"a list that names itself and not the exe",
     [](const std::wstring& p, const Scene& s) {
         Put(p + L"SHA256SUMS", ListLine(s.v->v2.sums.at("a.dll"), "a.dll") + Sha256Of("x") + "  SHA256SUMS\n");
     },
     [](const std::wstring&) { return std::string("app.exe\r\nno está en su lista."); }},
};

// Refused before anything is touched: one box, exit 1, the program's
// folder the same to the byte.
TEST(FolderRefused, AVersionNotWholeOrAListNamingWhatItMayNot) {
    const Scene s = Lay(L"rechazos", Small());
    ASSERT_NO_FATAL_FAILURE(InstallV1(s));
    const Names names = s.Namer();
    const Namer name = names.In(s.program);
    int n = 0;
    for (const Fault& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        Version published = s.v->v2;
        published.name = "v2-" + std::to_string(++n);
        Publish(s, published);
        const std::wstring folder = s.Published(published);
        fault.make(folder, s);
        const Tree before = TreeOf(s.program);
        std::printf("[ %s ] before:\n%s", fault.name, Listed(before, name).c_str());
        const Played p = Play(folder + L"/" + s.installed + L"/X", 1);
        const Tree after = TreeOf(s.program);
        std::printf("[ %s ] after:\n%s", fault.name, Listed(after, name).c_str());
        EXPECT_EQ(p.code, 1);
        const std::wstring list = folder.substr(0, folder.size() - 1) + L"\\SHA256SUMS";
        EXPECT_EQ(p.boxes, std::vector<std::string>{kCannot + fault.says(list)});
        EXPECT_TRUE(after == before) << "before:\n" << Listed(before, name) << "after:\n" << Listed(after, name);
    }
    EXPECT_EQ(Read(s.log), "v1|X\n");
}

// ---- a kill at each step, then the same update run again ----

struct Rerun {
    bool shareThere;
    bool endsNew;  // else exactly the old version, the retry question answered No
};

struct KillRow {
    const char* name;
    bool large;  // a.dll large enough that its copy is caught under way
    bool copies;  // the program on a volume without links (exFAT): the backup is made of copies
    // Starts the updater, kills it at its instant, and lets go of what it
    // held; false when the instant was never seen.
    std::function<bool(const Scene&)> kill;
    std::vector<Rerun> reruns;
    std::vector<const char*> backups;  // of which versions the folder ends with backups
};
void PrintTo(const KillRow& row, std::ostream* os) { *os << row.name; }

// Kills the updater as soon as `instant` holds (polled without pause);
// false when it ended, or two minutes passed, first.
bool KillWhen(Updater& u, const std::function<bool()>& instant) {
    const DWORD start = GetTickCount();
    while (u.Running() && GetTickCount() - start < 120000)
        if (instant()) {
            Kill(u.pid());
            return true;
        }
    return false;
}

// A copy being written: there, and not whole.
std::function<bool()> Growing(const std::wstring& path, std::size_t whole) {
    return [path, whole] {
        const long long size = FileSize(path);
        return size > 0 && size < (long long)whole;
    };
}

// The update's renames, caught: the running exe it waits for (with no name
// to step aside to) lets go, and the updater is held still the moment
// `instant` holds, shown, and killed. False when the instant had passed
// once it was held still.
bool KilledInTheSwap(const Scene& s, const std::function<bool()>& instant) {
    const NoNameToStepAside taken(s.installed);
    ImageHeld running(s.installed);
    Updater u(s.Arguments(s.v->v2));
    if (!running.held() || !WaitUntil(60000, [&] { return FileSize(s.Path(kJournal)) > 0; })) return false;
    Threads threads(u.pid());
    running.Release();
    const DWORD start = GetTickCount();
    while (!instant() && u.Running() && GetTickCount() - start < 10000) {
    }
    threads.Suspend();
    if (!instant()) return false;
    std::printf("-- held still:\n%s", s.Look().listing.c_str());
    EXPECT_GT(FileSize(s.Path(kJournal)), 0) << "no journal while the exe is missing";
    Kill(u.pid());
    return true;
}

const KillRow kKillRows[] = {
    {"while the new files are copied beside their places", true, false,
     [](const Scene& s) {
         Updater u(s.Arguments(s.v->v2));
         return KillWhen(u, Growing(s.Path("a.dll.actualizador-nueva.tmp"), s.v->v2.files.at("a.dll").size()));
     },
     {{true, true}}, {"v0", "v1"}},
    {"with its backup made, waiting for a library in use", false, false,
     [](const Scene& s) {
         FileHeld held(s.Path("a.dll"));
         Updater u(s.Arguments(s.v->v2));
         const HWND w = u.Window();
         const bool killed = w && KillWhen(u, [&] { return ShowsFailed(w, Tick1); });
         EXPECT_EQ(s.Look().backups, std::vector<View>{BackupOf(s, s.v->v1)});
         return killed;
     },
     {{false, false}, {true, true}}, {"v1", "v1"}},
    {"with its journal written, waiting for the running exe", false, false,
     [](const Scene& s) {
         const NoNameToStepAside taken(s.installed);
         ImageHeld running(s.installed);
         Updater u(s.Arguments(s.v->v2));
         return running.held() && KillWhen(u, [&] { return FileSize(s.Path(kJournal)) > 0; });
     },
     {{false, true}}, {"v1"}},
    // The exe goes first and comes back last: caught with its name gone,
    // before and after a library took its place.
    {"with the exe deleted, before the new files take their places", false, false,
     [](const Scene& s) { return KilledInTheSwap(s, [&] { return FileSize(s.installed) < 0; }); },
     {{false, true}}, {"v1"}},
    {"with the exe deleted and a library in its place", false, false,
     [](const Scene& s) {
         return KilledInTheSwap(s, [&] {
             return FileSize(s.installed) < 0 && FileSize(s.Path("a.dll.actualizador-nueva.tmp")) < 0;
         });
     },
     {{false, true}}, {"v1"}},
    // Without every new file the update cannot be finished: it is undone.
    {"with a library in its place, and the new exe lost before the reruns", false, false,
     [](const Scene& s) {
         const bool killed = KilledInTheSwap(s, [&] {
             return FileSize(s.installed) < 0 && FileSize(s.Path("a.dll.actualizador-nueva.tmp")) < 0;
         });
         return killed && DeleteFileW(s.Path("app.exe.actualizador-nueva.tmp").c_str());
     },
     {{false, false}, {true, true}}, {"v1"}},
    {"and again while the rerun that finishes it waits for the exe", false, false,
     [](const Scene& s) {
         const NoNameToStepAside taken(s.installed);
         ImageHeld running(s.installed);
         {
             Updater u(s.Arguments(s.v->v2));
             if (!running.held() || !KillWhen(u, [&] { return FileSize(s.Path(kJournal)) > 0; })) return false;
         }
         Updater again(s.Arguments(s.v->v2));
         const HWND w = again.Window();
         const bool killed = w && KillWhen(again, [&] { return ShowsFailed(w, Tick1); });
         // Every other file in its place: only the exe is the old one.
         View mixed = InPlace(s, s.v->v2);
         mixed["app.exe"] = "v1 app.exe";
         mixed[kJournal] = "<journal>";  // the update is still under way
         mixed[kList] = "list of v1";    // replaced once every file is in place
         const Seen seen = s.Look();
         EXPECT_EQ(seen.program, mixed) << seen.listing;
         return killed;
     },
     {{true, true}}, {"v1"}},
    {"while the backup's copies are written", true, true,
     [](const Scene& s) {
         Updater u(s.Arguments(s.v->v2));
         return KillWhen(u, Growing(s.Path("app.exe.actualizador-copia.tmp\\a.dll"), s.v->v1.files.at("a.dll").size()));
     },
     {{true, true}}, {"v1"}},
};

class FolderKilled : public ::testing::TestWithParam<KillRow> {};

TEST_P(FolderKilled, ThenRunAgainEndsExactlyOldOrExactlyNew) {
    const KillRow& row = GetParam();
    if (row.copies)
        if (const std::string why = ExfatDisk::Unavailable(); !why.empty()) GTEST_SKIP() << "no volume without links: " << why;
    const Versions& v = row.large ? Large() : Small();
    // A copy on a fast disk can end between two polls: a missed instant is
    // tried again in a fresh folder, a few times.
    std::optional<Scene> scene;
    std::vector<std::unique_ptr<ExfatDisk>> disks;
    for (int attempt = 1; !scene && attempt <= 3; ++attempt) {
        std::wstring folder;
        if (row.copies) {
            disks.push_back(std::make_unique<ExfatDisk>("muerto-" + std::to_string(attempt), 512));
            ASSERT_TRUE(disks.back()->mounted()) << "the exFAT volume could not be made or mounted";
            folder = disks.back()->folder();
        }
        const Scene s = Lay(Widen(row.name), v, folder);
        ASSERT_NO_FATAL_FAILURE(InstallV1(s));
        if (row.kill(s)) scene = s;
        else std::printf("the instant was not seen in attempt %d\n", attempt);
    }
    ASSERT_TRUE(scene) << "the instant was never seen";
    const Scene& s = *scene;
    std::printf("-- killed:\n%s", s.Look().listing.c_str());
    const std::wstring published = s.share + Widen(v.v2.name), away = s.share + L"apartada";
    for (const Rerun& rerun : row.reruns) {
        const std::string when = std::string("after a rerun ") + (rerun.shareThere ? "with" : "without") + " the share";
        SCOPED_TRACE(when);
        if (!rerun.shareThere) {
            ASSERT_TRUE(MoveFileW(published.c_str(), away.c_str()));
        }
        const Played p = Play(s.Arguments(v.v2), rerun.endsNew ? kEndsByItself : 1);
        if (!rerun.shareThere) {
            ASSERT_TRUE(MoveFileW(away.c_str(), published.c_str()));
        }
        EXPECT_EQ(p.code, rerun.endsNew ? 0 : 1);
        EXPECT_EQ(p.boxes, rerun.endsNew ? std::vector<std::string>{} : std::vector<std::string>{kRetry});
        EXPECT_EQ(FileSize(s.Path(kJournal)), -1);
        if (rerun.endsNew) {
            std::vector<View> backups;
            for (const char* of : row.backups)
                backups.push_back(std::string(of) == "v0" ? BackupOf(s, v.v0) : BackupOf(s, v.v1));
            ExpectFolder(s, when, InPlace(s, v.v2), backups);
            EXPECT_EQ(ReadWhenLines(s.log, 2), "v1|X\nv2|X\n");
        } else {
            // The old version whole; a crashed run's temporary files may stay beside it.
            const Seen seen = s.Look();
            std::printf("-- %s:\n%s", when.c_str(), seen.listing.c_str());
            EXPECT_EQ(seen.program, InPlace(s, v.v1)) << seen.listing;
            EXPECT_EQ(Read(s.log), "v1|X\n");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Folder, FolderKilled, ::testing::ValuesIn(kKillRows), RowName<::testing::TestParamInfo<KillRow>>);

// ---- a small disk ----

// Free bytes of the volume that holds a folder.
long long FreeBytes(const std::wstring& folder) {
    ULARGE_INTEGER free{};
    return GetDiskFreeSpaceExW(folder.c_str(), &free, nullptr, nullptr) ? (long long)free.QuadPart : -1;
}

TEST(FolderDisk, TooLittleRoomForTheNewVersionNamesWhatIsMissingAndTouchesNothing) {
    if (const std::string why = ExfatDisk::Unavailable(); !why.empty()) GTEST_SKIP() << "no small volume: " << why;
    ExfatDisk disk("lleno", 16);
    ASSERT_TRUE(disk.mounted()) << "the exFAT volume could not be made or mounted";
    const Scene s = Lay(L"sin sitio", Small(), disk.folder());
    ASSERT_NO_FATAL_FAILURE(InstallV1(s));
    Files files = s.v->v2.files;
    files["a.dll"] = Program(Env(L"APP_V2"), 24u << 20, 4);
    const Version big = Summed("v2-grande", files);
    Publish(s, big);
    long long bytes = 0;
    for (const auto& [path, content] : big.files) bytes += (long long)content.size();
    const long long free = FreeBytes(s.program);
    ASSERT_GT(free, 0);
    ASSERT_GT(bytes, free);  // else this row proves nothing
    const Names names = s.Namer();
    const Namer name = names.In(s.program);
    const Tree before = TreeOf(s.program);
    std::printf("-- before:\n%s", Listed(before, name).c_str());
    const Played p = Play(s.Arguments(big), 2);
    const Tree after = TreeOf(s.program);
    std::printf("-- after:\n%s", Listed(after, name).c_str());
    EXPECT_EQ(p.code, 1);
    const long long missing = (bytes - free + (1 << 20) - 1) >> 20;
    EXPECT_EQ(p.boxes, (std::vector<std::string>{"No se actualizó.\r\n\r\nNo hay espacio en el disco del programa para "
                                                 "la nueva versión: faltan " + std::to_string(missing) +
                                                     " MB:\r\n" + Narrow(s.program),
                                                 kRetry}));
    EXPECT_TRUE(after == before) << "before:\n" << Listed(before, name) << "after:\n" << Listed(after, name);
}

TEST(FolderDisk, WithoutLinksTheBackupIsMadeOfWholeCopies) {
    if (const std::string why = ExfatDisk::Unavailable(); !why.empty()) GTEST_SKIP() << "no small volume: " << why;
    ExfatDisk disk("copias", 64);
    ASSERT_TRUE(disk.mounted()) << "the exFAT volume could not be made or mounted";
    const Scene s = Lay(L"sin enlaces", Small(), disk.folder());
    // The volume refuses links, else this row proves nothing.
    EXPECT_FALSE(CreateHardLinkW(s.Path("enlace").c_str(), s.Path("config.ini").c_str(), nullptr));
    ASSERT_NO_FATAL_FAILURE(InstallV1(s));
    const Played p = Play(s.Arguments(s.v->v2));
    EXPECT_EQ(p.code, 0);
    EXPECT_EQ(p.boxes, std::vector<std::string>{});
    ExpectFolder(s, "version 2 installed", InPlace(s, s.v->v2), {BackupOf(s, s.v->v1)});
    EXPECT_EQ(ReadWhenLines(s.log, 2), "v1|X\nv2|X\n");
}

// ---- a signed program ----

struct SignedRow {
    const char* name;
    const wchar_t* library;  // x.dll in the new version: a signed fixture by its name, or "" for an unsigned program
    long code;
    std::vector<std::string> says;  // parts of the refusal
};
void PrintTo(const SignedRow& row, std::ostream* os) { *os << row.name; }

const std::string kUno = "CN=Empresa Uno, O=Empresa Uno";

// The test CA trusted in the prefix's root store while these rows run
// (as signature_test.cpp does).
class FolderSigned : public TrustingTestCa<::testing::TestWithParam<SignedRow>> {};

const SignedRow kSignedRows[] = {
    {"an unsigned library", L"", 6,
     {"\r\n\r\nNo está firmada, y su programa solo acepta versiones firmadas por " + kUno +
      ".\r\n\r\nSu programa sigue como estaba."}},
    {"a library signed by a certificate no trusted authority issued", L"v2_propio.exe", 6,
     {"ninguna entidad de certificación en la que este equipo confíe"}},
    {"a library signed by another maker this machine trusts", L"v2_dos.exe", 0, {}},
};

// The installed exe is signed: every program file the new version adds or
// changes must be signed; an unsigned library already installed and
// unchanged is not looked at.
TEST_P(FolderSigned, EveryNewProgramFileMustBeSigned) {
    const SignedRow& row = GetParam();
    const std::wstring signedDir = Env(L"SIGNED_FIXTURES") + L"\\";
    const std::string unsignedDll = Program(Env(L"APP_V1"), 512 << 10, 5);
    const Version v1 = Summed("v1", {{"app.exe", Read(signedDir + L"v1_uno.exe")}, {"a.dll", unsignedDll}});
    const Version v2 = Summed("v2", {{"app.exe", Read(signedDir + L"v2_uno.exe")},
                                     {"a.dll", unsignedDll},
                                     {"x.dll", *row.library ? Read(signedDir + row.library) : Read(Env(L"APP_V1"))}});
    const Versions versions{Summed("v0", {}), v1, v2};
    Scene s = Lay(Widen(row.name), versions);
    for (const auto& [path, bytes] : v1.files) Put(s.Path(path), bytes);  // laid out by hand: no list yet
    Publish(s, v2);
    ExpectFolder(s, "before", InPlace(s, v1, false), {});
    const Played p = Play(s.Arguments(v2), row.code == 0 ? kEndsByItself : 1);
    EXPECT_EQ(p.code, row.code);
    if (row.code == 0) {
        EXPECT_EQ(p.boxes, std::vector<std::string>{kNotice});
        // The backup holds what changed: a.dll did not, and stayed as it was.
        View backup = BackupOf(s, v1);
        backup.erase("a.dll");
        ExpectFolder(s, "after", InPlace(s, v2), {backup});
        EXPECT_EQ(ReadWhenLines(s.log, 1), "v2|X\n");
    } else {
        ASSERT_EQ(p.boxes.size(), 1u);
        const std::string& text = p.boxes[0];
        EXPECT_EQ(text.rfind("No se instaló la nueva versión:\r\n" + Narrow(s.Published(v2)) + "x.dll\r\n\r\n", 0), 0u)
            << text;
        for (const std::string& part : row.says) EXPECT_NE(text.find(part), std::string::npos) << part << " in: " << text;
        ExpectFolder(s, "after", InPlace(s, v1, false), {});
        EXPECT_EQ(Read(s.log), "<missing>");
    }
}

INSTANTIATE_TEST_SUITE_P(Folder, FolderSigned, ::testing::ValuesIn(kSignedRows), RowName<::testing::TestParamInfo<SignedRow>>);

// The exe held for good as Windows' loader and a virus scanner hold it
// (open for reading, sharing read and delete): the update does not wait
// for it, the new version is in place and started at once; once let go,
// the next run leaves nothing of the old exe.
TEST(FolderUpdate, AnExeHeldSharingItsDeleteIsUpdatedAtOnce) {
    const Scene s = Lay(L"exe compartido", Small());
    ASSERT_NO_FATAL_FAILURE(InstallV1(s));
    OwnedHandle held(CreateFileW(s.installed.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held.valid());
    const Played p = Play(s.Arguments(s.v->v2));
    EXPECT_EQ(p.code, 0);
    EXPECT_EQ(p.boxes, std::vector<std::string>{});
    const Seen whileHeld = s.Look();
    std::printf("-- version 2 installed, the old exe still held:\n%s", whileHeld.listing.c_str());
    EXPECT_EQ(whileHeld.program, InPlace(s, s.v->v2));
    EXPECT_EQ(ReadWhenLines(s.log, 2), "v1|X\nv2|X\n");
    held.Reset();
    EXPECT_EQ(Play(s.Arguments(s.v->v2)).code, 0);
    ExpectFolder(s, "the next run, the old exe let go", InPlace(s, s.v->v2), {BackupOf(s, s.v->v1)});
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// ---- only what changed moves; a journal that could not go ----

// The file's identity on its volume (serial, index), "" when it cannot be opened.
std::string IdentityOf(const std::wstring& path) {
    const HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "";
    BY_HANDLE_FILE_INFORMATION info{};
    const bool read = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    return read ? std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
                      std::to_string(info.nFileIndexLow)
                : "";
}

// A new version in which one file (viejo.dll) does not change: it is not
// read, backed up or replaced (the same file stays, by its identity). The
// journal is made immovable while the update waits for the running exe
// (with no name to step aside to), so
// that its removal fails once every file is new: the run still ends with 0,
// and the next run, without the share, finishes it (removes the journal)
// and never undoes it.
TEST(FolderUnchanged, OnlyWhatChangedMovesAndAJournalThatCouldNotGoIsFinishedNotUndone) {
    const Scene s = Lay(L"sin cambios", Small());
    ASSERT_NO_FATAL_FAILURE(InstallV1(s));
    const Version& v1 = s.v->v1;
    const Version v1b = Summed("v1b", {{"app.exe", s.v->v2.files.at("app.exe")},
                                      {"a.dll", s.v->v2.files.at("a.dll")},
                                      {"viejo.dll", v1.files.at("viejo.dll")}});
    const std::wstring share = s.share + L"v1b\\";
    CreateDirectoryW(share.c_str(), nullptr);
    std::string list;
    for (const auto& [path, bytes] : v1b.files) {
        Put(share + Widen(path), bytes);
        list += ListLine(v1b.sums.at(path), path);
    }
    Put(share + L"SHA256SUMS", list);
    const std::wstring arguments = share + L"/" + s.installed + L"/X";
    const std::string unchanged = IdentityOf(s.Path("viejo.dll"));
    ASSERT_FALSE(unchanged.empty());
    std::printf("-- before:\n%s", s.Look().listing.c_str());
    const std::string journal = UnixPath(s.Path(kJournal));
    {
        const NoNameToStepAside taken(s.installed);
        ImageHeld running(s.installed);
        ASSERT_TRUE(taken.held() && running.held());
        Updater u(arguments);
        ASSERT_TRUE(WaitUntil(60000, [&] { return FileSize(s.Path(kJournal)) > 0; }));
        ASSERT_TRUE(LinuxShell("chattr +i '" + journal + "'"));
        running.Release();
        EXPECT_EQ(u.ExitCode(60000), 0);
    }
    ASSERT_TRUE(LinuxShell("chattr -i '" + journal + "'"));
    std::printf("-- the journal could not go:\n%s", s.Look().listing.c_str());
    EXPECT_GT(FileSize(s.Path(kJournal)), 0);
    for (const auto& [path, sum] : v1b.sums) EXPECT_EQ(Sha256Of(Read(s.Path(path))), sum) << path;
    EXPECT_EQ(IdentityOf(s.Path("viejo.dll")), unchanged);
    // The backup holds what changed, and nothing else.
    const Seen seen = s.Look();
    ASSERT_EQ(seen.backups.size(), 1u) << seen.listing;  // this update's (v0's was purged)
    EXPECT_EQ(seen.backups[0], (View{{"a.dll", "v1 a.dll"}, {"app.exe", "v1 app.exe"}, {kMark, "<mark>"}}))
        << seen.listing;

    const std::wstring away = s.share + L"apartada";
    ASSERT_TRUE(MoveFileW(share.c_str(), away.c_str()));
    const Played p = Play(arguments);
    ASSERT_TRUE(MoveFileW(away.c_str(), share.c_str()));
    std::printf("-- rerun without the share:\n%s", s.Look().listing.c_str());
    EXPECT_EQ(p.code, 0);
    EXPECT_EQ(p.boxes, std::vector<std::string>{});
    EXPECT_EQ(FileSize(s.Path(kJournal)), -1);
    for (const auto& [path, sum] : v1b.sums) EXPECT_EQ(Sha256Of(Read(s.Path(path))), sum) << path;
    EXPECT_EQ(IdentityOf(s.Path("viejo.dll")), unchanged);
    EXPECT_EQ(Read(s.Path("config.ini")), kSettings);
}

}  // namespace
}  // namespace e2e
