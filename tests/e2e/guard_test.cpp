// Guarded updates of the real exe under Wine. Each row lays out a folder of
// its own (the installed program, a backup of an earlier update beside it,
// the new version on a "share"), plays the user, an attacker or the session,
// and checks every box's text, the exit code, and the whole folder (names
// and bytes) before and after.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e/driver.h"

namespace e2e {
namespace {

constexpr wchar_t kEarlierStamp[] = L".2025010112";
const std::string kRefused = "No se actualizó.\r\n\r\n";
const std::string kRetry = "No se actualizó.\r\n\r\n¿Desea reintentarlo?";
const std::string kCancel = "Cancelada la actualización por el usuario";

struct Layout {
    std::wstring dir, program, installed, share, fresh, log;
    std::string v1, v2;
};

Layout Lay(const std::wstring& name) {
    Layout f;
    f.dir = Scratch(L"guardia " + name);
    f.program = f.dir + L"Programa instalado\\";
    f.share = f.dir + L"share\\";
    CreateDirectoryW(f.program.c_str(), nullptr);
    CreateDirectoryW(f.share.c_str(), nullptr);
    f.installed = f.program + L"app.exe";
    f.fresh = f.share + L"app.exe";
    f.log = f.dir + L"reiniciado.log";
    f.v1 = Read(Env(L"APP_V1"));
    f.v2 = Read(Env(L"APP_V2"));
    Put(f.installed, f.v1);
    Put(f.installed + kEarlierStamp, "copia de una actualizacion anterior");
    Put(f.fresh, f.v2);
    SetEnvironmentVariableW(L"FIXTURE_LOG", f.log.c_str());
    return f;
}

// The folder as names and contents: the two program versions by name, other
// bytes as they are, and this run's backup (whose stamp is the time of the
// run) under one fixed name.
using View = std::map<std::string, std::string>;
const std::string kNewBackup = "Programa instalado\\app.exe.<copia de esta vez>";

bool IsStampedBackup(const std::wstring& name, const std::wstring& installed) {
    if (name.size() < installed.size() + 11 || name.compare(0, installed.size() + 1, installed + L".") != 0)
        return false;
    for (std::size_t i = installed.size() + 1; i < name.size(); ++i)
        if (name[i] < L'0' || name[i] > L'9') return false;
    return true;
}

// Every file of the scenario's folder and of its two subfolders.
std::map<std::wstring, std::string> Everything(const Layout& f) {
    std::map<std::wstring, std::string> all;
    for (const std::wstring& sub : {std::wstring(), std::wstring(L"Programa instalado\\"),
                                    std::wstring(L"share\\")})
        for (const auto& [name, bytes] : Listing(f.dir + sub)) all[sub + name] = bytes;
    return all;
}

View Seen(const Layout& f) {
    View view;
    for (const auto& [name, bytes] : Everything(f)) {
        std::string shown = bytes == f.v1 ? "v1" : bytes == f.v2 ? "v2" : bytes;
        const bool earlier = f.dir + name == f.installed + kEarlierStamp;
        if (!earlier && IsStampedBackup(f.dir + name, f.installed)) {
            view[kNewBackup] = shown;
        } else {
            view[Narrow(name)] = shown;
        }
    }
    return view;
}

std::wstring Upper(std::wstring s) {
    CharUpperBuffW(&s[0], DWORD(s.size()));
    return s;
}

// A box's text with the paths of this folder written as marks: %B this
// run's backup, %I the installed file (%U upper-cased), %N the new version,
// %P and %S the program's folder and the share, with their last "\" (%p and
// %s without it).
std::string Normalized(const Layout& f, std::string text) {
    const std::string installed = Narrow(f.installed);
    for (std::size_t at = 0; (at = text.find(installed + ".", at)) != std::string::npos; ++at) {
        std::size_t end = at + installed.size() + 1;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        if (end - at - installed.size() - 1 >= 10) text.replace(at, end - at, "%B");
    }
    const auto trimmed = [](const std::wstring& folder) { return Narrow(folder.substr(0, folder.size() - 1)); };
    // Longer paths first: a folder's path begins the paths of its files.
    for (const auto& [path, mark] :
         {std::pair{Narrow(f.installed), "%I"}, {Narrow(Upper(f.installed)), "%U"},
          {Narrow(f.fresh), "%N"}, {Narrow(f.program), "%P"}, {trimmed(f.program), "%p"},
          {Narrow(f.share), "%S"}, {trimmed(f.share), "%s"}}) {
        for (std::size_t at = 0; (at = text.find(path, at)) != std::string::npos;)
            text.replace(at, path.size(), mark);
    }
    return text;
}

// What a row's play hands back: every box's text in order, and the exit code.
struct Outcome {
    std::vector<std::string> boxes;
    long code = -1;
};

// Reads the next box of the updater, records it and presses a button (or
// leaves it open for the caller, with 0).
std::optional<Box> Take(Updater& u, const Layout& f, Outcome& out, int button = IDOK) {
    auto box = WaitBox(u.pid());
    if (!box) {
        out.boxes.push_back("<no box>");
        return box;
    }
    out.boxes.push_back(Normalized(f, Narrow(box->text)));
    if (button) Press(*box, button);
    return box;
}

void CloseWindow(Updater& u) {
    const HWND w = u.Window(3000);
    if (w) PostMessageW(w, WM_CLOSE, 0, 0);
}

// Closes the window while a box of it is open: the box goes with it.
void CloseWindowOver(Updater& u, const std::optional<Box>& box) {
    CloseWindow(u);
    if (box) {
        EXPECT_TRUE(WaitUntil(3000, [&] { return !IsWindow(box->hwnd); }));
    }
}

// The updater with these fields refuses: one box, then the window waits for
// the user to close it.
Outcome Refusal(const Layout& f, const std::wstring& fresh, const std::wstring& installed) {
    Outcome out;
    Updater u(fresh + L"/" + installed + L"/x");
    Take(u, f, out);
    CloseWindow(u);
    out.code = u.ExitCode();
    return out;
}

// Until the first delete of the held installed file has been refused.
bool UntilDeleteRefused(Updater& u) {
    const HWND w = u.Window();
    return w && WaitUntil(8000, [&] { return ShowsFailed(w, Tick1); });
}

std::wstring ShortName(const std::wstring& path) {
    wchar_t buffer[MAX_PATH];
    const DWORD n = GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(buffer) : path;
}

struct Row {
    const char* name;
    std::function<Outcome(Layout&)> play;
    std::vector<std::string> boxes;  // with the marks of Normalized
    long code;
    std::function<void(View&)> after;  // how the folder changes
};

void Unchanged(View&) {}

// The purge took the earlier backup, this run's backup holds version 1.
void BackedUp(View& v) {
    v.erase("Programa instalado\\app.exe.2025010112");
    v[kNewBackup] = "v1";
}

// Backed up, and the new version gone from the share (the run could not copy it).
void BackedUpWithoutNewVersion(View& v) {
    BackedUp(v);
    v.erase("share\\app.exe");
}

// Backed up, version 2 installed and started once.
void UpdatedAndStarted(View& v) {
    BackedUp(v);
    v["Programa instalado\\app.exe"] = "v2";
    v["reiniciado.log"] = "v2|X\n";
}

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
    {"two_updaters_at_once_for_one_program",
     [](Layout& f) {
         Outcome out;
         FileHeld held(f.installed);  // the first one waits for the file
         Updater first(f.fresh + L"/" + f.installed + L"/x");
         EXPECT_TRUE(UntilDeleteRefused(first));
         {
             Updater second(f.fresh + L"/" + Upper(f.installed) + L"/y");
             Take(second, f, out);
             const long secondCode = second.ExitCode(5000);
             EXPECT_EQ(secondCode, 5);
         }
         held.Release();
         out.code = first.ExitCode();
         return out;
     },
     {"Ya se está actualizando este programa:\r\n%U"}, 0,
     UpdatedAndStarted},  // started once, by the first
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
    {"window_closed_while_the_retry_question_is_open",
     [](Layout& f) {
         Outcome out;
         DeleteFileW(f.fresh.c_str());
         Updater u(f.fresh + L"/" + f.installed + L"/x");
         CloseWindowOver(u, Take(u, f, out, 0));
         Take(u, f, out);
         out.code = u.ExitCode();
         return out;
     },
     {kRetry, kCancel}, 2,
     BackedUpWithoutNewVersion},
    {"log_off_while_the_program_is_out_and_the_copy_waits",
     [](Layout& f) {
         Outcome out;
         DeleteFileW(f.fresh.c_str());
         Updater u(f.fresh + L"/" + f.installed + L"/x");
         Take(u, f, out, 0);  // the question: the installed file is deleted now
         EXPECT_EQ(Read(f.installed), "<missing>");
         const HWND w = u.Window();
         DWORD_PTR answer = 0;
         EXPECT_TRUE(SendMessageTimeoutW(w, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                                         SMTO_ABORTIFHUNG, 10000, &answer));
         EXPECT_EQ(answer, DWORD_PTR(TRUE));
         EXPECT_EQ(Read(f.installed), f.v1);  // back before the session may end
         SendMessageTimeoutW(w, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 3000,
                             &answer);
         out.code = u.ExitCode(3000);
         return out;
     },
     {kRetry}, 2,
     BackedUpWithoutNewVersion},
    {"no_program_at_the_installed_path_at_the_end",
     [](Layout& f) {
         Outcome out;
         // No program and no backup to install from: the backup copy cannot be made.
         DeleteFileW(f.installed.c_str());
         DeleteFileW((f.installed + kEarlierStamp).c_str());
         Updater u(f.fresh + L"/" + f.installed + L"/x");
         CloseWindowOver(u, Take(u, f, out, 0));
         Take(u, f, out);
         Take(u, f, out);
         out.code = u.ExitCode();
         return out;
     },
     {"#352·No se pudo copiar el archivo:\r\n%I\r\n#353·en:\r\n%B", kCancel,
      "No hay ningún programa en su sitio:\r\n%I"},
     4,
     [](View& v) {
         v.erase("Programa instalado\\app.exe");
         v.erase("Programa instalado\\app.exe" + Narrow(kEarlierStamp));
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

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class Guard : public ::testing::TestWithParam<Row> {};

TEST_P(Guard, BoxesExitCodeAndFolder) {
    const Row& row = GetParam();
    Layout f = Lay(Widen(row.name));
    View expected = Seen(f);
    row.after(expected);
    const Outcome out = row.play(f);
    EXPECT_EQ(out.boxes, row.boxes);
    EXPECT_EQ(out.code, row.code);
    EXPECT_EQ(Seen(f), expected);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Guard, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
