// The new version as the real exe installs it under Wine: only what it is
// (no empty file, no web page in place of a program), held from its check
// until the end and compared byte for byte, the backup a second name of the
// program, and a crashed run's program put back from its own backup.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "e2e/rows.h"

namespace e2e {
namespace {

// The volume and index of a file: what it is, whatever its name; "" when it
// cannot be opened.
std::string FileIdentity(const std::wstring& path) {
    const OwnedHandle f(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!f.valid() || !GetFileInformationByHandle(f.get(), &info)) return "";
    return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
           std::to_string(info.nFileIndexLow);
}

bool ReadOnly(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

const std::wstring kFutureStamp = L".209912312359";  // a stray named like a backup of 2099

// A run that crashed after the delete: no program, its whole backup beside
// it, and a read-only stray whose stamp lies in the future.
void Crashed(Layout& f) {
    ProgramGoneAfterItsBackup(f);
    Put(f.installed + kFutureStamp, "keepme");
    SetFileAttributesW((f.installed + kFutureStamp).c_str(), FILE_ATTRIBUTE_READONLY);
}

const Row kRows[] = {
    {"empty_new_version_refused", [](Layout& f) { return Refusal(f, f.fresh, f.installed); },
     {kRefused + "La nueva versión está vacía o no se puede leer:\r\n%N"}, 1, Unchanged,
     [](Layout& f) { Put(f.fresh, ""); }},
    {"web_page_as_new_version_refused", [](Layout& f) { return Refusal(f, f.fresh, f.installed); },
     {kRefused + "La nueva versión no es un programa de Windows:\r\n%N"}, 1, Unchanged,
     [](Layout& f) {
         Put(f.fresh, "<!DOCTYPE html>\n<html><head><title>404</title></head><body>No encontrado</body></html>\n");
     }},
    {"backup_is_the_program_under_a_second_name",
     [](Layout& f) {
         return WhileProgramHeld(f, [&](Outcome&) {
             // Under Wine on ext4 the volume has links (on FAT32 the backup is a copy).
             const std::wstring backup = FindBackup(f.installed);
             EXPECT_NE(backup, L"");
             EXPECT_NE(FileIdentity(f.installed), "");
             EXPECT_EQ(FileIdentity(backup), FileIdentity(f.installed)) << Narrow(backup);
         });
     },
     {}, 0, UpdatedAndStarted},
    {"crashed_run_with_the_new_version_unreachable_puts_the_backup_back",
     [](Layout& f) {
         Outcome out;
         Updater u(f.fresh + L"/" + f.installed + L"/x");
         Take(u, f, out, IDNO);  // the retry question
         Take(u, f, out);
         CloseWindow(u);
         out.code = u.ExitCode();
         EXPECT_TRUE(ReadOnly(f.installed + kFutureStamp));
         return out;
     },
     {kRetry, "No se instaló la nueva versión.\r\nSe devolvió a su sitio la versión anterior:\r\n%E"}, 1,
     [](View& v, const Layout& f) { v[Named(f, f.installed)] = "v1"; },
     [](Layout& f) {
         Crashed(f);
         DeleteFileW(f.fresh.c_str());
     }},
};

class NewVersion : public ::testing::TestWithParam<Row> {};

TEST_P(NewVersion, BoxesExitCodeAndFolder) { PlayRow(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Scenarios, NewVersion, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the new version rewritten in place while the updater copies it ----

// Who rewrites the published file: a Windows program of the same machine,
// whose opening for writing the updater's hold refuses; or a Linux program,
// past Wine's sharing rules, as a server that writes its own files under a
// share ignores a client's.
enum class Writer { Windows, Linux };

struct Rewrite {
    const char* name;
    Writer writer;
};

// A big program, so that the copy takes long enough to be caught under way.
constexpr std::size_t kBig = 64u << 20;

// Writes `bytes` over the file from its start, once the file can be opened
// for writing; records each refusal's code meanwhile.
class WindowsWriter {
public:
    WindowsWriter(const std::wstring& path, const std::string& bytes)
        : thread_([this, path, &bytes] {
              const DWORD start = GetTickCount();
              while (GetTickCount() - start < 60000) {
                  const OwnedHandle f(CreateFileW(path.c_str(), GENERIC_WRITE,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                  nullptr, OPEN_EXISTING, 0, nullptr));
                  if (!f.valid()) {
                      if (refusals_.empty()) refusals_.push_back(GetLastError());
                      Sleep(20);
                      continue;
                  }
                  DWORD written = 0;
                  for (std::size_t at = 0; at < bytes.size(); at += written)
                      if (!WriteFile(f.get(), bytes.data() + at, DWORD(std::min<std::size_t>(1u << 20, bytes.size() - at)),
                                     &written, nullptr))
                          break;
                  FlushFileBuffers(f.get());
                  break;
              }
              done_ = true;
          }) {}
    ~WindowsWriter() { thread_.join(); }
    bool done() const { return done_; }
    const std::vector<DWORD>& refusals() const { return refusals_; }

private:
    std::vector<DWORD> refusals_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

class Rewritten : public ::testing::TestWithParam<Rewrite> {};
void PrintTo(const Rewrite& r, std::ostream* os) { *os << r.name; }

// The copy is caught under way and the published file rewritten from its
// start with a third version. Whatever the order of the writes and reads,
// the installed path ends with the old version, the new one as it was, or
// the one published last, whole; the exit code says which: 1 for the old
// one, 0 for a new one. A retry question is answered "Yes" once the writer
// is done, "No" after that.
TEST_P(Rewritten, InstalledIsOneWholeVersionAndTheExitCodeSaysWhich) {
    const Rewrite& r = GetParam();
    bool caught = false;
    for (int attempt = 1; !caught && attempt <= 3; ++attempt) {
        Layout f = Lay(Widen(r.name) + L" " + std::to_wstring(attempt));
        f.v1 = Program(Env(L"APP_V1"), kBig, 1);
        f.v2 = Program(Env(L"APP_V2"), kBig, 2);
        f.v3 = Program(Env(L"APP_V2"), kBig, 3);
        f.v3[0x50] ^= 0x20;  // its first bytes differ too: a letter of the DOS stub's message
        Put(f.installed, f.v1);
        Put(f.fresh, f.v2);
        const std::wstring published = f.dir + L"publicada.exe";  // what the writer writes
        Put(published, f.v3);
        const View before = Seen(f);

        Updater u(f.fresh + L"/" + f.installed + L"/x");
        const std::wstring temporary = f.installed + L".actualizador-nueva.tmp";
        // A Linux program starts late under Wine: it is started now and
        // waits by itself (for up to a minute) for the copy's first bytes.
        std::atomic<bool> linuxDone{false};
        std::thread linux;
        if (r.writer == Writer::Linux)
            linux = std::thread([&] {
                LinuxShell("i=0; until [ -s '" + UnixPath(temporary) + "' ] || [ $i -ge 12000 ]; do sleep 0.005; i=$((i+1)); done; "
                           "dd if='" + UnixPath(published) + "' of='" + UnixPath(f.fresh) +
                               "' bs=1M conv=notrunc,fsync status=none",
                           90000);
                linuxDone = true;
            });
        const bool underWay = WaitUntil(60000, [&] {
            const long long size = FileSize(temporary);
            return (size > 0 && size < (long long)kBig) || !u.Running();
        }) && u.Running();
        if (!underWay) {
            printf("%s: the copy was not seen under way in attempt %d\n", r.name, attempt);
            if (linux.joinable()) linux.join();
            continue;
        }
        caught = true;
        Outcome out;
        std::optional<WindowsWriter> windows;
        if (r.writer == Writer::Windows) windows.emplace(f.fresh, f.v3);
        const auto writerDone = [&] { return windows ? windows->done() : linuxDone.load(); };
        bool answered = false, declined = false;
        while (u.Running()) {
            if (auto box = WaitBox(u.pid(), 500)) {
                out.boxes.push_back(Normalized(f, Narrow(box->text)));
                if (out.boxes.back() != kRetry) {
                    Press(*box, IDOK);
                    continue;
                }
                WaitUntil(60000, writerDone);
                declined = answered;
                Press(*box, answered ? IDNO : IDYES);
                answered = true;
            } else if (declined && FileSize(f.installed) == (long long)kBig) {
                CloseWindow(u);  // the program is back: the user closes the window
            }
        }
        out.code = u.ExitCode();
        if (linux.joinable()) linux.join();
        WaitUntil(60000, writerDone);
        if (windows) {
            // Held: nobody wrote it until the update was over. What was
            // checked and copied is the new version as it was.
            EXPECT_EQ(windows->refusals(), std::vector<DWORD>{ERROR_SHARING_VIOLATION});
            EXPECT_EQ(out.boxes, std::vector<std::string>{});
            EXPECT_EQ(out.code, 0);
            EXPECT_EQ(Read(f.installed), f.v2);
        }
        windows.reset();

        // The folder: the earlier backup purged, this run's backup holds
        // the old version, the share holds the version published last.
        View expected = before;
        BackedUp(expected, f);
        expected[Named(f, f.fresh)] = "v3";
        View seen = Seen(f);
        const std::string installed = seen[Named(f, f.installed)];
        printf("%s: installed %s, exit code %ld, boxes %zu\n", r.name, installed.c_str(), out.code,
               out.boxes.size());
        EXPECT_TRUE(installed == "v1" || installed == "v2" || installed == "v3") << installed;
        EXPECT_EQ(out.code, installed == "v1" ? 1 : 0);
        expected[Named(f, f.installed)] = installed;
        if (installed != "v1") expected[Named(f, f.log)] = "v2|X\n";  // both new versions are version 2's program
        EXPECT_EQ(seen, expected);
        for (const std::string& box : out.boxes) EXPECT_EQ(box, kRetry);
    }
    EXPECT_TRUE(caught) << "the copy was never seen under way";
}

INSTANTIATE_TEST_SUITE_P(Writers, Rewritten,
                         ::testing::Values(Rewrite{"writer_of_windows", Writer::Windows},
                                           Rewrite{"writer_of_linux", Writer::Linux}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
