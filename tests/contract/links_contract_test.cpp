// Nothing through a link: a link where a file is expected is neither
// deleted through nor claimed, a link is deleted as a link or not at all, a
// held folder is neither renamed nor removed, and a folder swapped behind
// its hold is told where it is used.
#include <gtest/gtest.h>

#include <iostream>

#include "contract/harness.h"

namespace {

class LinksContract : public ::testing::Test {
protected:
    std::unique_ptr<Harness> h = MakeHarness();
    Files& files = h->platform().files;
    std::string dir = h->Folder();
    // Outside: what the links lead to.
    const std::string outside = dir + "fuera";
    const std::string target = outside + "\\objetivo.txt";

    void SetUp() override {
        ASSERT_EQ(files.MakeFolder(outside), 0u);
        ASSERT_EQ(h->Write(target, "fuera"), 0u);
    }
};

TEST_F(LinksContract, ALinkToAFileIsNeitherDeletedThroughNorClaimedAndGoesOnlyAsALink) {
    const std::string link = dir + "enlace.dll";
    if (!h->Link(link, target, false)) {
        std::cout << "[   NOTE   ] no symbolic link could be made here\n";
        return;
    }
    EXPECT_FALSE(files.IsItselfThere(link));
    EXPECT_TRUE(files.IsItselfThere(target));
    EXPECT_EQ(files.Delete(link), Files::kLinkRefused);
    std::string key;
    EXPECT_EQ(files.Claim(link, key), Files::kLinkRefused);
    EXPECT_EQ(files.DeleteClaimed(link, ""), 6u);  // nothing was claimed
    EXPECT_EQ(h->Read(target), "fuera");
    const unsigned long deleted = files.DeleteLink(link);
    EXPECT_EQ(h->Read(target), "fuera");
    if (deleted == 0) {
        EXPECT_EQ(h->platform().guard.Kind(link), PathKind::Missing);
    } else {
        EXPECT_EQ(deleted, Files::kNotALink);
        EXPECT_NE(h->platform().guard.Kind(link), PathKind::Missing);  // it stays
        std::cout << "[   NOTE   ] this system cannot delete a link to a file as a link\n";
    }
    EXPECT_EQ(files.DeleteLink(target), Files::kNotALink);  // a plain file is no link
    EXPECT_EQ(h->Read(target), "fuera");
}

TEST_F(LinksContract, ALinkToAFolderIsNeitherHeldNorGoneThroughAndGoesOnlyAsALink) {
    const std::string link = dir + "enlace";
    if (!h->FolderLink(link, outside)) {
        std::cout << "[   NOTE   ] no link to a folder could be made here\n";
        return;
    }
    EXPECT_FALSE(files.IsItselfThere(link));
    EXPECT_TRUE(files.IsItselfThere(outside));
    {
        FolderHolds holds(files);
        EXPECT_EQ(holds.Hold(link), Files::kLinkRefused);
        EXPECT_FALSE(files.IsHeldFolderInPlace(link));
    }
    const unsigned long deleted = files.DeleteLink(link);
    EXPECT_EQ(h->Read(target), "fuera");
    if (deleted == 0) EXPECT_EQ(h->platform().guard.Kind(link), PathKind::Missing);
    else std::cout << "[   NOTE   ] this system cannot delete a link to a folder as a link: " << deleted << "\n";
    EXPECT_EQ(files.DeleteLink(outside), Files::kNotALink);  // a plain folder is no link
    EXPECT_EQ(h->Read(target), "fuera");
}

TEST_F(LinksContract, AHeldFolderIsWorkedInButNeitherRenamedNorRemovedUntilItsHoldsGo) {
    const std::string sub = dir + "sub", other = dir + "otra";
    ASSERT_EQ(files.MakeFolder(sub), 0u);
    ASSERT_EQ(h->Write(sub + "\\a.dll", "a"), 0u);
    {
        FolderHolds holds(files);
        ASSERT_EQ(holds.Hold(sub + "\\"), 0u);
        EXPECT_EQ(holds.Hold(sub), 0u);  // held already
        EXPECT_TRUE(files.IsHeldFolderInPlace(sub));
        EXPECT_TRUE(files.IsHeldFolderInPlace(sub + "\\"));
        EXPECT_FALSE(files.IsHeldFolderInPlace(outside));  // not held
        // What is in it is written, renamed and deleted as ever.
        EXPECT_EQ(h->Write(sub + "\\b.dll", "b"), 0u);
        EXPECT_EQ(files.Rename(sub + "\\b.dll", sub + "\\c.dll"), 0u);
        EXPECT_EQ(files.Delete(sub + "\\c.dll"), 0u);
        // The folder itself stays where it is.
        EXPECT_NE(h->RenameAsAnother(sub, other), 0u);
        EXPECT_NE(files.RemoveFolder(sub), 0u);
        EXPECT_EQ(h->Read(sub + "\\a.dll"), "a");
        EXPECT_TRUE(files.IsHeldFolderInPlace(sub));
        EXPECT_EQ(holds.Hold(dir + "falta"), 2u);
        EXPECT_EQ(holds.Hold(dir + "falta\\sub"), 3u);
        EXPECT_EQ(holds.Hold(sub + "\\a.dll"), 267u);  // ERROR_DIRECTORY: a file is no folder
    }
    EXPECT_FALSE(files.IsHeldFolderInPlace(sub));  // let go of
    EXPECT_EQ(h->RenameAsAnother(sub, other), 0u);
    EXPECT_EQ(h->Read(other + "\\a.dll"), "a");
}

// Under Wine a hold stops only Wine's programs: a folder that a Linux
// program swapped for a link is told where it is used.
TEST_F(LinksContract, AFolderSwappedForALinkBehindItsHoldIsNoLongerInPlace) {
    const std::string sub = dir + "sub";
    ASSERT_EQ(files.MakeFolder(sub), 0u);
    ASSERT_EQ(h->Write(sub + "\\a.dll", "a"), 0u);
    FolderHolds holds(files);
    ASSERT_EQ(holds.Hold(sub), 0u);
    if (!h->SwapForLink(sub, outside)) {
        std::cout << "[   NOTE   ] no program here moves a held folder\n";
        return;
    }
    EXPECT_FALSE(files.IsHeldFolderInPlace(sub));
    EXPECT_FALSE(files.IsItselfThere(sub));
    EXPECT_EQ(h->Read(sub + "-aparte\\a.dll"), "a");
    EXPECT_EQ(h->Read(target), "fuera");
}

}  // namespace
