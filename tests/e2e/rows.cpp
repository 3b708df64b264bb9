#include "e2e/rows.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace e2e {

const wchar_t kEarlierStamp[] = L".2025010112";
const std::string kRefused = "No se actualizó.\r\n\r\n";
const std::string kRetry = "No se actualizó.\r\n\r\n¿Desea reintentarlo?";
const std::string kCancel = "Cancelada la actualización por el usuario";
const std::string kBusy = "Ya se está actualizando este programa. Espere, por favor...";

namespace {
// Today's date as a backup's stamp begins: YYYYMMDD.
std::wstring Today() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t day[16];
    swprintf(day, 16, L"%04d%02d%02d", now.wYear, now.wMonth, now.wDay);
    return day;
}
}  // namespace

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
    f.day = Today();
    f.v1 = Read(Env(L"APP_V1"));
    f.v2 = Read(Env(L"APP_V2"));
    Put(f.installed, f.v1);
    Put(f.installed + kEarlierStamp, "copia de una actualizacion anterior");
    Put(f.fresh, f.v2);
    SetEnvironmentVariableW(L"FIXTURE_LOG", f.log.c_str());
    return f;
}

void Rename(Layout& f, const std::wstring& file) {
    const std::wstring installed = f.program + file;
    MoveFileW(f.installed.c_str(), installed.c_str());
    MoveFileW((f.installed + kEarlierStamp).c_str(), (installed + kEarlierStamp).c_str());
    f.installed = installed;
}

void ProgramGoneAfterItsBackup(Layout& f) {
    Put(f.installed + kEarlierStamp, f.v1);
    DeleteFileW(f.installed.c_str());
}

namespace {
// For a backup that this run made (its stamp of the day the row began, or
// of today), its "-N" or "", else nothing.
std::optional<std::wstring> ThisRunsBackup(const Layout& f, const std::wstring& path) {
    const std::size_t slash = f.installed.rfind(L'\\') + 1;
    if (path.compare(0, slash, f.installed, 0, slash) != 0 || path == f.installed + kEarlierStamp ||
        !IsBackupName(path.substr(slash), f.installed.substr(slash)))
        return {};
    const std::wstring stamp = path.substr(f.installed.size() + 1);
    if (stamp.compare(0, 8, f.day) != 0 && stamp.compare(0, 8, Today()) != 0) return {};
    const std::size_t dash = stamp.find(L'-');
    return dash == std::wstring::npos ? std::wstring() : stamp.substr(dash);
}

// Every file of the row's folder and of its two subfolders.
std::map<std::wstring, std::string> Everything(const Layout& f) {
    std::map<std::wstring, std::string> all;
    for (const std::wstring& sub : {std::wstring(), std::wstring(L"Programa instalado\\"),
                                    std::wstring(L"share\\")})
        for (const auto& [name, bytes] : Listing(f.dir + sub)) all[sub + name] = bytes;
    return all;
}
}  // namespace

std::string Named(const Layout& f, const std::wstring& path) { return Narrow(path.substr(f.dir.size())); }

std::string NewBackup(const Layout& f) { return Named(f, f.installed) + ".<copia de esta vez>"; }

View Seen(const Layout& f) {
    View view;
    for (const auto& [name, bytes] : Everything(f)) {
        std::string shown = bytes == f.v1                     ? "v1"
                            : bytes == f.v2                   ? "v2"
                            : !f.v3.empty() && bytes == f.v3  ? "v3"
                            : bytes.size() > 4096 ? "<" + std::to_string(bytes.size()) + " other bytes>"
                                                  : bytes;
        if (const auto copy = ThisRunsBackup(f, f.dir + name)) {
            view[NewBackup(f) + Narrow(*copy)] = shown;
        } else {
            view[Narrow(name)] = shown;
        }
    }
    return view;
}

std::vector<std::string> SortedLines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

::testing::AssertionResult Holds(const std::wstring& path, const std::string& bytes) {
    const std::string actual = Read(path);
    if (actual == bytes) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Narrow(path) << " holds "
                                         << (actual == "<missing>" ? actual : std::to_string(actual.size()) + " other bytes")
                                         << ", not the " << bytes.size() << " expected";
}

std::wstring Upper(std::wstring s) {
    CharUpperBuffW(&s[0], DWORD(s.size()));
    return s;
}

std::string Normalized(const Layout& f, std::string text) {
    for (const auto& [path, mark] : f.marks)
        for (std::size_t at = 0; (at = text.find(Narrow(path), at)) != std::string::npos;)
            text.replace(at, Narrow(path).size(), mark);
    const std::string installed = Narrow(f.installed), earlier = Narrow(f.installed + kEarlierStamp);
    for (std::size_t at = 0; (at = text.find(earlier, at)) != std::string::npos;)
        text.replace(at, earlier.size(), "%E");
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
          {Narrow(f.share), "%S"}, {trimmed(f.share), "%s"}, {Narrow(f.dir), "%D"}}) {
        for (std::size_t at = 0; (at = text.find(path, at)) != std::string::npos;)
            text.replace(at, path.size(), mark);
    }
    return text;
}

std::optional<Box> Take(Updater& u, const Layout& f, Outcome& out, int button) {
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

void CloseWindowOver(Updater& u, const std::optional<Box>& box) {
    CloseWindow(u);
    if (box) {
        EXPECT_TRUE(WaitUntil(3000, [&] { return !IsWindow(box->hwnd); }));
    }
}

void RefusedToTheEnd(Updater& u, const Layout& f, Outcome& out, bool boxTaken) {
    if (!boxTaken) Take(u, f, out);
    CloseWindow(u);
    const DWORD start = GetTickCount();
    while (u.Running() && GetTickCount() - start < 10000)
        if (auto box = WaitBox(u.pid(), 200)) {
            out.boxes.push_back(Normalized(f, Narrow(box->text)));
            Press(*box, IDOK);
        }
    out.code = u.ExitCode();
}

Outcome Refusal(const Layout& f, const std::wstring& fresh, const std::wstring& installed) {
    Outcome out;
    Updater u(fresh + L"/" + installed + L"/x");
    RefusedToTheEnd(u, f, out);
    return out;
}

void ToTheEnd(Updater& u, const Layout& f, Outcome& out) {
    const DWORD start = GetTickCount();
    while (u.Running() && GetTickCount() - start < 30000)
        if (auto box = WaitBox(u.pid(), 200)) {
            out.boxes.push_back(Normalized(f, Narrow(box->text)));
            Press(*box, IDOK);
        }
    if (u.Running()) CloseWindow(u);
    out.code = u.ExitCode();
}

Outcome Played(const Layout& f, const std::wstring& arguments) {
    Outcome out;
    Updater u(arguments);
    ToTheEnd(u, f, out);
    return out;
}

bool UntilDeleteRefused(Updater& u) {
    const HWND w = u.Window();
    return w && WaitUntil(8000, [&] { return ShowsFailed(w, Tick1); });
}

Outcome WhileProgramHeld(Layout& f, const std::function<void(Outcome&)>& meanwhile) {
    Outcome out;
    FileHeld held(f.installed);
    Updater first(f.fresh + L"/" + f.installed + L"/x");
    EXPECT_TRUE(UntilDeleteRefused(first));
    meanwhile(out);
    held.Release();
    ToTheEnd(first, f, out);
    return out;
}

bool UntilItWaitsForAnother(Updater& u) {
    const HWND w = u.Window();
    // It waits up to 3 s for a folder another updater works in before it
    // counts that one as at work on its program.
    return w && WaitUntil(20000, [&] { return Narrow(Text(w, Label1)) == kBusy || !u.Running(); }) &&
           u.Running();
}

std::wstring ShortName(const std::wstring& path) {
    wchar_t buffer[MAX_PATH];
    const DWORD n = GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(buffer) : path;
}

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

void Unchanged(View&, const Layout&) {}

void BackedUp(View& v, const Layout& f) {
    v.erase(Named(f, f.installed + kEarlierStamp));
    v[NewBackup(f)] = "v1";
}

void UpdatedAndStarted(View& v, const Layout& f) {
    BackedUp(v, f);
    v[Named(f, f.installed)] = "v2";
    v[Named(f, f.log)] = "v2|X\n";
}

void PlayRow(const Row& row) {
    Layout f = Lay(Widen(row.name));
    if (row.prepare) row.prepare(f);
    View expected = Seen(f);
    row.after(expected, f);
    const Outcome out = row.play(f);
    EXPECT_EQ(out.boxes, row.boxes);
    EXPECT_EQ(out.code, row.code);
    EXPECT_EQ(Seen(f), expected);
}

}  // namespace e2e
