#include "e2e/driver.h"
#include "win32/wine_tools.h"

#include <tlhelp32.h>
#include <wincrypt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace e2e {

std::wstring Widen(const std::string& s) {
    if (s.empty()) return {};
    std::wstring w(std::size_t(MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), &w[0], int(w.size()));
    return w;
}

std::string Narrow(const std::wstring& w) {
    if (w.empty()) return {};
    std::string s(std::size_t(WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0,
                                                  nullptr, nullptr)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), &s[0], int(s.size()), nullptr, nullptr);
    return s;
}

std::wstring Env(const wchar_t* name) {
    wchar_t value[MAX_PATH * 2] = L"";
    GetEnvironmentVariableW(name, value, MAX_PATH * 2);
    return WindowsPath(value);
}

bool WaitUntil(int timeoutMs, const std::function<bool()>& condition) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (condition()) return true;
        if (GetTickCount() - start >= DWORD(timeoutMs)) return false;
        Sleep(20);
    }
}

std::wstring Scratch(const std::wstring& name) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp) + L"e2e-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    static int made = 0;  // a fresh folder at each call, so that a repeated test starts clean
    folder += L"\\" + std::to_wstring(++made) + L" " + name + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

void Put(const std::wstring& path, const std::string& bytes) {
    const OwnedHandle f(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    WriteFile(f.get(), bytes.data(), DWORD(bytes.size()), &written, nullptr);
}

std::string Read(const std::wstring& path) {
    const OwnedHandle f(CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    if (!f.valid()) return "<missing>";
    std::string bytes(GetFileSize(f.get(), nullptr), '\0');
    DWORD read = 0;
    if (!bytes.empty()) ReadFile(f.get(), &bytes[0], DWORD(bytes.size()), &read, nullptr);
    return bytes;
}

bool IsBackupName(const std::wstring& name, const std::wstring& installedName) {
    const auto digit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
    const std::size_t n = installedName.size();
    if (name.size() < n + 11 || _wcsnicmp(name.c_str(), installedName.c_str(), n) != 0 || name[n] != L'.')
        return false;
    std::size_t at = n + 1, digits = 0;
    for (; at < name.size() && digit(name[at]); ++at) ++digits;
    if (digits < 10 || digits > 12) return false;
    if (at == name.size()) return true;
    if (name[at] != L'-' || at + 1 == name.size()) return false;
    for (++at; at < name.size(); ++at)
        if (!digit(name[at])) return false;
    return true;
}

std::string ReadWhenLines(const std::wstring& path, std::size_t lines, int timeoutMs) {
    std::string text;
    WaitUntil(timeoutMs, [&] {
        text = Read(path);
        return text != "<missing>" && std::size_t(std::count(text.begin(), text.end(), '\n')) >= lines;
    });
    return text;
}

namespace {
// The files beside the installed one named as its backups; temporary files
// and other names that begin like it are none.
std::vector<std::wstring> Backups(const std::wstring& installed) {
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW data;
    const auto slash = installed.rfind(L'\\');
    const std::wstring folder = installed.substr(0, slash + 1);
    const OwnedFind find(FindFirstFileW((installed + L".*").c_str(), &data));
    if (!find.valid()) return found;
    const std::wstring name = installed.substr(slash + 1);
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsBackupName(data.cFileName, name))
            found.push_back(folder + data.cFileName);
    } while (FindNextFileW(find.get(), &data));
    return found;
}
}  // namespace

std::wstring FindBackup(const std::wstring& installed) {
    const auto all = Backups(installed);
    return all.size() == 1 ? all[0] : L"";
}

int CountBackups(const std::wstring& installed) { return int(Backups(installed).size()); }

std::string Program(const std::wstring& fixture, std::size_t bytes, unsigned seed) {
    std::string program = Read(fixture);
    program.reserve(bytes);
    unsigned x = seed;
    while (program.size() < bytes) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        program.append(reinterpret_cast<const char*>(&x), 4);
    }
    program.resize(bytes);
    return program;
}

Updater::Updater(const std::wstring& arguments) : Updater(arguments, L"") {}

Updater::Updater(const std::wstring& arguments, const std::wstring& workingFolder) {
    std::wstring line = L"\"" + Env(L"UPDATER_EXE") + L"\" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                        workingFolder.empty() ? nullptr : workingFolder.c_str(), &si, &pi))
        return;
    process_.Reset(pi.hProcess);
    thread_.Reset(pi.hThread);
    pid_ = pi.dwProcessId;
}

Updater::Updater(const std::wstring& arguments, const StandardUser& user) {
    OwnedHandle own, standard;
    TOKEN_LINKED_TOKEN linked{};
    DWORD size = 0;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, own.out()) ||
        !GetTokenInformation(own.get(), TokenLinkedToken, &linked, sizeof linked, &size))
        return;
    const OwnedHandle linkedToken(linked.LinkedToken);
    if (!DuplicateTokenEx(linkedToken.get(), MAXIMUM_ALLOWED, nullptr, SecurityImpersonation,
                          TokenPrimary, standard.out()))
        return;
    std::wstring line = L"\"" + (user.exe.empty() ? Env(L"UPDATER_EXE") : user.exe) + L"\" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessAsUserW(standard.get(), nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, &si, &pi))
        return;
    process_.Reset(pi.hProcess);
    thread_.Reset(pi.hThread);
    pid_ = pi.dwProcessId;
}

Updater::~Updater() {
    if (Running()) {
        TerminateProcess(process_.get(), 99);
        WaitForSingleObject(process_.get(), 5000);
    }
}

bool Updater::Running() {
    return process_.valid() && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
}

long Updater::ExitCode(int timeoutMs) {
    if (!process_.valid() || WaitForSingleObject(process_.get(), DWORD(timeoutMs)) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
    return long(code);
}

bool IsElevated(HANDLE process) {
    OwnedHandle token;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    return OpenProcessToken(process, TOKEN_QUERY, token.out()) &&
           GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) &&
           elevation.TokenIsElevated != 0;
}

std::vector<DWORD> ChildrenOf(DWORD parent) {
    std::vector<DWORD> children;
    if (parent == 0) return children;  // no process: what Wine started from Linux has 0 for a parent
    const OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    if (!snapshot.valid() || !Process32FirstW(snapshot.get(), &entry)) return children;
    do {
        if (entry.th32ParentProcessID == parent && entry.th32ProcessID != parent)
            children.push_back(entry.th32ProcessID);
    } while (Process32NextW(snapshot.get(), &entry));
    return children;
}

Process::Process(DWORD pid)
    : handle_(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, pid)) {}

long Process::ExitCode(int timeoutMs) {
    if (!handle_.valid() || WaitForSingleObject(handle_.get(), DWORD(timeoutMs)) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    GetExitCodeProcess(handle_.get(), &code);
    return long(code);
}

Threads::Threads(DWORD pid) {
    const OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    if (!snapshot.valid() || !Thread32First(snapshot.get(), &entry)) return;
    do {
        if (entry.th32OwnerProcessID != pid) continue;
        OwnedHandle thread(OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID));
        if (thread.valid()) threads_.push_back(std::move(thread));
    } while (Thread32Next(snapshot.get(), &entry));
}

void Threads::Suspend() {
    if (suspended_) return;
    suspended_ = true;
    for (const OwnedHandle& thread : threads_) SuspendThread(thread.get());
}

void Threads::Resume() {
    if (!suspended_) return;
    suspended_ = false;
    for (const OwnedHandle& thread : threads_) ResumeThread(thread.get());
}

namespace {
struct Search {
    DWORD pid;
    const wchar_t* cls;
    HWND found;
};

BOOL CALLBACK FindOfProcess(HWND h, LPARAM lp) {
    auto* s = reinterpret_cast<Search*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    wchar_t cls[64];
    GetClassNameW(h, cls, 64);
    if (pid == s->pid && wcscmp(cls, s->cls) == 0 && IsWindowVisible(h)) {
        s->found = h;
        return FALSE;
    }
    return TRUE;
}

std::wstring WindowText(HWND h) {
    wchar_t text[4096] = L"";
    GetWindowTextW(h, text, 4096);
    return text;
}
}  // namespace

HWND Find(DWORD pid, const wchar_t* cls) {
    Search s{pid, cls, nullptr};
    EnumWindows(FindOfProcess, LPARAM(&s));
    return s.found;
}

HWND Updater::Window(int timeoutMs) {
    HWND found = nullptr;
    WaitUntil(timeoutMs, [&] { return (found = Find(pid(), kWindowClass)) != nullptr; });
    return found;
}

std::optional<Box> WaitBox(DWORD pid, int timeoutMs) {
    // Read as soon as the box shows its text: a held key may close it soon after.
    Box box;
    const bool found = WaitUntil(timeoutMs, [&] {
        box.hwnd = Find(pid, L"#32770");
        if (!box.hwnd) return false;
        box.text = WindowText(GetDlgItem(box.hwnd, 0xFFFF));
        box.title = WindowText(box.hwnd);
        box.owner = GetWindow(box.hwnd, GW_OWNER);
        return !box.text.empty();
    });
    if (!found) return {};
    return box;
}

bool Press(const Box& box, int buttonId) {
    HWND button = GetDlgItem(box.hwnd, buttonId);
    if (!button) return false;
    DWORD_PTR result;
    SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 2000, &result);
    return WaitUntil(5000, [&] { return !IsWindow(box.hwnd) || !IsWindowVisible(box.hwnd); });
}

std::wstring Text(HWND window, int id) { return WindowText(GetDlgItem(window, id)); }

std::wstring Caption(HWND window) { return WindowText(window); }

bool ShowsFailed(HWND window, int tickId) {
    if (!Visible(window, PictureError)) return false;
    const RECT cross = Rect(window, PictureError), tick = Rect(window, tickId);
    return cross.left == tick.left && cross.top == tick.top;
}

RECT Rect(HWND window, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(window, id), &r);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

bool Visible(HWND window, int id) {
    return (GetWindowLongW(GetDlgItem(window, id), GWL_STYLE) & WS_VISIBLE) != 0;
}

namespace {
int TextWidth(const std::wstring& text, const wchar_t* face, double points, bool bold) {
    const WindowDC dc(nullptr);
    const OwnedFont font(CreateFontW(-int(std::lround(points * Dpi() / 72.0)), 0, 0, 0,
                                     bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0,
                                     0, face));
    const SelectedObject selected(dc.get(), font.get());
    SIZE size{};
    GetTextExtentPoint32W(dc.get(), text.c_str(), int(text.size()), &size);
    return size.cx;
}
}  // namespace

bool ShownBold(HWND window, int id, const wchar_t* face, double points) {
    const RECT r = Rect(window, id);
    const int width = r.right - r.left;
    const std::wstring text = Text(window, id);
    return std::abs(width - TextWidth(text, face, points, true)) <
           std::abs(width - TextWidth(text, face, points, false));
}

int Dpi() {
    const WindowDC screen(nullptr);
    return GetDeviceCaps(screen.get(), LOGPIXELSX);
}

EscapeHeld::EscapeHeld(DWORD untilBoxOf)
    : focus_(CreateWindowExW(0, L"STATIC", L"driver", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40,
                             nullptr, nullptr, GetModuleHandleW(nullptr), nullptr)),
      untilBoxOf_(untilBoxOf) {
    SetForegroundWindow(focus_);
    SetFocus(focus_);
    repeater_ = std::thread([this] {
        while (holding_) {
            if (untilBoxOf_ != 0 && Find(untilBoxOf_, L"#32770")) break;
            SendEscape(0);
            for (int i = 0; i < 10 && holding_; ++i) {  // 100 ms, watching for the box
                if (untilBoxOf_ != 0 && Find(untilBoxOf_, L"#32770")) break;
                Sleep(10);
            }
        }
        SendEscape(KEYEVENTF_KEYUP);
    });
}

EscapeHeld::~EscapeHeld() {
    holding_ = false;
    repeater_.join();
    DestroyWindow(focus_);
}

FileHeld::FileHeld(const std::wstring& path)
    : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                          nullptr)) {}

bool Screenshot(const std::wstring& path) {
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    const WindowDC screen(nullptr);
    const OwnedMemoryDC memory(CreateCompatibleDC(screen.get()));
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    const OwnedBitmap bitmap(
        CreateDIBSection(screen.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    {
        const SelectedObject selected(memory.get(), bitmap.get());
        BitBlt(memory.get(), 0, 0, w, h, screen.get(), 0, 0, SRCCOPY);
    }
    const DWORD stride = DWORD((w * 3 + 3) & ~3), size = stride * DWORD(h);
    BITMAPFILEHEADER fh{};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
    fh.bfSize = fh.bfOffBits + size;
    const OwnedHandle f(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!f.valid()) return false;
    DWORD written = 0;
    WriteFile(f.get(), &fh, sizeof fh, &written, nullptr);
    WriteFile(f.get(), &bi.bmiHeader, sizeof bi.bmiHeader, &written, nullptr);
    WriteFile(f.get(), bits, size, &written, nullptr);
    return true;
}

std::map<std::wstring, std::string> Listing(const std::wstring& folder) {
    std::map<std::wstring, std::string> files;
    for (const std::wstring& name : FilesIn(folder)) files[name] = Read(folder + name);
    return files;
}

std::string Describe(const std::map<std::wstring, std::string>& listing) {
    std::string out;
    for (const auto& [name, bytes] : listing) {
        unsigned long sum = 2166136261ul;  // FNV-1a over the whole content
        for (unsigned char c : bytes) sum = (sum ^ c) * 16777619ul & 0xFFFFFFFFul;
        char line[64];
        std::snprintf(line, sizeof line, " %zu bytes, fnv %08lx\n", bytes.size(), sum);
        out += "  " + Narrow(name) + line;
    }
    return out;
}

bool StartDetached(std::wstring commandLine) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
        return false;
    const OwnedHandle process(pi.hProcess), thread(pi.hThread);  // not waited for
    return true;
}

bool LinuxShell(const std::string& command, int timeoutMs) {
    static int runs = 0;
    const std::string status =
        "/tmp/e2e-shell-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++runs);
    const std::wstring script = Widen(command) + L"; echo $? >" + Widen(status);
    if (!StartDetached(WindowsPath(L"/bin/sh") + L" -c \"" + script + L"\"")) return false;
    const std::wstring windowsStatus = WindowsPath(Widen(status));
    std::string code;
    WaitUntil(timeoutMs, [&] {
        code = Read(windowsStatus);
        return code != "<missing>" && !code.empty() && code.back() == '\n';
    });
    DeleteFileW(windowsStatus.c_str());
    return code == "0\n";
}

long long FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    const OwnedFind find(FindFirstFileW((folder + L"*").c_str(), &data));
    if (!find.valid()) return names;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
    } while (FindNextFileW(find.get(), &data));
    std::sort(names.begin(), names.end());
    return names;
}

void Kill(DWORD pid) {
    const OwnedHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
    if (!process.valid()) return;
    TerminateProcess(process.get(), 9);
    WaitForSingleObject(process.get(), 10000);
}

namespace {
bool CanCreateIn(const std::wstring& folder) {
    const OwnedHandle probe(CreateFileW((folder + L"prueba-del-test.tmp").c_str(), GENERIC_WRITE, 0,
                                        nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    return probe.valid();
}
}  // namespace

// Wine starts a Linux program as it is; neither its end nor its exit code
// comes back through Wine: judged by what it did.
ImmutableFolder::ImmutableFolder(const std::wstring& folder) : folder_(folder) {
    static int made = 0;
    const std::string unix = UnixPath(folder);
    const std::string mark = "/tmp/e2e-carpeta-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made);
    lift_ = WindowsPath(Widen(mark + ".abrir"));
    // It says when the flag is set (a file made in the folder to find that
    // out could be caught by the flag before its delete, and stay); then it
    // waits, at most ten minutes, to be told to lift it.
    const std::string script = "chattr +i '" + unix + "' && touch " + mark + ".cerrada; i=0; until [ -e " + mark +
                               ".abrir ] || [ $i -ge 60000 ]; do sleep 0.01; i=$((i+1)); done; chattr -i '" + unix +
                               "'; rm -f " + mark + ".abrir " + mark + ".cerrada";
    started_ = !unix.empty() && StartDetached(WindowsPath(L"/bin/sh") + L" -c \"" + Widen(script) + L"\"");
    // A Linux program may start late under Wine on a loaded machine.
    const std::wstring closed = WindowsPath(Widen(mark + ".cerrada"));
    set_ = started_ && WaitUntil(20000, [&] { return Read(closed) != "<missing>"; }) && !CanCreateIn(folder);
}

bool ImmutableFolder::Lift() {
    if (!started_) return CanCreateIn(folder_);
    started_ = false;
    Put(lift_, "");
    return WaitUntil(20000, [&] { return CanCreateIn(folder_); });
}

std::string UnixPath(const std::wstring& path) {
    using ToUnix = char*(CDECL*)(const wchar_t*);
    const auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* unix = toUnix ? toUnix(path.c_str()) : nullptr;
    if (!unix) return "";
    const std::string out = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return out;
}

namespace {
std::string Quoted(const std::string& s) { return "'" + s + "'"; }
}  // namespace

// Wine's CreateSymbolicLinkW may answer TRUE and make nothing: the link is
// judged by what is there.
bool SymbolicLink(const std::wstring& link, const std::wstring& target) {
    const auto made = [&] { return GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES; };
    CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    if (!made() && !UnixPath(link).empty())
        LinuxShell("ln -s " + Quoted(UnixPath(target)) + " " + Quoted(UnixPath(link)));
    return made();
}

namespace {
void CloseStore(HCERTSTORE store) { CertCloseStore(store, 0); }
void FreeCertificate(PCCERT_CONTEXT c) { CertFreeCertificateContext(c); }
}  // namespace

std::wstring TrustRoot(const std::string& der) {
    const Owned<HCERTSTORE, CloseStore> root(CertOpenSystemStoreW(0, L"ROOT"));
    Owned<PCCERT_CONTEXT, FreeCertificate> added;
    if (!root.valid() ||
        !CertAddEncodedCertificateToStore(root.get(), X509_ASN_ENCODING,
                                          reinterpret_cast<const BYTE*>(der.data()), DWORD(der.size()),
                                          CERT_STORE_ADD_REPLACE_EXISTING, added.out()))
        return L"";
    BYTE hash[20];
    DWORD size = sizeof hash;
    if (!CertGetCertificateContextProperty(added.get(), CERT_SHA1_HASH_PROP_ID, hash, &size)) return L"";
    wchar_t hex[41];
    for (int i = 0; i < 20; ++i) swprintf(hex + 2 * i, 3, L"%02X", hash[i]);
    return L"Software\\Microsoft\\SystemCertificates\\ROOT\\Certificates\\" + std::wstring(hex);
}

TrustedTestCa::TrustedTestCa() {
    const std::string der = Read(Env(L"SIGNED_FIXTURES") + L"\\ca.der");
    if (der != "<missing>") key_ = TrustRoot(der);
}

TrustedTestCa::~TrustedTestCa() {
    if (!key_.empty()) RegDeleteKeyW(HKEY_CURRENT_USER, key_.c_str());
}

}  // namespace e2e
