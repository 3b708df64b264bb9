// What a crashed run leaves beside the program, as the real exe meets it
// under Wine: the folder a backup of a program that is a folder was
// gathered in, left by a kill, lies in the way of a later one-file backup,
// which on a volume without links is a copy written under that very name.
// The next run removes it with the other leftovers and the update goes on.
#include <gtest/gtest.h>

#include "e2e/exfat_disk.h"
#include "e2e/rows.h"

namespace e2e {
namespace {

TEST(Leftovers, ACrashedFolderBackupIsRemovedBeforeAOneFileBackupByCopy) {
    const std::string unavailable = ExfatDisk::Unavailable();
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    ExfatDisk disk("sobrantes", 32);
    ASSERT_TRUE(disk.mounted()) << "no exFAT volume through FUSE";
    Layout f = Lay(L"sobrantes");
    f.program = disk.folder();
    ASSERT_TRUE(CreateDirectoryW(f.program.c_str(), nullptr));
    f.installed = f.program + L"app.exe";
    Put(f.installed, f.v1);
    const std::wstring leftover = f.installed + L".actualizador-copia.tmp";
    ASSERT_TRUE(CreateDirectoryW(leftover.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((leftover + L"\\datos").c_str(), nullptr));
    Put(leftover + L"\\lib.dll", "half a library");
    Put(leftover + L"\\datos\\es.txt", "datos");

    const Outcome out = Played(f, f.fresh + L"/" + f.installed + L"/X");
    EXPECT_EQ(out.code, 0);
    EXPECT_TRUE(out.boxes.empty()) << out.boxes.front();  // a crash was there: no purge notice either
    EXPECT_EQ(GetFileAttributesW(leftover.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(Holds(f.installed, f.v2));
    const std::wstring backup = FindBackup(f.installed);
    ASSERT_NE(backup, L"");
    EXPECT_TRUE(Holds(backup, f.v1));
    EXPECT_EQ(ReadWhenLines(f.log, 1), "v2|X\n");
}

}  // namespace
}  // namespace e2e
