// Whole updates of the real exe under Wine: each row sets up the installed
// program and the new version, drives the updater as a user would, and
// checks the files and the outcome afterwards.
#include <gtest/gtest.h>

#include <functional>

#include "e2e/rows.h"

namespace e2e {
namespace {

const std::string kNotice =
    "(Mensaje solo informativo). No hay copias de seguridad previas para suprimir. Causa:53.No "
    "se ha encontrado el archivo";

struct Scene {
    std::wstring dir, installed, fresh, log;
    std::string v1, v2;
    std::wstring Arguments(const std::wstring& parameters) const {
        return fresh + L"/" + installed + L"/" + parameters;
    }
    std::string Restarted() const {  // what the restarted program received
        const std::string line = Read(log);
        return line == "<missing>" ? line : line.substr(0, line.find('\n'));
    }
};

Scene MakeScene(const std::wstring& name, const std::wstring& folder = L"Programa",
                const std::wstring& file = L"app.exe") {
    Scene s;
    s.dir = Scratch(name);
    const std::wstring program = s.dir + folder + L"\\";
    CreateDirectoryW(program.c_str(), nullptr);
    const std::wstring share = s.dir + L"share\\";
    CreateDirectoryW(share.c_str(), nullptr);
    s.installed = program + file;
    s.fresh = share + L"app.exe";
    s.log = s.dir + L"reiniciado.log";
    s.v1 = Read(Env(L"APP_V1"));
    s.v2 = Read(Env(L"APP_V2"));
    Put(s.installed, s.v1);
    Put(s.fresh, s.v2);
    SetEnvironmentVariableW(L"FIXTURE_LOG", s.log.c_str());
    return s;
}

// Answers a box with the given text, checking its title and style of buttons.
void Answer(Updater& u, const std::string& text, int button, const char* title = nullptr) {
    auto box = WaitBox(u.pid());
    ASSERT_TRUE(box) << "no box: " << text;
    EXPECT_EQ(Narrow(box->text), text);
    if (title) { EXPECT_EQ(Narrow(box->title), title); }
    ASSERT_TRUE(Press(*box, button));
}

void AnswerNotice(Updater& u) { Answer(u, kNotice, IDOK, "Actualizador BRELOSAN"); }

// With the installed file held open: answers the purge's notice and waits
// until the first refused delete shows as step 1 failed.
HWND NoticeThenDeleteRefused(Updater& u) {
    AnswerNotice(u);
    const HWND w = u.Window();
    EXPECT_TRUE(WaitUntil(5000, [&] { return ShowsFailed(w, Tick1); }));
    return w;
}

TEST(Update, RestartModeReplacesBacksUpAndRestarts) {
    Scene s = MakeScene(L"reinicio");
    {
        Updater u(s.Arguments(L"-modo a ñ"));
        AnswerNotice(u);
        EXPECT_EQ(u.ExitCode(), 0);
    }
    EXPECT_TRUE(Holds(s.installed, s.v2));
    const std::wstring backup = FindBackup(s.installed);
    ASSERT_FALSE(backup.empty());
    EXPECT_TRUE(Holds(backup, s.v1));
    // The stamp is the local date and time: year, month and day with two digits.
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t day[16];
    swprintf(day, 16, L".%04d%02d%02d", now.wYear, now.wMonth, now.wDay);
    EXPECT_EQ(backup.substr(s.installed.size(), 9), day);
    EXPECT_EQ(s.Restarted(), "v2|-MODO A Ñ");

    // A second update purges the first backup quietly: one backup remains.
    Put(s.fresh, s.v1);
    DeleteFileW(s.log.c_str());
    {
        Updater u(s.Arguments(L"otra"));
        EXPECT_EQ(u.ExitCode(), 0);
    }
    EXPECT_EQ(CountBackups(s.installed), 1);
    EXPECT_TRUE(Holds(s.installed, s.v1));
    EXPECT_EQ(s.Restarted(), "v1|OTRA");
}

TEST(Update, CopyOnlyShowsWhereFromAndToAndWaitsForTheUser) {
    Scene s = MakeScene(L"solo copia");
    Updater u(s.Arguments(L""));
    AnswerNotice(u);
    const HWND w = u.Window();
    ASSERT_NE(w, nullptr);
    const std::string headline = "DE: " + Narrow(s.fresh) + " A: " + Narrow(s.installed);
    EXPECT_TRUE(WaitUntil(5000, [&] { return Narrow(Text(w, Label1)) == headline; }));
    // The headline is set before the copy; the copy is flushed before it is renamed into place.
    EXPECT_TRUE(WaitUntil(5000, [&] { return Read(s.installed) == s.v2; }));
    EXPECT_TRUE(Visible(w, Tick0));
    EXPECT_TRUE(Visible(w, Tick1));
    EXPECT_FALSE(Visible(w, Tick2));
    EXPECT_FALSE(Visible(w, Tick3));
    Sleep(500);
    EXPECT_TRUE(u.Running());
    EXPECT_EQ(s.Restarted(), "<missing>");
    PostMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_EQ(u.ExitCode(), 0);
}

TEST(Update, FileInUseForAWhileIsRetriedUntilItCanBeDeleted) {
    Scene s = MakeScene(L"en uso");
    FileHeld held(s.installed);
    Updater u(s.Arguments(L"x"));
    const HWND w = NoticeThenDeleteRefused(u);
    EXPECT_TRUE(Visible(w, Tick0));
    EXPECT_EQ(Narrow(Caption(w)),
              "Renombrando " + Narrow(s.installed) + " como " + Narrow(FindBackup(s.installed)));
    Sleep(1000);  // refused pass after pass, one each 25 ms
    EXPECT_TRUE(u.Running());
    EXPECT_TRUE(ShowsFailed(w, Tick1));
    held.Release();
    EXPECT_EQ(u.ExitCode(), 0);
    EXPECT_TRUE(Holds(s.installed, s.v2));
    EXPECT_EQ(s.Restarted(), "v2|X");
}

TEST(Update, EscapeHeldWhileTheFileStaysInUseLeavesTheProgram) {
    Scene s = MakeScene(L"escape");
    FileHeld held(s.installed);
    Updater u(s.Arguments(L"x"));
    const HWND w = NoticeThenDeleteRefused(u);
    std::optional<Box> warning;
    {
        EscapeHeld escape(u.pid());  // let go when the message shows
        warning = WaitBox(u.pid());
    }
    ASSERT_TRUE(warning);
    EXPECT_EQ(Narrow(warning->text), "No se actualizó");
    if (IsWindow(warning->hwnd)) Press(*warning, IDOK);  // a last key-down may have closed it
    EXPECT_TRUE(u.Running());  // the window stays until the user closes it
    PostMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_EQ(u.ExitCode(), 1);
    held.Release();
    EXPECT_TRUE(Holds(s.installed, s.v1));
    EXPECT_TRUE(Holds(FindBackup(s.installed), s.v1));
    EXPECT_EQ(s.Restarted(), "<missing>");
}

// The new version is copied beside the program before anything of it is
// touched: a share that is not there is asked about with the program whole
// in place, no backup purged or made.
TEST(Update, MissingNewVersionAskedAgainNoLeavesEverythingAsItWas) {
    Scene s = MakeScene(L"falta no");
    DeleteFileW(s.fresh.c_str());
    const std::wstring folder = s.installed.substr(0, s.installed.rfind(L'\\') + 1);
    Put(s.installed + L".2025010112", "copia de una actualizacion anterior");
    const auto before = Listing(folder);
    Updater u(s.Arguments(L"x"));
    auto question = WaitBox(u.pid());
    ASSERT_TRUE(question);
    EXPECT_EQ(Narrow(question->text), kRetry);
    EXPECT_EQ(Narrow(question->title), "Sin Actualizar");
    const HWND w = u.Window();
    EXPECT_EQ(Narrow(Caption(w)), "Copiando la nueva versión junto a " + Narrow(s.installed));
    EXPECT_TRUE(ShowsFailed(w, Tick2));
    EXPECT_TRUE(Listing(folder) == before) << Describe(Listing(folder));
    ASSERT_TRUE(Press(*question, IDNO));
    Sleep(300);
    EXPECT_TRUE(u.Running());  // the window stays until the user closes it
    EXPECT_FALSE(WaitBox(u.pid(), 0).has_value());  // the question said it all
    PostMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_EQ(u.ExitCode(), 1);
    EXPECT_TRUE(Listing(folder) == before) << Describe(Listing(folder));
    EXPECT_EQ(s.Restarted(), "<missing>");
}

TEST(Update, MissingNewVersionYesAfterItAppearsSucceeds) {
    Scene s = MakeScene(L"falta si");
    DeleteFileW(s.fresh.c_str());
    Updater u(s.Arguments(L"x"));
    auto question = WaitBox(u.pid());
    ASSERT_TRUE(question);
    EXPECT_EQ(Narrow(question->text), kRetry);
    Put(s.fresh, s.v2);
    Press(*question, IDYES);
    AnswerNotice(u);  // the purge comes once the new version is beside the program
    EXPECT_EQ(u.ExitCode(), 0);
    EXPECT_TRUE(Read(s.installed) == s.v2);
    EXPECT_TRUE(Read(FindBackup(s.installed)) == s.v1);
    EXPECT_EQ(s.Restarted(), "v2|X");
}

TEST(Update, NewVersionThatIsNotAProgramReportsTheFailedRestart) {
    Scene s = MakeScene(L"no programa");
    // A program is only replaced by a program: here the installed file is
    // none either, so the new one is installed and its start fails.
    Put(s.installed, "tampoco es un programa");
    Put(s.fresh, "esto no es un programa");
    Updater u(s.Arguments(L"x"));
    AnswerNotice(u);
    auto box = WaitBox(u.pid());
    ASSERT_TRUE(box);
    EXPECT_NE(Narrow(box->text).find(Narrow(s.installed)), std::string::npos) << Narrow(box->text);
    const HWND w = u.Window();
    EXPECT_TRUE(ShowsFailed(w, Tick3));
    Press(*box, IDOK);
    Sleep(300);
    EXPECT_TRUE(u.Running());
    PostMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_EQ(u.ExitCode(), 3);
    EXPECT_EQ(Read(s.installed), "esto no es un programa");
}

TEST(Update, ClickOnAStepCaptionEndsTheFinalWaitEarly) {
    Scene s = MakeScene(L"clic");
    Updater u(s.Arguments(L"x"));
    AnswerNotice(u);
    const HWND w = u.Window();
    ASSERT_TRUE(WaitUntil(5000, [&] { return Visible(w, Tick3); }));
    const DWORD start = GetTickCount();
    PostMessageW(w, WM_COMMAND, MAKEWPARAM(Espera1, STN_CLICKED), LPARAM(GetDlgItem(w, Espera1)));
    EXPECT_EQ(u.ExitCode(), 0);
    // The wait alone lasts 2000 ms from before the tick showed.
    EXPECT_LT(GetTickCount() - start, 1800u);
}

TEST(Update, PathsWithAccentsEuroAndSpaces) {
    Scene s = MakeScene(L"Año ñandú €", L"Mis Programas ñá€", L"mi programa ñ.exe");
    Updater u(s.Arguments(L"-ú"));
    AnswerNotice(u);
    EXPECT_EQ(u.ExitCode(), 0);
    EXPECT_TRUE(Holds(s.installed, s.v2));
    EXPECT_TRUE(Holds(FindBackup(s.installed), s.v1));
    EXPECT_EQ(s.Restarted(), "v2|-Ú");
}

TEST(Update, InstalledPathWithAWildcardTouchesNothing) {
    Scene s = MakeScene(L"comodin");
    const std::wstring other = s.installed.substr(0, s.installed.rfind(L'\\')) + L"\\otro.exe";
    Put(other, "otro");
    Put(other + L".2026", "otro viejo");
    const std::wstring pattern = s.installed.substr(0, s.installed.rfind(L'\\')) + L"\\*.exe";
    Updater u(s.fresh + L"/" + pattern + L"/X");
    Answer(u, "No se actualizó.\r\n\r\nLa ruta del programa instalado tiene comodines (* o ?):\r\n" +
                  Narrow(pattern), IDOK);
    PostMessageW(u.Window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(u.ExitCode(), 1);
    EXPECT_TRUE(Holds(s.installed, s.v1));
    EXPECT_EQ(Read(other), "otro");
    EXPECT_EQ(Read(other + L".2026"), "otro viejo");
    EXPECT_EQ(CountBackups(s.installed), 0);
}

TEST(Update, EmptyCommandLineWarnsAndWaits) {
    Updater u(L"");
    Answer(u, "No se actualizó.\r\n\r\nLa ruta del programa instalado está vacía.", IDOK);
    const HWND w = u.Window();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(Visible(w, Tick0));
    PostMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_EQ(u.ExitCode(), 1);
}

}  // namespace
}  // namespace e2e
