// Guarded updates of the real exe under Wine. Each row lays out a folder of
// its own (the installed program, a backup of an earlier update beside it,
// the new version on a "share"), plays the user, an attacker or the session,
// and checks every box's text, the exit code, and the whole folder (names
// and bytes) before and after.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/rows.h"

namespace e2e {
namespace {

const std::string kInstallers = "programa de un instalador";

std::wstring Probe(const Layout& f) { return f.installed + L".actualizador-prueba.tmp"; }

// The names of the folders in a folder, sorted.
std::vector<std::wstring> FoldersIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    const OwnedFind find(FindFirstFileW((folder + L"*").c_str(), &data));
    if (!find.valid()) return names;
    do {
        const std::wstring name = data.cFileName;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(find.get(), &data));
    std::sort(names.begin(), names.end());
    return names;
}

// The backup's paths of this minute and the next: a run started now takes one.
std::vector<std::wstring> BackupNamesOfThisMinuteAndTheNext(const Layout& f) {
    std::vector<std::wstring> names;
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    for (int m = 0; m < 2; ++m) {
        ULARGE_INTEGER t{{ft.dwLowDateTime, ft.dwHighDateTime}};
        t.QuadPart += ULONGLONG(m) * 60 * 10000000;
        const FILETIME utc{t.LowPart, t.HighPart};
        FILETIME local;
        SYSTEMTIME st;
        FileTimeToLocalFileTime(&utc, &local);
        FileTimeToSystemTime(&local, &st);
        wchar_t stamp[32];
        swprintf(stamp, 32, L".%04d%02d%02d%d%d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute);
        names.push_back(f.installed + stamp);
    }
    return names;
}

const Row kRows[] = {
    // A folder is a published version of a whole program: without its list
    // of files it is no version at all.
    {"new_version_names_a_folder_without_a_list",
     [](Layout& f) { return Refusal(f, f.share.substr(0, f.share.size() - 1), f.installed); },
     {kRefused + "La nueva versión no se puede instalar:\r\n%SSHA256SUMS\r\nfalta: no está completa."}, 1,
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
    // The program is in place while the question is open: nothing holds the
    // session.
    {"log_off_while_the_retry_question_is_open",
     [](Layout& f) {
         Outcome out;
         const View before = Seen(f);
         Updater u(f.fresh + L"/" + f.installed + L"/x");
         Take(u, f, out, 0);
         const HWND w = u.Window();
         DWORD_PTR answer = 0;
         EXPECT_TRUE(SendMessageTimeoutW(w, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                                         SMTO_ABORTIFHUNG, 10000, &answer));
         EXPECT_EQ(answer, DWORD_PTR(TRUE));
         EXPECT_EQ(Seen(f), before);
         SendMessageTimeoutW(w, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 3000,
                             &answer);
         out.code = u.ExitCode(3000);
         return out;
     },
     {kRetry}, 2, Unchanged, [](Layout& f) { DeleteFileW(f.fresh.c_str()); }},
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
    // Copying only, the same folder is a first copy.
    {"missing_program_with_no_backup_copied_only_is_a_first_copy",
     [](Layout& f) {
         Outcome out;
         Updater u(f.fresh + L"/" + f.installed + L"/");
         const HWND w = u.Window();
         EXPECT_TRUE(WaitUntil(20000, [&] { return Visible(w, Tick1) || !u.Running(); }));
         EXPECT_EQ(Narrow(Caption(w)), "Nada que copiar: no está " + Narrow(f.installed));
         EXPECT_TRUE(WaitUntil(20000, [&] { return FileSize(f.installed) == (long long)f.v2.size(); }));
         EXPECT_TRUE(u.Running());  // copying only, the window waits for the user
         RefusedToTheEnd(u, f, out, true);
         return out;
     },
     {}, 0, [](View& v, const Layout& f) { v[Named(f, f.installed)] = "v2"; },
     [](Layout& f) {
         DeleteFileW(f.installed.c_str());
         DeleteFileW((f.installed + kEarlierStamp).c_str());
     }},
    // An updater that ended a moment ago installed it: nothing to purge, back
    // up or delete; the program is started as asked.
    {"new_version_equal_to_the_program_is_nothing_to_update",
     [](Layout& f) { return Played(f, f.fresh + L"/" + f.installed + L"/x"); }, {}, 0,
     [](View& v, const Layout& f) { v[Named(f, f.log)] = "v1|X\n"; },
     [](Layout& f) { Put(f.fresh, f.v1); }},
    // While the updater waits to delete the program, an installer moves it
    // away and puts a file of its own at its name: that file is backed up
    // too, under the next name of the same stamp, before it goes.
    {"file_put_at_the_programs_name_while_the_updater_waits_is_backed_up_too",
     [](Layout& f) {
         Outcome out;
         FileHeld held(f.installed);
         Updater u(f.fresh + L"/" + f.installed + L"/x");
         EXPECT_TRUE(UntilDeleteRefused(u));
         {
             const Suspended still(u.pid());  // between two of its tries
             held.Release();
             EXPECT_TRUE(MoveFileW(f.installed.c_str(), (f.dir + L"apartado.exe").c_str()));
             Put(f.installed, kInstallers);
         }
         ToTheEnd(u, f, out);
         return out;
     },
     {}, 0,
     [](View& v, const Layout& f) {
         UpdatedAndStarted(v, f);
         v[NewBackup(f) + "-2"] = kInstallers;
         v[Named(f, f.dir + L"apartado.exe")] = "v1";
     }},
    // A file that bears the name of the probe of the folder's rights, even
    // read-only: passed by, never written, never taken for a folder that
    // refuses the user (who has no rights to ask for here: a standard user).
    {"stray_file_at_the_probes_name_kept_and_no_rights_asked",
     [](Layout& f) {
         Outcome out;
         Updater u(f.fresh + L"/" + f.installed + L"/x", Updater::StandardUser{});
         ToTheEnd(u, f, out);
         const DWORD attributes = GetFileAttributesW(Probe(f).c_str());
         EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY));
         return out;
     },
     {}, 0, UpdatedAndStarted,
     [](Layout& f) {
         Put(Probe(f), "de otro programa, no del actualizador");
         SetFileAttributesW(Probe(f).c_str(), FILE_ATTRIBUTE_READONLY);
     }},
    // Folders at the backup's names of this minute and the next: the backup
    // takes the next free name, and the folders stay.
    {"folder_at_the_backups_name_passed_by",
     [](Layout& f) {
         const std::vector<std::wstring> folders = FoldersIn(f.program);
         EXPECT_EQ(folders.size(), 2u);
         Outcome out = Played(f, f.fresh + L"/" + f.installed + L"/x");
         EXPECT_EQ(FoldersIn(f.program), folders);
         return out;
     },
     {}, 0,
     [](View& v, const Layout& f) {
         UpdatedAndStarted(v, f);
         v[NewBackup(f) + "-2"] = v[NewBackup(f)];
         v.erase(NewBackup(f));
     },
     [](Layout& f) {
         for (const std::wstring& folder : BackupNamesOfThisMinuteAndTheNext(f))
             CreateDirectoryW(folder.c_str(), nullptr);
     }},
    // The rights are asked only for a program in the updater's own folder or
    // below it: here the updater is in the build's folder.
    {"program_outside_the_updaters_folder_refused_before_asking_for_rights",
     [](Layout& f) {
         ImmutableFolder locked(f.program);
         EXPECT_TRUE(locked.set());  // else this row proves nothing
         const std::wstring updater = Env(L"UPDATER_EXE");
         f.marks.push_back({updater.substr(0, updater.rfind(L'\\') + 1), "%A"});
         Outcome out;
         Updater u(f.fresh + L"/" + f.installed + L"/x", Updater::StandardUser{});
         Take(u, f, out);
         EXPECT_TRUE(ChildrenOf(u.pid()).empty());  // no copy of it was started
         RefusedToTheEnd(u, f, out, true);
         return out;
     },
     {kRefused + "La carpeta del programa necesita permiso de administrador, y el actualizador solo lo pide "
                 "para un programa que esté en su misma carpeta o debajo de ella:\r\n%P\r\n\r\n"
                 "El actualizador está en:\r\n%A"},
     1, Unchanged},
    // The argument text of an elevated copy, written by another program
    // while an updater works: the mark names that updater, or the writer
    // itself. It is no copy (not started by the updater's own exe), ends at
    // once with 5 and no box, touching nothing; the updater ends as alone.
    {"forged_marks_of_an_elevated_copy_count_for_nothing",
     [](Layout& f) {
         Outcome out;
         FileHeld held(f.installed);
         Updater first(f.fresh + L"/" + f.installed + L"/x");
         EXPECT_TRUE(UntilDeleteRefused(first));
         for (const DWORD named : {first.pid(), GetCurrentProcessId()}) {
             Updater forged(f.fresh + L"/" + f.installed + L"//elevated-copy-of-" + std::to_wstring(named));
             const DWORD start = GetTickCount();
             while (forged.Running() && GetTickCount() - start < 20000)
                 if (const auto box = WaitBox(forged.pid(), 200)) {
                     out.boxes.push_back("forged: " + Normalized(f, Narrow(box->text)));
                     Press(*box, IDOK);
                 }
             EXPECT_EQ(forged.ExitCode(), 5) << "the mark names " << named;
         }
         held.Release();
         ToTheEnd(first, f, out);
         return out;
     },
     {}, 0, UpdatedAndStarted},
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
