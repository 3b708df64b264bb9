// Which file a path names: one file's true name and key under each of its
// spellings, a missing file's by its folder, and what cannot be reached.
#include <gtest/gtest.h>

#include <iostream>
#include <utility>
#include <vector>

#include "contract/harness.h"
#include "update/backup_names.h"

namespace {

std::string UpperCase(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

using Spellings = std::vector<std::pair<std::string, std::string>>;  // what, the path

class GuardContract : public ::testing::Test {
protected:
    std::unique_ptr<Harness> h = MakeHarness();
    Guard& guard = h->platform().guard;
    const std::string dir = h->Folder();

    // The spellings of `name` in `dir` that this system can make; says
    // which it cannot.
    Spellings SpellingsOf(const std::string& name, const std::string& shortPath) {
        const std::string path = dir + name;
        Spellings s = {
            {"other case", UpperCase(path)},
            {"trailing dot and blank", path + ". ."},
            {"\".\" and \"..\"", dir + "sub\\..\\.\\" + name},
            {"\\\\.\\ before it", "\\\\.\\" + path},
            {"\\\\?\\ before it", "\\\\?\\" + path},
        };
        if (!shortPath.empty())
            s.push_back({"8.3 short name", shortPath});
        else
            std::cout << "[   NOTE   ] no 8.3 names here\n";
        const std::string drive = h->SecondDrive(dir);
        if (!drive.empty())
            s.push_back({"another drive letter", drive + name});
        else
            std::cout << "[   NOTE   ] no drive letter could be mapped here\n";
        return s;
    }
};

TEST_F(GuardContract, EverySpellingOfAFileHasItsTrueNameAndKey) {
    const std::string file = dir + "programa largo.exe";
    h->Write(file, "v1");
    h->Write(dir + "otro.exe", "v1");  // the same bytes, another file
    Spellings spellings = SpellingsOf("programa largo.exe", h->ShortPath(file));
    if (h->Link(dir + "enlace.exe", file, false))
        spellings.push_back({"symbolic link", dir + "enlace.exe"});
    else
        std::cout << "[   NOTE   ] no symbolic link could be made here\n";

    const std::string trueName = guard.TrueName(file), key = guard.FileKey(file);
    EXPECT_EQ(FileNameOf(trueName), "programa largo.exe");
    EXPECT_NE(key, "");
    EXPECT_NE(key, guard.FileKey(dir + "otro.exe"));
    for (const auto& [what, path] : spellings) {
        EXPECT_EQ(guard.TrueName(path), trueName) << what << ": " << path;
        EXPECT_EQ(guard.FileKey(path), key) << what << ": " << path;
    }
}

TEST_F(GuardContract, HardLinkIsTheSameFileUnderItsOwnName) {
    const std::string file = dir + "programa.exe";
    h->Write(file, "v1");
    ASSERT_TRUE(h->Link(dir + "duro.exe", file, true));
    EXPECT_EQ(guard.FileKey(dir + "duro.exe"), guard.FileKey(file));
    EXPECT_EQ(guard.TrueName(dir + "duro.exe"), FolderOf(guard.TrueName(file)) + "duro.exe");
}

TEST_F(GuardContract, MissingFileIsNamedByItsFolder) {
    h->Write(dir + "programa.exe", "v1");
    const std::string shortDir = h->ShortPath(dir);
    Spellings spellings = SpellingsOf("falta.exe", shortDir.empty() ? "" : shortDir + "falta.exe");

    const std::string folder = FolderOf(guard.TrueName(dir + "programa.exe"));
    const std::string key = guard.FileKey(dir + "falta.exe");
    EXPECT_EQ(guard.TrueName(dir + "falta.exe"), folder + "falta.exe");
    EXPECT_NE(key, "");
    EXPECT_NE(key, guard.FileKey(dir + "otra.exe"));
    EXPECT_NE(key, guard.FileKey(dir + "programa.exe"));
    for (const auto& [what, path] : spellings) {
        // The name as it is given, its trailing dots and blanks dropped.
        EXPECT_EQ(UpperCase(guard.TrueName(path)), UpperCase(folder + "falta.exe"))
            << what << ": " << path;
        EXPECT_EQ(guard.FileKey(path), key) << what << ": " << path;
    }
}

TEST_F(GuardContract, WhatCannotBeReachedIsWrittenInFullAndHasNoKey) {
    struct Case {
        std::string path, trueName;
    };
    const Case cases[] = {
        {dir + "no\\hay\\..\\falta.exe. ", dir + "no\\falta.exe"},
        {"\\\\?\\UNC\\nadie.invalid\\compartida\\app.exe", "\\\\nadie.invalid\\compartida\\app.exe"},
        {"\\\\.\\NUL", "\\\\.\\NUL"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(guard.TrueName(c.path), c.trueName) << c.path;
        EXPECT_EQ(guard.FileKey(c.path), "") << c.path;
    }
}

TEST_F(GuardContract, TheProbeNeverTouchesWhatIsThere) {
    EXPECT_EQ(guard.TryCreate(dir + "prueba.tmp"), 0u);
    EXPECT_EQ(h->Read(dir + "prueba.tmp"), "<missing>");  // made and removed at once
    h->Write(dir + "datos.tmp", "datos");
    EXPECT_EQ(guard.TryCreate(dir + "datos.tmp"), 80u);
    EXPECT_EQ(h->Read(dir + "datos.tmp"), "datos");
    h->Write(dir + "solo-lectura.tmp", "datos");
    h->MakeReadOnly(dir + "solo-lectura.tmp");
    EXPECT_EQ(guard.TryCreate(dir + "solo-lectura.tmp"), 80u);  // taken, not "no rights"
    EXPECT_EQ(h->Read(dir + "solo-lectura.tmp"), "datos");
    EXPECT_EQ(guard.TryCreate(dir + "no\\hay\\prueba.tmp"), 3u);
}

// A lock's name of this test's own: locks are machine-wide.
std::string LockOf(const std::string& folder, const char* what) {
    std::string name = std::string("contrato ") + what + " " + folder;
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

TEST_F(GuardContract, ALockIsHeldByOneProcessUntilItLetsGoOrEnds) {
    const std::string lock = LockOf(dir, "cerrojo");
    ASSERT_TRUE(guard.TakeLock(lock));
    EXPECT_FALSE(h->OtherProcessTakes(lock));
    guard.LetGoOfLock(lock);
    ASSERT_TRUE(h->OtherProcessTakes(lock));
    EXPECT_FALSE(guard.TakeLock(lock));
    EXPECT_FALSE(guard.WaitForLock(lock));  // a tenth of a second, then no
    // Killed while it holds the lock: the lock is free again.
    h->OtherProcessesEnd();
    EXPECT_TRUE(guard.WaitForLock(lock));
    EXPECT_FALSE(h->OtherProcessTakes(lock));
    guard.LetGoOfLock(lock);
}

TEST_F(GuardContract, ALockNameTakenByAnythingElseCountsAsHeld) {
    const std::string lock = LockOf(dir, "ocupado");
    h->SquatLockName(lock);
    EXPECT_FALSE(guard.TakeLock(lock));
    EXPECT_FALSE(guard.WaitForLock(lock));
    EXPECT_FALSE(h->OtherProcessTakes(lock));
}

}  // namespace
