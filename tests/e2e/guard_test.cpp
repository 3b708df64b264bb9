// Guarded updates of the real exe under Wine. Each row lays out a folder of
// its own (the installed program, a backup of an earlier update beside it,
// the new version on a "share"), plays the user, an attacker or the session,
// and checks every box's text, the exit code, and the whole folder (names
// and bytes) before and after.
#include <gtest/gtest.h>

#include "e2e/rows.h"

namespace e2e {
namespace {

const Row kRows[] = {
    {"new_version_names_a_folder",
     [](Layout& f) { return Refusal(f, f.share.substr(0, f.share.size() - 1), f.installed); },
     {kRefused + "La ruta de la nueva versión nombra una carpeta, no un archivo:\r\n%s"}, 1,
     Unchanged},
    {"new_version_is_a_star", [](Layout& f) { return Refusal(f, L"*", f.installed); },
     {kRefused + "La ruta de la nueva versión tiene comodines (* o ?):\r\n*"}, 1, Unchanged},
    {"new_version_is_the_installed_file_by_case_and_dots",
     [](Layout& f) {
         return Refusal(f, Upper(f.program) + L".\\..\\Programa instalado\\.\\App.Exe", f.installed);
     },
     {kRefused + "La nueva versión es el mismo archivo que el programa instalado:\r\n%I"}, 1,
     Unchanged},
    {"new_version_is_the_installed_file_by_its_short_name",
     [](Layout& f) {
         const std::wstring shortName = ShortName(f.installed);
         EXPECT_NE(shortName, f.installed);  // else this row proves nothing
         return Refusal(f, shortName, f.installed);
     },
     {kRefused + "La nueva versión es el mismo archivo que el programa instalado:\r\n%I"}, 1,
     Unchanged},
    {"installed_ends_with_a_backslash", [](Layout& f) { return Refusal(f, f.fresh, f.program); },
     {kRefused + "La ruta del programa instalado termina en \"\\\" y no nombra ningún archivo:\r\n%P"},
     1, Unchanged},
    {"installed_names_a_folder",
     [](Layout& f) { return Refusal(f, f.fresh, f.program.substr(0, f.program.size() - 1)); },
     {kRefused + "La ruta del programa instalado nombra una carpeta, no un archivo:\r\n%p"}, 1,
     Unchanged},
    {"new_version_path_of_1011_characters",
     [](Layout& f) { return Refusal(f, f.share + std::wstring(1011 - f.share.size() - 4, L'n') + L".exe", f.installed); },
     {kRefused + "La ruta de la nueva versión es demasiado larga para la copia."}, 1, Unchanged},
    {"new_version_path_of_10000_characters",
     [](Layout& f) { return Refusal(f, f.share + std::wstring(10000 - f.share.size() - 4, L'n') + L".exe", f.installed); },
     {kRefused + "La ruta de la nueva versión es demasiado larga para la copia."}, 1, Unchanged},
    {"program_folder_this_user_cannot_write_to",
     [](Layout& f) {
         ImmutableFolder locked(f.program);
         EXPECT_TRUE(locked.set());  // else this row proves nothing
         return Refusal(f, f.fresh, f.installed);
     },
     {kRefused + "No tiene permiso para escribir en la carpeta del programa instalado:\r\n%P\r\n\r\n"
                 "Pida ayuda a un administrador."},
     1, Unchanged},
    {"file_in_use_for_good_and_the_window_closed",
     [](Layout& f) {
         Outcome out;
         FileHeld held(f.installed);
         Updater u(f.fresh + L"/" + f.installed + L"/x");
         EXPECT_TRUE(UntilDeleteRefused(u));
         const HWND w = u.Window();
         PostMessageW(w, WM_CLOSE, 0, 0);
         EXPECT_TRUE(WaitUntil(1000, [&] { return !IsWindow(w); }));  // seen within a slice
         Take(u, f, out);
         out.code = u.ExitCode(3000);  // the process does not live on
         return out;
     },
     {kCancel}, 2, BackedUp},
    // The new version is copied beside the program before anything of it is
    // touched: while the question is open, the folder is as it was.
    {"window_closed_while_the_retry_question_is_open",
     [](Layout& f) {
         Outcome out;
         const View before = Seen(f);
         Updater u(f.fresh + L"/" + f.installed + L"/x");
         const auto question = Take(u, f, out, 0);
         EXPECT_EQ(Seen(f), before);
         CloseWindowOver(u, question);
         Take(u, f, out);
         out.code = u.ExitCode();
         return out;
     },
     {kRetry, kCancel}, 2, Unchanged, [](Layout& f) { DeleteFileW(f.fresh.c_str()); }},
    // A crashed run left no program, only its backup; the share is gone: the
    // backup is put back before the session may end.
    {"log_off_while_no_program_is_in_place_and_the_question_is_open",
     [](Layout& f) {
         Outcome out;
         Updater u(f.fresh + L"/" + f.installed + L"/x");
         Take(u, f, out, 0);
         EXPECT_EQ(Read(f.installed), "<missing>");
         const HWND w = u.Window();
         DWORD_PTR answer = 0;
         EXPECT_TRUE(SendMessageTimeoutW(w, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                                         SMTO_ABORTIFHUNG, 10000, &answer));
         EXPECT_EQ(answer, DWORD_PTR(TRUE));
         EXPECT_TRUE(Read(f.installed) == f.v1);  // back before the session may end
         SendMessageTimeoutW(w, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 3000,
                             &answer);
         out.code = u.ExitCode(3000);
         return out;
     },
     {kRetry}, 2, [](View& v, const Layout& f) { v[Named(f, f.installed)] = "v1"; },
     [](Layout& f) {
         ProgramGoneAfterItsBackup(f);
         DeleteFileW(f.fresh.c_str());
     }},
    // No program and no backup of it: a path mistyped, not a program to
    // restart. One box, before anything is touched.
    {"missing_program_with_no_backup_refused_at_once",
     [](Layout& f) { return Refusal(f, f.fresh, f.installed); },
     {kRefused + "No hay ningún programa en su sitio, ni copia de él:\r\n%I"}, 4, Unchanged,
     [](Layout& f) {
         DeleteFileW(f.installed.c_str());
         DeleteFileW((f.installed + kEarlierStamp).c_str());
     }},
    {"installed_path_relative_to_a_drive",
     [](Layout& f) {
         Outcome out;
         Updater u(f.fresh + L"/" + f.installed.substr(0, 2) + L"app.exe/x", f.program);
         out.code = u.ExitCode();
         return out;
     },
     {}, 0,
     UpdatedAndStarted},  // the purge found the earlier backup in the right folder
};

class Guard : public ::testing::TestWithParam<Row> {};

TEST_P(Guard, BoxesExitCodeAndFolder) { PlayRow(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Scenarios, Guard, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
