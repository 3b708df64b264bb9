// The names the updater reads and writes beside the installed file: its
// backups, its temporary files, how long they get; which path texts name no
// file; the lock's name.
#include <set>

#include "form_fixture.h"
#include "update/backup_names.h"
#include "update/path_checks.h"

namespace {

// ---- backups ----

struct NameCase {
    const char* fileName;  // upper case, as the purge compares
    bool backup;
};

// Of "APP.EXE": the stamps this updater writes, and names that only begin alike.
const NameCase kBackupNames[] = {
    {"APP.EXE.2026121695", true},           // 9:05
    {"APP.EXE.20261216115", true},          // 11:05 or 1:15
    {"APP.EXE.20260101010", true},          // 0:10
    {"APP.EXE.2026121600", true},           // midnight
    {"APP.EXE.202612312359", true},
    {"APP.EXE.2025010112", true},           // an earlier version's, same form
    {"APP.EXE.20261216145-2", true},
    {"APP.EXE.20261216145-999999", true},
    {"APP.EXE.2GO.EXE", false},
    {"APP.EXE.2ND-NOTES.TXT", false},
    {"APP.EXE.2026", false},
    {"APP.EXE.2026121695.BAK", false},
    {"APP.EXE.2026121695 ", false},
    {"APP.EXE.2026131695", false},           // month 13
    {"APP.EXE.2026120095", false},           // day 00
    {"APP.EXE.2026123295", false},           // day 32
    {"APP.EXE.202612162400", false},         // hour 24
    {"APP.EXE.202612161060", false},         // minute 60
    {"APP.EXE.202612160959", false},         // 9:59 is written "959"
    {"APP.EXE.20261216305", false},          // 3:05 is written "35"
    {"APP.EXE.20261216960", false},          // neither 9:60 nor 96:0
    {"APP.EXE.2026121610450", false},        // 13 digits
    {"APP.EXE.20261216145-1", false},        // the first copy has no "-N"
    {"APP.EXE.20261216145-02", false},
    {"APP.EXE.20261216145-", false},
    {"APP.EXE.20261216145-2X", false},
    {"APP.EXE.20261216145-1000000", false},  // more digits than ever written
    {"APP.EXE.ACTUALIZADOR-COPIA.TMP", false},
    {"APP.EXE2026121695", false},
    {"APP.EXE", false},
    {"APP.EXE.", false},
    {"OTRO.EXE.2026121695", false},
    {"APP.EXE.X.2026121695", false},
};

TEST(BackupNames, OnlyTheStampsThisUpdaterWritesAreBackups) {
    for (const NameCase& c : kBackupNames)
        EXPECT_EQ(IsOwnBackupName(c.fileName, "APP.EXE"), c.backup) << c.fileName;
}

TEST(BackupNames, EveryStampWrittenIsReadBack) {
    // Every hour and minute of a day, at the ends of the months and of a year.
    for (const LocalTime day : {LocalTime{2026, 1, 1, 0, 0}, LocalTime{2026, 2, 28, 0, 0},
                                LocalTime{2026, 12, 31, 0, 0}, LocalTime{1999, 9, 9, 0, 0}})
        for (int hour = 0; hour < 24; ++hour)
            for (int minute = 0; minute < 60; ++minute) {
                const LocalTime t{day.Year, day.Month, day.Day, hour, minute};
                const std::string name = "APP.EXE." + BackupStamp(t);
                ASSERT_TRUE(IsOwnBackupName(name, "APP.EXE")) << name;
                ASSERT_TRUE(IsOwnBackupName(name + "-17", "APP.EXE")) << name;
                ASSERT_EQ(NewestBackupName({name}, "app.exe", t), name);
            }
}

struct NewestCase {
    const char* name;
    std::vector<std::string> names;
    LocalTime notAfter;
    const char* newest;
};

const LocalTime kLate{9999, 12, 31, 23, 59};
const LocalTime k1030{2026, 12, 16, 10, 30};

const NewestCase kNewest[] = {
    {"later_minute", {"a.exe.2026121695", "a.exe.20261216115"}, kLate, "a.exe.20261216115"},
    {"four_digits_after_three", {"a.exe.202612161045", "a.exe.20261216959"}, kLate,
     "a.exe.202612161045"},
    {"copy_number", {"a.exe.20261216115-2", "a.exe.20261216115"}, kLate, "a.exe.20261216115-2"},
    {"copy_number_as_a_number", {"a.exe.20261216115-10", "a.exe.20261216115-9"}, kLate,
     "a.exe.20261216115-10"},
    {"next_year", {"a.exe.2027010100", "a.exe.202612312359"}, kLate, "a.exe.2027010100"},
    {"next_month", {"a.exe.2026120100", "a.exe.202611302359"}, kLate, "a.exe.2026120100"},
    {"other_names_passed_over", {"a.exe.2notes", "a.exe.2025010112", "a.exe.2099010112.txt"}, kLate,
     "a.exe.2025010112"},
    {"no_backup_among_them", {"a.exe.2notes", "a.exe.2go.exe"}, kLate, ""},
    {"none", {}, kLate, ""},
    {"future_stamp_passed_over", {"a.exe.2026121695", "a.exe.2027010100"}, {2026, 12, 16, 14, 5},
     "a.exe.2026121695"},
    {"the_very_minute_counts", {"a.exe.2026121695", "a.exe.20261216145"}, {2026, 12, 16, 14, 5},
     "a.exe.20261216145"},
    {"all_in_the_future", {"a.exe.2026121711", "a.exe.202612161410"}, {2026, 12, 16, 14, 4}, ""},
    // "115" is 11:05 or 1:15: the later reading, unless it is still to come.
    {"three_digits_later_reading", {"a.exe.20261216115", "a.exe.20261216959"}, {2026, 12, 16, 12, 0},
     "a.exe.20261216115"},
    {"three_digits_earlier_when_later_is_to_come", {"a.exe.20261216115", "a.exe.2026121659"}, k1030,
     "a.exe.2026121659"},
    {"three_digits_earlier_reading_still_a_backup", {"a.exe.20261216115", "a.exe.2026121505"}, k1030,
     "a.exe.20261216115"},
};

class Newest : public ::testing::TestWithParam<NewestCase> {};

TEST_P(Newest, OfTheOwnBackupsByStampThenCopyNumber) {
    const NewestCase& c = GetParam();
    EXPECT_EQ(NewestBackupName(c.names, "a.exe", c.notAfter), c.newest);
}

INSTANTIATE_TEST_SUITE_P(Backups, Newest, ::testing::ValuesIn(kNewest),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- temporary files ----

TEST(TemporaryNames, EachKindIsATemporaryAndNeverABackup) {
    for (const char* what : kTemporaryKinds) {
        std::string name = TemporaryPathOf("C:\\P\\app.exe", what).substr(5);
        for (char& c : name) c = char(std::toupper((unsigned char)c));
        EXPECT_TRUE(IsTemporaryName(name, "APP.EXE")) << name;
        EXPECT_FALSE(IsTemporaryName(name, "OTRO.EXE")) << name;
        EXPECT_FALSE(IsOwnBackupName(name, "APP.EXE")) << name;
    }
    for (const char* name : {"APP.EXE.ACTUALIZADOR-COPIA.TMP.BAK", "APP.EXE.ACTUALIZADOR.TMP",
                             "APP.EXE.ACTUALIZADO-COPIA.TMP", "APP.EXE.2026121695"})
        EXPECT_FALSE(IsTemporaryName(name, "APP.EXE")) << name;
}

// Every path an update hands the system: the guard's probes and each path
// of the files' journal ("op PATH" or "op FROM TO").
std::vector<std::string> PathsHandedOver(const FakePlatform& run) {
    std::vector<std::string> paths = run.guard.probes;
    for (const std::string& entry : run.files.journal) {
        const auto first = entry.find(' '), second = entry.find(' ', first + 1);
        paths.push_back(entry.substr(first + 1, second - first - 1));
        if (second != std::string::npos) paths.push_back(entry.substr(second + 1));
    }
    return paths;
}

// The installed path at the longest the updater can take (259 less what it
// adds), in a run that installs and in one that puts the old program back
// (its new version would not take the program's name).
TEST(NamesBesideTheProgram, NoneIsLongerThanTheShellTakes) {
    const std::string app = "C:\\P\\" + std::string(259 - LongestAddedSuffix() - 9, 'a') + ".exe";
    const std::string fresh = "\\\\srv\\d\\app.exe";
    for (const bool installs : {true, false}) {
        FakePlatform run;
        run.files.Put(app, "v1");
        run.files.Put(fresh, "v2");
        if (!installs)
            run.files.refuse = [&](const std::string& op, const std::string& path) {
                return op == "rename" && path == app + ".actualizador-nueva.tmp" ? 5ul : 0ul;
            };
        run.system.now = {2026, 12, 16, 14, 5};
        run.system.commandLine = "act.exe " + fresh + "/" + app + "/X";
        TestForm form(run.platform);
        run.window.events = &form;
        form.Form_Load();
        try {
            form.Form_Activate();
        } catch (const ProcessExited&) {
        }
        EXPECT_EQ(run.files.Content(app), installs ? "v2" : "v1");
        std::set<std::string> added;  // what follows the installed path
        for (const std::string& path : PathsHandedOver(run)) {
            EXPECT_LE(Utf16Length(path), 259u) << path;
            if (path.size() > app.size()) added.insert(path.substr(app.size()));
        }
        for (const char* written : {".actualizador-prueba.tmp", ".actualizador-copia.tmp", ".20261216145",
                                    ".actualizador-nueva.tmp"})
            EXPECT_TRUE(added.count(written)) << written << (installs ? " (installs)" : " (put back)");
        if (!installs) {
            EXPECT_TRUE(added.count(".actualizador-anterior.tmp"));
        }
    }
}

// ---- paths that name no file ----

struct FaultCase {
    const char* path;
    const char* why;  // nullptr: the path may be taken
};

constexpr const char* kColon = "tiene \":\" fuera de la unidad";
constexpr const char* kDevice = "nombra un dispositivo";
constexpr const char* kWildcard = "tiene comodines (* o ?)";

const FaultCase kFaults[] = {
    {"C:\\x\\app.exe", nullptr},
    {"app.exe", nullptr},
    {"C:app.exe", nullptr},
    {"\\\\srv\\share\\app.exe", nullptr},
    {"\\\\.\\C:\\x\\app.exe", nullptr},
    {"\\\\?\\C:\\x\\app.exe", nullptr},
    {"\\\\?\\UNC\\srv\\share\\app.exe", nullptr},
    {"\\\\.\\unc\\srv\\share\\app.exe", nullptr},
    {"C:\\x\\nula.exe", nullptr},
    {"C:\\x\\console.exe", nullptr},
    {"C:\\x\\com10", nullptr},
    {"C:\\x\\auxiliar.txt", nullptr},
    {"C:\\nul\\app.exe", nullptr},  // a folder's name is not read as a device
    {"C:\\x\\app.exe:evil", kColon},
    {"C:\\x\\app.exe::$DATA", kColon},
    {"app.exe:evil", kColon},
    {"C:app.exe:evil", kColon},
    {"1:\\app.exe", kColon},
    {"C:\\x:y\\app.exe", kColon},
    {"C::\\app.exe", kColon},
    {"\\\\srv\\share:x\\app.exe", kColon},
    {"\\\\.\\C:\\x\\a:b.exe", kColon},
    {"\\\\?\\C:\\x\\app.exe:evil", kColon},
    {"NUL", kDevice},
    {"C:\\x\\nul", kDevice},
    {"C:\\x\\NUL.txt", kDevice},
    {"C:\\x\\nul.exe.txt", kDevice},
    {"C:\\x\\Con .log", kDevice},
    {"C:\\x\\aux. .", kDevice},
    {"C:\\x\\prn  ", kDevice},
    {"C:\\x\\com1", kDevice},
    {"C:\\x\\LPT9.exe", kDevice},
    {"C:\\x\\conin$", kDevice},
    {"C:\\x\\CONOUT$.x", kDevice},
    {"C:\\x\\com\xC2\xB9", kDevice},  // COM¹
    {"C:nul", kDevice},
    {"\\\\srv\\share\\prn.exe", kDevice},
    {"\\\\.\\NUL", kDevice},
    {"\\\\.\\C:", kDevice},
    {"\\\\?\\C:", kDevice},
    {"\\\\.\\PhysicalDrive0", kDevice},
    {"\\\\.\\pipe\\app.exe", kDevice},
    {"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\app.exe", kDevice},
    {"\\\\?\\C:\\x\\a?.exe", kWildcard},
    {"\\\\.\\C:\\x\\a?.exe", kWildcard},
};

TEST(PathText, StreamsDevicesAndTheDeviceNamespaceNameNoFile) {
    for (const FaultCase& c : kFaults) {
        const PathFault fault = NoFileReason(c.path);
        EXPECT_STREQ(fault.why, c.why) << c.path;
        EXPECT_EQ(fault.showPath, c.why != nullptr) << c.path;
    }
}

// ---- the lock ----

TEST(LockNames, EveryByteOfTheKeyCounts) {
    // File keys as the platform gives them: serial and index, with NULs;
    // a missing file's: its folder's and its name.
    const std::string id(12, '\0');
    const std::vector<std::string> keys = {
        id,
        std::string(11, '\0') + '\x01',
        '\x01' + std::string(11, '\0'),
        id + "\\APP.EXE",
        id + "\\APP.EXF",
        std::string(4, '\0') + "\x01" + std::string(7, '\0') + "\\APP.EXE",
    };
    std::set<std::string> names;
    for (const std::string& key : keys) {
        const std::string name = LockName(key);
        EXPECT_EQ(name.rfind("ActualizadorBRELOSAN-", 0), 0u) << name;
        EXPECT_EQ(name.size(), 21u + 8u) << name;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), keys.size());
}

}  // namespace
