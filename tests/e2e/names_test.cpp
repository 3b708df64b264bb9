// The installed program's name under Wine: every spelling of its path
// updates the one file under its own name (one_at_a_time_test.cpp has them
// meet one lock); names the updater did not write are never purged; paths
// that name no file it may replace are refused before anything is touched.
#include <gtest/gtest.h>

#include "e2e/rows.h"

namespace e2e {
namespace {

// The updater to its end with the new version and this spelling of the
// installed program's path.
Outcome UpdatedThrough(const Layout& f, const std::wstring& installed) {
    return Played(f, f.fresh + L"/" + installed + L"/x");
}

// The installed program renamed so that its path is `units` UTF-16 units
// long, in its long names as stored.
void PathOfLength(Layout& f, std::size_t units) {
    wchar_t longName[MAX_PATH];
    const std::size_t folder = GetLongPathNameW(f.program.c_str(), longName, MAX_PATH);
    ASSERT_TRUE(folder > 0 && folder + 5 < units) << folder;
    Rename(f, std::wstring(units - folder - 4, L'l') + L".exe");
}

// A program folder that is missing, or a share that cannot be reached: the
// refusal and, in the same box, that no program is at the path (exit code 4).
const std::string kNoFolder =
    kRefused + "La ruta del programa instalado está en una carpeta que no existe o no se puede alcanzar:\r\n";

std::string NoFolderNorProgram(const std::string& path) {
    return kNoFolder + path + "\r\n\r\nNo hay ningún programa en su sitio:\r\n" + path;
}

const Row kRows[] = {
    // Wine makes 8.3 names up from the long ones; a Windows volume may have
    // none, and then this row proves nothing there.
    {"short_name_of_a_long_name",
     [](Layout& f) {
         const std::wstring shortName = ShortName(f.installed);
         EXPECT_NE(shortName, f.installed);  // else this row proves nothing
         return UpdatedThrough(f, shortName);
     },
     {}, 0, UpdatedAndStarted, [](Layout& f) { Rename(f, L"programa largo.exe"); }},
    {"trailing_dot", [](Layout& f) { return UpdatedThrough(f, f.installed + L"."); }, {}, 0,
     UpdatedAndStarted},
    {"device_namespace_prefix", [](Layout& f) { return UpdatedThrough(f, L"\\\\.\\" + f.installed); },
     {}, 0, UpdatedAndStarted},
    {"long_path_prefix", [](Layout& f) { return UpdatedThrough(f, L"\\\\?\\" + f.installed); }, {},
     0, UpdatedAndStarted},
    // Under Wine the link is a Linux one: Wine's own call makes none.
    {"symbolic_link_followed_to_the_program",
     [](Layout& f) { return UpdatedThrough(f, f.program + L"enlace.exe"); }, {}, 0,
     [](View& v, const Layout& f) {
         UpdatedAndStarted(v, f);
         v[Named(f, f.program + L"enlace.exe")] = "v2";  // still a link to the program
     },
     [](Layout& f) { EXPECT_TRUE(SymbolicLink(f.program + L"enlace.exe", f.installed)); }},
    // (A second drive letter on the program's folder meets the same name and
    // key in the platform's contract under Wine, and the same lock on the
    // fake: a drive linked into Wine's prefix while the driver runs has
    // ended the driver itself at times, so it is not played here.)
    {"names_like_a_backup_not_written_by_the_updater_kept",
     [](Layout& f) { return UpdatedThrough(f, f.installed); }, {}, 0, UpdatedAndStarted,
     [](Layout& f) {
         Put(f.installed + L".2go.exe", "otro programa");
         Put(f.installed + L".2nd-notes.txt", "notas");
         Put(f.installed + L".2025010112-1", "no hay copia -1");
     }},
    // Wine refuses to delete a read-only file (5), as Windows does. The mark
    // belongs to the old program: its backup keeps it.
    {"read_only_program_updated_and_its_backup_read_only",
     [](Layout& f) {
         Outcome out = UpdatedThrough(f, f.installed);
         const DWORD backup = GetFileAttributesW(FindBackup(f.installed).c_str());
         EXPECT_TRUE(backup != INVALID_FILE_ATTRIBUTES && (backup & FILE_ATTRIBUTE_READONLY));
         return out;
     },
     {}, 0, UpdatedAndStarted,
     [](Layout& f) { EXPECT_TRUE(SetFileAttributesW(f.installed.c_str(), FILE_ATTRIBUTE_READONLY)); }},
    {"path_of_233_units_updated", [](Layout& f) { return UpdatedThrough(f, f.installed); }, {}, 0,
     UpdatedAndStarted, [](Layout& f) { PathOfLength(f, 233); }},
    {"path_of_234_units_refused", [](Layout& f) { return Refusal(f, f.fresh, f.installed); },
     {kRefused + "La ruta del programa instalado es demasiado larga para la copia."}, 1, Unchanged,
     [](Layout& f) { PathOfLength(f, 234); }},
    {"stream_of_the_program_refused",
     [](Layout& f) { return Refusal(f, f.fresh, f.installed + L":evil"); },
     {kRefused + "La ruta del programa instalado tiene \":\" fuera de la unidad:\r\n%I:evil"}, 1,
     Unchanged},
    {"device_name_refused", [](Layout& f) { return Refusal(f, f.fresh, L"NUL"); },
     {kRefused + "La ruta del programa instalado nombra un dispositivo:\r\nNUL"}, 1, Unchanged},
    {"device_name_in_the_program_folder_refused",
     [](Layout& f) { return Refusal(f, f.fresh, f.program + L"COM1.exe"); },
     {kRefused + "La ruta del programa instalado nombra un dispositivo:\r\n%PCOM1.exe"}, 1, Unchanged},
    {"missing_program_folder",
     [](Layout& f) { return Refusal(f, f.fresh, f.dir + L"no existe\\app.exe"); },
     {NoFolderNorProgram("%Dno existe\\app.exe")}, 4, Unchanged},
    {"share_that_cannot_be_reached",
     [](Layout& f) { return Refusal(f, f.fresh, L"\\\\nadie.invalid\\compartida\\app.exe"); },
     {NoFolderNorProgram("\\\\nadie.invalid\\compartida\\app.exe")}, 4, Unchanged},
};


class Names : public ::testing::TestWithParam<Row> {};

TEST_P(Names, BoxesExitCodeAndFolder) { PlayRow(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Scenarios, Names, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
