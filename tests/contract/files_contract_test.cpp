// The file delete, the existence test, the folder listing, the shell, and
// what makes a copy trustworthy: the hold, the byte comparison, the head
// and the link.
#include <gtest/gtest.h>

#include <algorithm>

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

TEST_F(FilesContract, LaunchPassesParametersThrough) {
    const std::string program = h->LaunchableProgram();
    const std::int32_t started =
        shell.Execute(0, "Open", program, "-MODO RÁPIDO \"dos palabras\" ñ", 1);
    EXPECT_GT(started, 32);
    EXPECT_EQ(h->ParametersReceived(), "-MODO RÁPIDO \"dos palabras\" ñ");
    EXPECT_LE(shell.Execute(0, "Open", dir + "no-existe.exe", "", 1), 32);
}

}  // namespace
