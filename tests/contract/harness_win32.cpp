#include <atomic>
#include <thread>
#include <vector>

#include "contract/harness.h"
#include "platform/win32/win32_platform.h"
#include "win32/wine_tools.h"
#include "win32/without_update.h"

namespace {

// Under Wine, the Unix path of a Windows one (its last part need not
// exist); "" elsewhere.
std::string UnixPath(const std::string& path) {
    using UnixFileName = char*(CDECL*)(LPCWSTR);
    const auto unixFileName = reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    char* const unix = unixFileName ? unixFileName(Widen(path).c_str()) : nullptr;
    if (!unix) return "";
    const std::string out = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return out;
}

// Runs a program of /bin under Wine, which starts a Unix program as it
// starts a Windows one. Its handle tells neither its end nor its exit
// code: the caller waits for what it makes (Appears).
void RunUnix(const std::string& program, const std::string& arguments) {
    Utf16 line = Widen("Z:\\bin\\" + program + " " + arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started))
        return;
    const OwnedHandle process(started.hProcess), thread(started.hThread);
    WaitForSingleObject(process.get(), 10000);
}

// Whether the path names something, now or within two seconds.
bool Appears(const std::string& path) {
    for (int i = 0; i < 100; ++i) {
        if (GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
        Sleep(20);
    }
    return false;
}

std::string LowerCase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Under Wine, the prefix's folder of drive letters, each a link to the
// folder it maps ("c:", "z:"), with its "/"; "" elsewhere.
std::string DosDevices() {
    const std::string c = UnixPath("C:\\");  // ".../dosdevices/c:/"
    const auto at = c.rfind("/dosdevices/");
    return at == std::string::npos ? "" : c.substr(0, at + 12);
}

class Win32Harness : public Harness {
public:
    Win32Harness() {
        window_.Create(events_);
        window_.Show();
        window_.DoEvents();
    }
    ~Win32Harness() override {
        OtherProcessesEnd();
        held_.clear();
        for (const auto& [drive, target] : drives_) {
            DefineDosDeviceW(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, Widen(drive).c_str(),
                             Widen(target).c_str());
            if (!DosDevices().empty()) RunUnix("rm", "-f " + Quoted(DosDevices() + LowerCase(drive)));
        }
        SetEscape(false);
        if (window_.hwnd()) DestroyWindow(window_.hwnd());
        MSG m;  // the closed window asked the thread to quit: that is for the program, not us
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    Platform& platform() override { return win32_.platform; }
    Form1& form() override { return form_; }
    int Dpi() override { return window_.dpi(); }

    PixelRect OuterRect() override {
        RECT r;
        GetWindowRect(window_.hwnd(), &r);
        return {r.left, r.top, r.right - r.left, r.bottom - r.top};
    }
    PixelRect ClientRect() override {
        RECT r;
        GetClientRect(window_.hwnd(), &r);
        return {0, 0, r.right, r.bottom};
    }
    PixelRect ControlRect(Control c) override {
        RECT r;
        GetWindowRect(window_.ControlHwnd(c), &r);
        MapWindowPoints(nullptr, window_.hwnd(), reinterpret_cast<POINT*>(&r), 2);
        return {r.left, r.top, r.right - r.left, r.bottom - r.top};
    }
    bool ShownBold(Control c) override { return ShownFont(c).lfWeight >= FW_BOLD; }
    int ShownFontHeight(Control c) override { return -ShownFont(c).lfHeight; }
    LOGFONTW ShownFont(Control c) {
        auto font = HFONT(SendMessageW(window_.ControlHwnd(c), WM_GETFONT, 0, 0));
        LOGFONTW lf{};
        GetObjectW(font, sizeof lf, &lf);
        return lf;
    }
    bool ShownVisible(Control c) override {
        return (GetWindowLongW(window_.ControlHwnd(c), GWL_STYLE) & WS_VISIBLE) != 0;
    }
    bool InFrontOf(Control front, Control back) override {
        for (HWND h = GetWindow(window_.hwnd(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
            if (h == window_.ControlHwnd(front)) return true;
            if (h == window_.ControlHwnd(back)) return false;
        }
        return false;
    }
    bool OnScreen() override { return IsWindow(window_.hwnd()) != FALSE; }
    bool Topmost() override {
        return (GetWindowLongW(window_.hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    }

    bool PaintPending(Control c) override {
        const HWND control = window_.ControlHwnd(c);
        if (GetUpdateRect(control, nullptr, FALSE)) return true;
        const OwnedRegion region(CreateRectRgn(0, 0, 0, 0));
        const bool parentPending = GetUpdateRgn(window_.hwnd(), region.get(), FALSE) > NULLREGION;
        RECT r;
        GetWindowRect(control, &r);
        MapWindowPoints(nullptr, window_.hwnd(), reinterpret_cast<POINT*>(&r), 2);
        return parentPending && RectInRegion(region.get(), &r);
    }
    void PostClose() override { PostMessageW(window_.hwnd(), WM_CLOSE, 0, 0); }
    void PostClick(int step) override {
        const HWND label = window_.ControlHwnd(lblEspera(step));
        PostMessageW(window_.hwnd(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(label), STN_CLICKED),
                     LPARAM(label));
    }
    // A held key repeats, as a keyboard does: a lone synthetic key-down can
    // be lost under Wine when the pointer moves.
    void SetEscape(bool down) override {
        if (repeater_.joinable()) {
            holding_ = false;
            repeater_.join();
        }
        if (down) {
            holding_ = true;
            repeater_ = std::thread([this] {
                while (holding_) {
                    SendEscape(0);
                    Sleep(100);
                }
            });
        } else {
            SendEscape(KEYEVENTF_KEYUP);
        }
    }

    std::string Folder() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        static int n = 0;
        const std::wstring folder = std::wstring(temp) + L"contrato-" +
                                    std::to_wstring(GetCurrentProcessId()) + L"-" +
                                    std::to_wstring(++n) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        return Narrow(folder.c_str());
    }
    // Sharing the file for anything: only the other side's own opening of it
    // can refuse this writer.
    unsigned long Write(const std::string& path, const std::string& content) override {
        const OwnedHandle f(CreateFileW(Widen(path).c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!f.valid()) return GetLastError();
        DWORD written = 0;
        const bool wrote = WriteFile(f.get(), content.data(), DWORD(content.size()), &written, nullptr);
        return wrote ? 0 : GetLastError();
    }
    std::string Read(const std::string& path) override {
        const OwnedHandle f(CreateFileW(Widen(path).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
        if (!f.valid()) return "<missing>";
        std::string content(GetFileSize(f.get(), nullptr), '\0');
        DWORD read = 0;
        if (!content.empty()) ReadFile(f.get(), &content[0], DWORD(content.size()), &read, nullptr);
        return content;
    }
    void HoldOpen(const std::string& path) override {
        held_.emplace_back(CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
    }
    void OpenForWriting(const std::string& path) override {
        held_.emplace_back(CreateFileW(Widen(path).c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
    }
    void MakeReadOnly(const std::string& path) override {
        SetFileAttributesW(Widen(path).c_str(), FILE_ATTRIBUTE_READONLY);
    }
    std::string ShortPath(const std::string& path) override {
        wchar_t shortPath[MAX_PATH];
        const DWORD n = GetShortPathNameW(Widen(path).c_str(), shortPath, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return "";
        const std::string spelled = Narrow(shortPath);
        return spelled == path ? "" : spelled;  // "": no 8.3 names here
    }
    // Windows maps a drive letter for this session; Wine takes a link in
    // its prefix's "dosdevices" folder.
    std::string SecondDrive(const std::string& folder) override {
        const DWORD used = GetLogicalDrives();
        char letter = 'Q';
        while (letter < 'Z' && (used >> (letter - 'A') & 1)) ++letter;
        const std::string drive = std::string(1, letter) + ":", root = drive + "\\";
        const std::string inner = folder.substr(0, folder.size() - 1);  // without its "\"
        const std::string target = inner.substr(0, inner.rfind('\\'));  // its parent
        const std::string through = root + inner.substr(inner.rfind('\\') + 1) + "\\";
        drives_.emplace_back(drive, target);
        if ((!DefineDosDeviceW(0, Widen(drive).c_str(), Widen(target).c_str()) ||
             GetFileAttributesW(Widen(root).c_str()) == INVALID_FILE_ATTRIBUTES) &&
            !DosDevices().empty())
            RunUnix("ln", "-s " + Quoted(UnixPath(target + "\\")) + " " +
                              Quoted(DosDevices() + LowerCase(drive)));
        return Appears(through) ? through : "";
    }
    // Windows makes a symbolic link for an administrator or in developer
    // mode; Wine takes a Unix one.
    bool Link(const std::string& link, const std::string& target, bool hard) override {
        if (hard) return CreateHardLinkW(Widen(link).c_str(), Widen(target).c_str(), nullptr) != FALSE;
        CreateSymbolicLinkW(Widen(link).c_str(), Widen(target).c_str(),
                            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
        if (GetFileAttributesW(Widen(link).c_str()) == INVALID_FILE_ATTRIBUTES &&
            !UnixPath(link).empty())
            RunUnix("ln", "-s " + Quoted(UnixPath(target)) + " " + Quoted(UnixPath(link)));
        return Appears(link);
    }
    bool ReadOnly(const std::string& path) override {
        const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    }
    // Windows makes a directory symbolic link for an administrator or in
    // developer mode; Wine takes a Unix one.
    bool FolderLink(const std::string& link, const std::string& target) override {
        const std::string in = link.substr(0, link.size() - (link.back() == '\\'));
        CreateSymbolicLinkW(Widen(in).c_str(), Widen(target).c_str(),
                            SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
        if (GetFileAttributesW(Widen(in).c_str()) == INVALID_FILE_ATTRIBUTES && !UnixPath(in).empty())
            RunUnix("ln", "-s " + Quoted(UnixPath(target)) + " " + Quoted(UnixPath(in)));
        return Appears(in);
    }
    // From this process: a hold is kept by its handle, not by its process.
    unsigned long RenameAsAnother(const std::string& from, const std::string& to) override {
        return MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), 0) ? 0 : GetLastError();
    }
    // Under Wine, Linux's own mv and ln, which no Windows hold stops.
    bool SwapForLink(const std::string& folder, const std::string& target) override {
        const std::string unix = UnixPath(folder);
        if (unix.empty()) return false;
        RunUnix("mv", Quoted(unix) + " " + Quoted(unix + "-aparte"));
        RunUnix("ln", "-s " + Quoted(UnixPath(target)) + " " + Quoted(unix));
        return Appears(folder + "-aparte") && Appears(folder);
    }
    // The lock holder (tests/contract/lock_holder.cpp), started afresh for
    // each lock; it says through a file whether it took it.
    bool OtherProcessTakes(const std::string& lock) override {
        wchar_t holder[MAX_PATH] = L"";
        GetEnvironmentVariableW(L"LOCK_HOLDER", holder, MAX_PATH);
        const std::string result = Folder() + "cerrojo.txt";
        Utf16 line = Widen(Quoted(Narrow(WindowsPath(holder).c_str())) + " " + Quoted(lock) + " " + Quoted(result));
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
            return false;
        const OwnedHandle thread(started.hThread);
        others_.emplace_back(started.hProcess);
        for (int i = 0; i < 500; ++i) {
            const std::string said = Read(result);
            if (said == "1" || said == "0") return said == "1";
            Sleep(20);
        }
        return false;
    }
    void OtherProcessesEnd() override {
        for (const OwnedHandle& process : others_) {
            TerminateProcess(process.get(), 1);
            WaitForSingleObject(process.get(), 10000);
        }
        others_.clear();
    }
    void SquatLockName(const std::string& lock) override {
        held_.emplace_back(CreateEventW(nullptr, TRUE, FALSE, Widen("Global\\" + lock).c_str()));
    }
    std::string LaunchableProgram() override {
        wchar_t app[MAX_PATH] = L"";
        GetEnvironmentVariableW(L"FIXTURE_APP", app, MAX_PATH);
        log_ = Folder() + "lanzado.log";
        SetEnvironmentVariableW(L"FIXTURE_LOG", Widen(log_).c_str());
        return Narrow(WindowsPath(app).c_str());
    }
    std::string ParametersReceived() override {
        for (int i = 0; i < 100; ++i) {
            const std::string line = Read(log_);
            if (line != "<missing>" && !line.empty() && line.back() == '\n') {
                const auto bar = line.find('|');
                return line.substr(bar + 1, line.size() - bar - 2);
            }
            Sleep(50);
        }
        return "<none>";
    }

private:
    Win32Platform win32_{GetModuleHandleW(nullptr)};
    Win32Window& window_ = win32_.window;
    Form1 form_{win32_.platform};
    WithoutUpdate events_{form_};
    std::vector<OwnedHandle> held_;
    std::vector<OwnedHandle> others_;  // the other processes started
    std::vector<std::pair<std::string, std::string>> drives_;  // drive letters mapped: "Q:", to where
    std::atomic<bool> holding_{false};
    std::thread repeater_;
    std::string log_;
};

}  // namespace

std::unique_ptr<Harness> MakeHarness() { return std::make_unique<Win32Harness>(); }
