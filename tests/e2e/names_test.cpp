// The installed program's name under Wine: every spelling of its path
// updates the one file under its own name; two spellings of one file meet
// one lock; names the updater did not write are never purged; paths that
// name no file it may replace are refused before anything is touched.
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
// refusal, then the note that no program is at the path (exit code 4).
const std::string kNoFolder =
    kRefused + "La ruta del programa instalado está en una carpeta que no existe o no se puede alcanzar:\r\n";

Outcome RefusedWithNoProgram(const Layout& f, const std::wstring& installed) {
    Outcome out;
    Updater u(f.fresh + L"/" + installed + L"/x");
    Take(u, f, out);
    Take(u, f, out);
    CloseWindow(u);
    out.code = u.ExitCode();
    return out;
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
    {"hard_link_while_the_first_waits",
     [](Layout& f) { return SecondUpdaterWhileFirstWaits(f, f.program + L"enlace.exe"); },
     {"Ya se está actualizando este programa:\r\n%Penlace.exe"}, 0,
     UpdatedAndStarted,  // the link keeps the old version's bytes
     [](Layout& f) {
         EXPECT_TRUE(CreateHardLinkW((f.program + L"enlace.exe").c_str(), f.installed.c_str(), nullptr));
     }},
    {"device_namespace_prefix_while_the_first_waits",
     [](Layout& f) { return SecondUpdaterWhileFirstWaits(f, L"\\\\.\\" + f.installed); },
     {"Ya se está actualizando este programa:\r\n\\\\.\\%I"}, 0, UpdatedAndStarted},
    {"symbolic_link_while_the_first_waits",
     [](Layout& f) { return SecondUpdaterWhileFirstWaits(f, f.program + L"enlace.exe"); },
     {"Ya se está actualizando este programa:\r\n%Penlace.exe"}, 0,
     [](View& v, const Layout& f) {
         UpdatedAndStarted(v, f);
         v[Named(f, f.program + L"enlace.exe")] = "v2";
     },
     [](Layout& f) { EXPECT_TRUE(SymbolicLink(f.program + L"enlace.exe", f.installed)); }},
    {"names_like_a_backup_not_written_by_the_updater_kept",
     [](Layout& f) { return UpdatedThrough(f, f.installed); }, {}, 0, UpdatedAndStarted,
     [](Layout& f) {
         Put(f.installed + L".2go.exe", "otro programa");
         Put(f.installed + L".2nd-notes.txt", "notas");
         Put(f.installed + L".2025010112-1", "no hay copia -1");
     }},
    // Wine refuses to delete a read-only file (5), as Windows does.
    {"read_only_program_updated", [](Layout& f) { return UpdatedThrough(f, f.installed); }, {}, 0,
     UpdatedAndStarted,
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
     [](Layout& f) { return RefusedWithNoProgram(f, f.dir + L"no existe\\app.exe"); },
     {kNoFolder + "%Dno existe\\app.exe", "No hay ningún programa en su sitio:\r\n%Dno existe\\app.exe"},
     4, Unchanged},
    {"share_that_cannot_be_reached",
     [](Layout& f) { return RefusedWithNoProgram(f, L"\\\\nadie.invalid\\compartida\\app.exe"); },
     {kNoFolder + "\\\\nadie.invalid\\compartida\\app.exe",
      "No hay ningún programa en su sitio:\r\n\\\\nadie.invalid\\compartida\\app.exe"},
     4, Unchanged},
};


class Names : public ::testing::TestWithParam<Row> {};

TEST_P(Names, BoxesExitCodeAndFolder) { PlayRow(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Scenarios, Names, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
