// The installed program held by others while it is updated, the real exe
// under Wine: the program that starts its own update is waited for by its
// process, a file held as Windows' loader and a virus scanner hold it
// (sharing read and delete) does not hold the update up. Every file of the
// program's folder listed with its SHA-256 before and after.
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <sstream>

#include "e2e/rows.h"
#include "e2e/tree.h"

namespace e2e {
namespace {

struct HeldScene {
    std::wstring dir, program, installed, fresh, log, times;
    std::string v1, v2;
};

HeldScene MakeHeldScene(const std::wstring& name) {
    HeldScene s;
    s.dir = Scratch(name);
    s.program = s.dir + L"Programa\\";
    CreateDirectoryW(s.program.c_str(), nullptr);
    CreateDirectoryW((s.dir + L"share").c_str(), nullptr);
    s.installed = s.program + L"app.exe";
    s.fresh = s.dir + L"share\\app.exe";
    s.log = s.dir + L"reiniciado.log";
    s.times = s.dir + L"tiempos.log";
    s.v1 = Read(Env(L"APP_V1"));
    s.v2 = Read(Env(L"APP_V2"));
    Put(s.installed, s.v1);
    Put(s.installed + L".2025010112", s.v1);  // an earlier backup: the purge deletes it without a word
    Put(s.fresh, s.v2);
    SetEnvironmentVariableW(L"FIXTURE_LOG", s.log.c_str());
    SetEnvironmentVariableW(L"FIXTURE_TIMES", s.times.c_str());
    return s;
}

std::string Shown(const HeldScene& s, const char* when) {
    return std::string(when) + ":\n" + Listed(TreeOf(s.program), [&](const std::string&, const TreeEntry& e) {
               return e.sha256 == Sha256Of(s.v1) ? "v1" : e.sha256 == Sha256Of(s.v2) ? "v2" : "";
           });
}

// The names in the program's folder that this updater writes beside the
// program for a while ("app.exe.actualizador-….tmp").
int TemporaryFiles(const HeldScene& s) {
    int n = 0;
    for (const std::wstring& name : FilesIn(s.program)) n += name.find(L".actualizador-") != std::wstring::npos;
    return n;
}

// The milliseconds a line of the times log gives for `what`, 0 when none.
unsigned long long TimeOf(const std::string& times, const std::string& what) {
    std::istringstream lines(times);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(what + " ", 0) == 0) return std::stoull(line.substr(what.size() + 1));
    return 0;
}

// The program starts its own update and quits 700 ms later: the updater
// waits for its process, and the new version starts only after it exited
// (under Wine a running exe can be renamed though not deleted, as on
// Windows: without the wait it would have stepped aside at once).
TEST(Held, TheProgramThatStartsItsUpdateIsWaitedForByItsProcess) {
    const HeldScene s = MakeHeldScene(L"llamante");
    std::cout << Shown(s, "before");
    const std::wstring call = L"\"" + Env(L"UPDATER_EXE") + L"\" " + s.fresh + L"/" + s.installed + L"/-x";
    SetEnvironmentVariableW(L"FIXTURE_CALLS_UPDATER", call.c_str());
    const bool started = StartDetached(L"\"" + s.installed + L"\"");
    SetEnvironmentVariableW(L"FIXTURE_CALLS_UPDATER", nullptr);
    ASSERT_TRUE(started);
    const std::string times = ReadWhenLines(s.times, 2, 30000);
    std::cout << Shown(s, "after") << "times:\n" << times << "restarted: " << Read(s.log) << "\n";
    const unsigned long long exited = TimeOf(times, "salida"), restarted = TimeOf(times, "inicio v2");
    ASSERT_NE(exited, 0u) << times;
    ASSERT_NE(restarted, 0u) << times;
    EXPECT_GE(restarted, exited);
    EXPECT_TRUE(Holds(s.installed, s.v2));
    EXPECT_TRUE(Holds(FindBackup(s.installed), s.v1));
    EXPECT_EQ(TemporaryFiles(s), 0);  // nothing stepped aside: the caller was gone
}

// Holds a file as Windows' loader and a virus scanner do: open for
// reading, sharing read and delete.
class HeldSharingDelete {
public:
    explicit HeldSharingDelete(const std::wstring& path)
        : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    bool valid() const { return handle_.valid(); }
    void Release() { handle_.Reset(); }

private:
    OwnedHandle handle_;
};

// Held for good that way, the program is updated at once, the new version
// started; the old file is gone from the program's name, and once let go,
// the next run leaves nothing of it.
TEST(Held, AProgramHeldSharingItsDeleteIsUpdatedAtOnce) {
    const HeldScene s = MakeHeldScene(L"compartido");
    std::cout << Shown(s, "before");
    HeldSharingDelete held(s.installed);
    ASSERT_TRUE(held.valid());
    Updater u(s.fresh + L"/" + s.installed + L"/-x");
    EXPECT_EQ(u.ExitCode(20000), 0);
    std::cout << Shown(s, "after, still held");
    EXPECT_TRUE(Holds(s.installed, s.v2));
    EXPECT_TRUE(Holds(FindBackup(s.installed), s.v1));
    EXPECT_EQ(ReadWhenLines(s.log, 1).substr(0, 3), "v2|");
    held.Release();
    Put(s.fresh, s.v1);  // the next update: back to v1, a run of the updater all the same
    Updater next(s.fresh + L"/" + s.installed + L"/-x");
    EXPECT_EQ(next.ExitCode(20000), 0);
    std::cout << Shown(s, "after the next run, let go");
    EXPECT_EQ(TemporaryFiles(s), 0);
}

// Measured, for the record: what Wine does with a delete through a handle
// while a reader that shares the delete has the file open, the plain
// delete and the one that frees the name (POSIX semantics).
TEST(Held, WhatWineDoesWithADeleteWhileAReaderSharesIt) {
    const std::wstring dir = Scratch(L"borrado");
    for (const bool freeing : {false, true}) {
        const std::wstring path = dir + (freeing ? L"posix.bin" : L"plain.bin");
        Put(path, "x");
        HeldSharingDelete reader(path);
        ASSERT_TRUE(reader.valid());
        DWORD code = 0;
        {
            const OwnedHandle file(CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                               OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(file.valid());
            BOOL done;
            if (freeing) {
                FILE_DISPOSITION_INFO_EX info{FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS};
                done = SetFileInformationByHandle(file.get(), static_cast<FILE_INFO_BY_HANDLE_CLASS>(21), &info, sizeof info);
            } else {
                FILE_DISPOSITION_INFO info{TRUE};
                done = SetFileInformationByHandle(file.get(), FileDispositionInfo, &info, sizeof info);
            }
            code = done ? 0 : GetLastError();
        }
        const bool nameTaken = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES || GetLastError() != ERROR_FILE_NOT_FOUND;
        const DWORD attributesError = GetLastError();
        Put(path + L".new", "y");
        const BOOL renamed = MoveFileExW((path + L".new").c_str(), path.c_str(), 0);
        const DWORD renameError = renamed ? 0 : GetLastError();
        std::printf("%s delete: %lu; name still taken while read: %d (%lu); a new file renamed to it: %s (%lu)\n",
                    freeing ? "freeing (POSIX)" : "plain", code, nameTaken, attributesError, renamed ? "yes" : "no",
                    renameError);
        reader.Release();
        if (code == 0 && !freeing) {
            EXPECT_TRUE(nameTaken);  // the fault the rename aside mends
        }
    }
}

}  // namespace
}  // namespace e2e
