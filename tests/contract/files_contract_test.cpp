// The file delete, the existence test, the folder listing, the shell, and
// what makes a copy trustworthy: the hold, the byte comparison, the head
// and the link.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include "contract/harness.h"
#include "update/backup_names.h"
#include "form/form1.h"

namespace {

class FilesContract : public ::testing::Test {
protected:
    std::unique_ptr<Harness> h = MakeHarness();
    Files& files = h->platform().files;
    Shell& shell = h->platform().shell;
    std::string dir = h->Folder();

    int Copy(const std::string& from, const std::string& to, bool& aborted) {
        FileOperationRecord r = FileOperationFor(0, Fo::Copy, from, to, Fof::NoQuestionsMakingFolders);
        const int result = shell.FileOperation(r);
        aborted = r.fAnyOperationsAborted;
        return result;
    }
};

TEST_F(FilesContract, DeleteRemovesOneFileAndReportsWhyItCannot) {
    h->Write(dir + "a.exe", "1");
    EXPECT_TRUE(files.Exists(dir + "a.exe"));
    EXPECT_EQ(files.Delete(dir + "a.exe"), 0u);
    EXPECT_FALSE(files.Exists(dir + "a.exe"));
    EXPECT_EQ(FileError(files.Delete(dir + "a.exe")).Number, 53);

    h->Write(dir + "abierto.exe", "1");
    h->HoldOpen(dir + "abierto.exe");
    EXPECT_EQ(FileError(files.Delete(dir + "abierto.exe")).Number, 70);
    EXPECT_EQ(h->Read(dir + "abierto.exe"), "1");

    // Read-only is no reason to keep a file; one that stays for another
    // reason stays read-only.
    h->Write(dir + "solo-lectura.exe", "1");
    h->MakeReadOnly(dir + "solo-lectura.exe");
    EXPECT_EQ(files.Delete(dir + "solo-lectura.exe"), 0u);
    EXPECT_FALSE(files.Exists(dir + "solo-lectura.exe"));
    h->Write(dir + "solo-lectura-abierto.exe", "1");
    h->MakeReadOnly(dir + "solo-lectura-abierto.exe");
    h->HoldOpen(dir + "solo-lectura-abierto.exe");
    EXPECT_EQ(files.Delete(dir + "solo-lectura-abierto.exe"), 32u);
    EXPECT_EQ(h->Read(dir + "solo-lectura-abierto.exe"), "1");
    EXPECT_TRUE(h->ReadOnly(dir + "solo-lectura-abierto.exe"));
}

TEST_F(FilesContract, DeleteTakesWildcardsLiterally) {
    h->Write(dir + "a.exe", "1");
    h->Write(dir + "b.exe", "1");
    EXPECT_NE(files.Delete(dir + "*.exe"), 0u);
    EXPECT_FALSE(files.Exists(dir + "*.exe"));
    EXPECT_EQ(h->Read(dir + "a.exe"), "1");
    EXPECT_EQ(h->Read(dir + "b.exe"), "1");
}

TEST_F(FilesContract, EntriesGiveNamesAsTheyAreAndTellFolders) {
    const std::vector<std::string> names = {"app.exe", "app.exe.2[1].bak", "app.exe.2^$~ñ€",
                                            "APP.EXE.2026", "[app].exe"};
    for (const auto& n : names) h->Write(dir + n, "x");
    ASSERT_EQ(files.MakeFolder(dir + "sub"), 0u);
    h->Write(dir + "sub\\inner.exe", "x");  // a folder: listed as one, not its files
    std::vector<std::string> listed;
    bool subIsFolder = false;
    for (const FolderEntry& entry : files.Entries(dir)) {
        if (entry.name == "sub") {
            subIsFolder = entry.folder && !entry.link;
            continue;
        }
        EXPECT_FALSE(entry.folder) << entry.name;
        listed.push_back(entry.name);
    }
    EXPECT_TRUE(subIsFolder);
    std::sort(listed.begin(), listed.end());
    auto expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    EXPECT_THROW(files.Entries(dir + "no existe\\"), Error);
}

TEST_F(FilesContract, ShellCopyOverwritesAndCreatesFolders) {
    bool aborted = true;
    h->Write(dir + "nuevo.exe", "nuevo");
    h->Write(dir + "viejo.exe", "viejo");
    EXPECT_EQ(Copy(dir + "nuevo.exe", dir + "viejo.exe", aborted), 0);
    EXPECT_FALSE(aborted);
    EXPECT_EQ(h->Read(dir + "viejo.exe"), "nuevo");

    EXPECT_EQ(Copy(dir + "nuevo.exe", dir + "no\\existe\\copia.exe", aborted), 0);
    EXPECT_EQ(h->Read(dir + "no\\existe\\copia.exe"), "nuevo");

    EXPECT_NE(Copy(dir + "falta.exe", dir + "copia2.exe", aborted), 0);
    EXPECT_EQ(h->Read(dir + "copia2.exe"), "<missing>");

    const std::string odd = dir + "Año ñandú €\\versión ñ.exe";
    EXPECT_EQ(Copy(dir + "nuevo.exe", odd, aborted), 0);
    EXPECT_EQ(h->Read(odd), "nuevo");
}

TEST_F(FilesContract, FlushRenameAndSizeMakeWholeFilesUnderFinalNames) {
    h->Write(dir + "copia.tmp", "12345");
    EXPECT_EQ(files.Size(dir + "copia.tmp"), 5);
    EXPECT_EQ(files.Size(dir + "falta.tmp"), -1);
    EXPECT_EQ(files.Flush(dir + "copia.tmp"), 0u);
    EXPECT_EQ(FileError(files.Flush(dir + "falta.tmp")).Number, 53);

    // A read-only copy (its source was) can be flushed and stays read-only.
    h->Write(dir + "ro.tmp", "1");
    h->MakeReadOnly(dir + "ro.tmp");
    EXPECT_EQ(files.Flush(dir + "ro.tmp"), 0u);
    EXPECT_TRUE(h->ReadOnly(dir + "ro.tmp"));

    // Never over an existing file, even one held open by a running program.
    h->Write(dir + "app.exe", "anterior");  // not the copy's length: the size tells them apart
    h->HoldOpen(dir + "app.exe");
    EXPECT_EQ(FileError(files.Rename(dir + "copia.tmp", dir + "app.exe")).Number, 58);
    EXPECT_EQ(h->Read(dir + "app.exe"), "anterior");
    EXPECT_EQ(h->Read(dir + "copia.tmp"), "12345");
    EXPECT_EQ(files.Size(dir + "app.exe"), 8);

    EXPECT_EQ(files.Rename(dir + "copia.tmp", dir + "app.exe.2026121695 ñ"), 0u);
    EXPECT_EQ(h->Read(dir + "copia.tmp"), "<missing>");
    EXPECT_EQ(h->Read(dir + "app.exe.2026121695 ñ"), "12345");
    EXPECT_EQ(FileError(files.Rename(dir + "copia.tmp", dir + "otra")).Number, 53);
}

// A record rewritten in place: the new text, written whole under another
// name, takes the record's name in one step, the old record going with it.
TEST_F(FilesContract, RenameOverReplacesAFileInOneStepAndNothingElse) {
    const std::string list = dir + "lista ñ.txt", fresh = dir + "lista ñ.txt.nueva";
    h->Write(list, "antes");
    h->Write(fresh, "después");
    EXPECT_EQ(files.RenameOver(fresh, list), 0u);
    EXPECT_EQ(h->Read(list), "después");
    EXPECT_EQ(h->Read(fresh), "<missing>");

    // To a free name it is a plain rename; from nothing it is an error.
    EXPECT_EQ(files.RenameOver(list, dir + "libre.txt"), 0u);
    EXPECT_EQ(h->Read(dir + "libre.txt"), "después");
    EXPECT_EQ(FileError(files.RenameOver(list, dir + "libre.txt")).Number, 53);
    EXPECT_EQ(h->Read(dir + "libre.txt"), "después");

    // A folder and a file another program holds open keep their names, and
    // the file to be renamed keeps its own.
    ASSERT_EQ(files.MakeFolder(dir + "carpeta"), 0u);
    h->Write(dir + "carpeta\\dentro.txt", "dentro");
    h->Write(dir + "abierto.txt", "abierto");
    h->HoldOpen(dir + "abierto.txt");
    for (const char* kept : {"carpeta", "abierto.txt"}) {
        SCOPED_TRACE(kept);
        EXPECT_NE(files.RenameOver(dir + "libre.txt", dir + kept), 0u);
        EXPECT_EQ(h->Read(dir + "libre.txt"), "después");
    }
    EXPECT_EQ(h->Read(dir + "carpeta\\dentro.txt"), "dentro");
    EXPECT_EQ(h->Read(dir + "abierto.txt"), "abierto");
}

TEST_F(FilesContract, AHeldFileIsReadByAllAndChangedByNobody) {
    const std::string nuevo = dir + "nuevo.exe";
    h->Write(nuevo, "versión 2");
    ASSERT_EQ(files.Hold(nuevo), 0u);
    EXPECT_EQ(h->Write(nuevo, "versión 3"), 32u);
    EXPECT_EQ(files.Delete(nuevo), 32u);
    EXPECT_EQ(files.Rename(nuevo, dir + "otro.exe"), 32u);

    // Readers: the shell's copy, the comparison, the head; and what is read
    // through the hold itself, the signature check's included.
    bool aborted = true;
    EXPECT_EQ(Copy(nuevo, dir + "copia.exe", aborted), 0);
    EXPECT_FALSE(aborted);
    EXPECT_EQ(h->Read(dir + "copia.exe"), "versión 2");
    EXPECT_TRUE(files.SameBytes(nuevo, dir + "copia.exe"));
    EXPECT_EQ(files.Head(nuevo, 4), "vers");
    EXPECT_EQ(files.HeldSize(), 10);
    EXPECT_EQ(files.HeldHead(4), "vers");
    EXPECT_EQ(files.HeldHead(100), "versión 2");
    EXPECT_TRUE(files.SameBytesAsHeld(dir + "copia.exe"));
    EXPECT_TRUE(files.SameBytesAsHeld(dir + "copia.exe"));  // read from its start each time
    h->Write(dir + "otra copia.exe", "versión 3");
    EXPECT_FALSE(files.SameBytesAsHeld(dir + "otra copia.exe"));
    EXPECT_FALSE(files.SameBytesAsHeld(dir + "falta.exe"));
    const SignatureFacts facts = h->platform().signatures.VerifyHeld();
    EXPECT_TRUE(facts.readable);
    EXPECT_FALSE(facts.isSigned);
    EXPECT_EQ(h->Write(nuevo, "versión 3"), 32u);  // still held by Hold

    // The next Hold lets the first file go, even when it fails.
    h->Write(dir + "otra.exe", "otra");
    ASSERT_EQ(files.Hold(dir + "otra.exe"), 0u);
    EXPECT_EQ(h->Write(nuevo, "versión 3"), 0u);
    EXPECT_EQ(h->Write(dir + "otra.exe", "cambiada"), 32u);
    EXPECT_EQ(files.Hold(dir + "falta.exe"), 2u);
    EXPECT_EQ(h->Write(dir + "otra.exe", "cambiada"), 0u);

    ASSERT_EQ(files.Hold(nuevo), 0u);
    files.Release();
    EXPECT_EQ(h->Write(nuevo, "versión 4"), 0u);
    EXPECT_EQ(h->Read(nuevo), "versión 4");
    // Nothing held: nothing read through a hold.
    EXPECT_EQ(files.HeldSize(), -1);
    EXPECT_EQ(files.HeldHead(4), "");
    EXPECT_FALSE(files.SameBytesAsHeld(nuevo));
    EXPECT_FALSE(h->platform().signatures.VerifyHeld().readable);
}

TEST_F(FilesContract, AFileSomeoneWritesCannotBeHeldNorRead) {
    const std::string medias = dir + "a medias.exe";
    h->Write(medias, "MZ a medias");
    h->Write(dir + "igual.exe", "MZ a medias");
    h->OpenForWriting(medias);
    EXPECT_EQ(files.Hold(medias), 32u);
    EXPECT_EQ(files.Head(medias, 2), "");
    EXPECT_FALSE(files.SameBytes(medias, dir + "igual.exe"));
}

TEST_F(FilesContract, SameBytesOnlyForTwoWholeEqualFiles) {
    // Larger than any one read, and not a whole number of them.
    std::string big(5 * 1024 * 1024 / 2 + 7, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 + i / 4099);
    std::string lastDiffers = big;
    lastDiffers.back() ^= 1;
    h->Write(dir + "grande", big);
    h->Write(dir + "grande-igual", big);
    h->Write(dir + "grande-ultimo", lastDiffers);
    h->Write(dir + "grande-corto", big.substr(0, big.size() - 1));
    h->Write(dir + "vacio", "");
    h->Write(dir + "vacio-2", "");
    const struct {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"grande", "grande-igual", true},
        {"grande", "grande-ultimo", false},
        {"grande", "grande-corto", false},
        {"grande-corto", "grande", false},
        {"vacio", "vacio-2", true},
        {"grande", "falta", false},
        {"falta", "falta-2", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(files.SameBytes(dir + c.a, dir + c.b), c.same) << c.a << " / " << c.b;
}

TEST_F(FilesContract, HeadGivesTheFirstBytesAsTheyAre) {
    const std::string bytes("MZ\x90\0\x03\0\0\0\xff", 9);
    h->Write(dir + "p.exe", bytes);
    h->Write(dir + "vacio.exe", "");
    EXPECT_EQ(files.Head(dir + "p.exe", 4), bytes.substr(0, 4));
    EXPECT_EQ(files.Head(dir + "p.exe", 4096), bytes);
    EXPECT_EQ(files.Head(dir + "vacio.exe", 4096), "");
    EXPECT_EQ(files.Head(dir + "falta.exe", 4096), "");
}

TEST_F(FilesContract, ALinkKeepsTheOldBytesWhenTheFirstNameGetsANewFile) {
    const std::string app = dir + "app.exe", backup = dir + "app.exe.2026121697";
    h->Write(app, "versión 1");
    ASSERT_EQ(files.Link(app, backup), 0u);
    EXPECT_EQ(h->Read(backup), "versión 1");
    EXPECT_EQ(files.Delete(app), 0u);
    EXPECT_EQ(h->Read(backup), "versión 1");
    h->Write(dir + "nuevo.exe", "versión 2");
    bool aborted = true;
    ASSERT_EQ(Copy(dir + "nuevo.exe", dir + "app.tmp", aborted), 0);
    ASSERT_EQ(files.Rename(dir + "app.tmp", app), 0u);
    EXPECT_EQ(h->Read(app), "versión 2");
    EXPECT_EQ(h->Read(backup), "versión 1");

    // Never over a name that is taken, nor from one that is not there.
    EXPECT_EQ(FileError(files.Link(app, backup)).Number, 58);
    EXPECT_EQ(h->Read(backup), "versión 1");
    EXPECT_EQ(FileError(files.Link(dir + "falta.exe", dir + "otro")).Number, 53);
    EXPECT_FALSE(files.Exists(dir + "otro"));
}

TEST_F(FilesContract, AClaimedFileIsReadByAllAndChangedOnlyThroughTheClaim) {
    const std::string app = dir + "app.exe", aside = dir + "app.exe.aparte";
    h->Write(app, "versión 1");
    std::string key;
    ASSERT_EQ(files.Claim(app, key), 0u);
    EXPECT_EQ(key, h->platform().guard.FileKey(app));
    // Claimed again (an update that claims every file on each pass until
    // all are): the claim it has, never a refusal by its own claim.
    std::string again;
    EXPECT_EQ(files.Claim(app, again), 0u);
    EXPECT_EQ(again, key);
    EXPECT_EQ(h->Read(app), "versión 1");
    // This process reads it whole too, as a rerun does before it deletes
    // only the bytes a journal names.
    h->Write(dir + "copia.exe", "versión 1");
    EXPECT_EQ(files.Sha256(app).size(), 64u);
    EXPECT_EQ(files.Sha256(app), files.Sha256(dir + "copia.exe"));
    EXPECT_TRUE(files.SameBytes(app, dir + "copia.exe"));
    EXPECT_EQ(h->Write(app, "otra"), 32u);
    EXPECT_EQ(files.Delete(app), 32u);
    EXPECT_EQ(files.Rename(app, dir + "otro.exe"), 32u);

    // Renamed through the claim, never over a name that is taken; still
    // claimed under its new name, until let go.
    h->Write(dir + "ocupado.exe", "ocupado");
    EXPECT_EQ(files.RenameClaimed(app, dir + "ocupado.exe"), 183u);
    EXPECT_EQ(h->Read(dir + "ocupado.exe"), "ocupado");
    ASSERT_EQ(files.RenameClaimed(app, aside), 0u);
    EXPECT_EQ(h->Read(app), "<missing>");
    EXPECT_EQ(h->Read(aside), "versión 1");
    EXPECT_EQ(h->Write(aside, "otra"), 32u);
    files.LetGo(aside);
    EXPECT_EQ(h->Write(aside, "otra"), 0u);

    // What cannot be claimed: a missing file, one another program keeps
    // open without letting it be deleted.
    EXPECT_EQ(files.Claim(dir + "falta.exe", key), 2u);
    h->Write(dir + "abierto.exe", "1");
    h->HoldOpen(dir + "abierto.exe");
    EXPECT_EQ(files.Claim(dir + "abierto.exe", key), 32u);
}

TEST_F(FilesContract, DeletingAClaimedFileKeepsItsOtherNamesAndTheirMark) {
    const std::string app = dir + "app.exe", backup = dir + "app.exe.2026121697";
    h->Write(app, "versión 1");
    h->MakeReadOnly(app);
    ASSERT_EQ(files.Link(app, backup), 0u);
    std::string key;
    ASSERT_EQ(files.Claim(app, key), 0u);
    ASSERT_EQ(files.DeleteClaimed(app, backup), 0u);
    EXPECT_FALSE(files.Exists(app));
    EXPECT_EQ(h->Read(backup), "versión 1");
    EXPECT_TRUE(h->ReadOnly(backup));
    EXPECT_EQ(h->Write(app, "versión 2"), 0u);  // the name is free at once

    h->Write(dir + "solo.exe", "1");
    ASSERT_EQ(files.Claim(dir + "solo.exe", key), 0u);
    EXPECT_EQ(files.DeleteClaimed(dir + "solo.exe", ""), 0u);
    EXPECT_EQ(h->Read(dir + "solo.exe"), "<missing>");
}

TEST_F(FilesContract, SmallFilesAreWrittenNewAndWholeAndReadWhole) {
    const std::string list = dir + "lista.txt";
    ASSERT_EQ(files.WriteNew(list, "línea 1\r\nlínea 2\n"), 0u);
    EXPECT_EQ(h->Read(list), "línea 1\r\nlínea 2\n");
    EXPECT_EQ(files.WriteNew(list, "otra"), 80u);  // never over a file
    EXPECT_EQ(h->Read(list), "línea 1\r\nlínea 2\n");
    EXPECT_EQ(files.WriteNew(dir + "no\\hay\\lista.txt", "x"), 3u);

    const std::size_t size = h->Read(list).size();
    const struct {
        std::string path;
        std::size_t most;
        bool read;
    } cases[] = {
        {list, size, true},
        {list, 1000, true},
        {list, size - 1, false},
        {dir + "falta.txt", 1000, false},
    };
    for (const auto& c : cases) {
        std::string content = "antes";
        EXPECT_EQ(files.ReadAll(c.path, c.most, content), c.read) << c.path << " " << c.most;
        EXPECT_EQ(content, c.read ? h->Read(list) : "antes") << c.path << " " << c.most;
    }
}

TEST_F(FilesContract, Sha256IsTheStandardDigestOfTheWholeFile) {
    h->Write(dir + "vacio", "");
    h->Write(dir + "abc", "abc");
    h->Write(dir + "millon", std::string(1000000, 'a'));  // more than one read
    const struct {
        const char *name, *digest;
    } cases[] = {
        {"vacio", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"millon", "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {"falta", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(files.Sha256(dir + c.name), c.digest) << c.name;
}

TEST_F(FilesContract, WriteTimeIsTheFilesUnderEveryName) {
    h->Write(dir + "app.exe", "1");
    ASSERT_EQ(files.Link(dir + "app.exe", dir + "app.exe.2026121697"), 0u);
    EXPECT_GE(files.WriteTime(dir + "app.exe"), 0);
    EXPECT_EQ(files.WriteTime(dir + "app.exe.2026121697"), files.WriteTime(dir + "app.exe"));
    EXPECT_EQ(files.WriteTime(dir + "falta.exe"), -1);
}

TEST_F(FilesContract, FreeSpaceIsTheRoomLeftOnTheFoldersVolume) {
    EXPECT_GT(files.FreeSpace(dir), 0);
}

TEST_F(FilesContract, FoldersAreMadeAndRemovedOneAtATimeAndLinksAreNotFollowed) {
    const std::string sub = dir + "sub";
    ASSERT_EQ(files.MakeFolder(sub), 0u);
    EXPECT_EQ(files.MakeFolder(sub), 183u);
    EXPECT_EQ(files.MakeFolder(dir + "no\\hay"), 3u);
    h->Write(sub + "\\dentro.dll", "1");
    EXPECT_EQ(files.RemoveFolder(sub), 145u);  // not empty: nothing of it goes
    EXPECT_EQ(h->Read(sub + "\\dentro.dll"), "1");

    // A link to a folder is listed as one, and removing it removes the
    // link, never what it leads to.
    if (!h->FolderLink(dir + "enlace", sub)) {
        std::cout << "[   NOTE   ] no link to a folder could be made here\n";
    } else {
        bool listed = false;
        for (const FolderEntry& entry : files.Entries(dir))
            if (entry.name == "enlace") listed = entry.folder && entry.link;
        EXPECT_TRUE(listed);
        const unsigned long removed = files.RemoveFolder(dir + "enlace");
        EXPECT_EQ(h->Read(sub + "\\dentro.dll"), "1");
        if (removed == 0)
            EXPECT_EQ(h->platform().guard.Kind(dir + "enlace"), PathKind::Missing);
        else  // Wine 8 refuses it (127): the link stays, and so does all it leads to
            std::cout << "[   NOTE   ] this system would not remove a link to a folder: " << removed << "\n";
    }
    ASSERT_EQ(files.Delete(sub + "\\dentro.dll"), 0u);
    EXPECT_EQ(files.RemoveFolder(sub), 0u);
    EXPECT_EQ(h->platform().guard.Kind(sub), PathKind::Missing);
}

TEST_F(FilesContract, LaunchPassesParametersThrough) {
    const std::string program = h->LaunchableProgram();
    const std::int32_t started =
        shell.Execute(0, "Open", program, "-MODO RÁPIDO \"dos palabras\" ñ", 1);
    EXPECT_GT(started, 32);
    EXPECT_EQ(h->ParametersReceived(), "-MODO RÁPIDO \"dos palabras\" ñ");
    EXPECT_LE(shell.Execute(0, "Open", dir + "no-existe.exe", "", 1), 32);
}

}  // namespace
