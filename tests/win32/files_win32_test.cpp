// The Win32 listing's errors: a folder that is not there raises the error
// of its system code, through the one mapping every file operation uses;
// an empty folder is no error. And the delete of a read-only program that
// is running: refused, and left read-only.
#include <gtest/gtest.h>

#include "platform/win32/win32_platform.h"

namespace {

std::string TempFolder(const char* name) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    return Narrow(temp) + name + "-" + std::to_string(GetCurrentProcessId()) + "\\";
}

TEST(Win32Files, ListingAFolderThatIsNotThereRaisesPathNotFound) {
    Win32Files files;
    try {
        files.Entries(TempFolder("no-existe") + "dentro\\");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number, ErrorNumber::PathNotFound);
        EXPECT_EQ(e.Description, "No se ha encontrado la ruta de acceso");
    }
}

TEST(Win32Files, ListingAnEmptyFolderGivesNoNames) {
    Win32Files files;
    const std::string folder = TempFolder("vacia");
    ASSERT_TRUE(CreateDirectoryW(Widen(folder).c_str(), nullptr));
    EXPECT_TRUE(files.Entries(folder).empty());
    RemoveDirectoryW(Widen(folder).c_str());
}

// Windows refuses the delete of a running program and of a read-only file
// with the same code: once the read-only mark is lifted, the delete still
// fails, and the mark must come back.
TEST(Win32Files, ARunningReadOnlyProgramIsNotDeletedAndStaysReadOnly) {
    const std::string folder = TempFolder("en-marcha");
    ASSERT_TRUE(CreateDirectoryW(Widen(folder).c_str(), nullptr));
    const std::string program = folder + "programa.exe";
    const Utf16 name = Widen(program);
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    ASSERT_TRUE(CopyFileW(self, name.c_str(), TRUE));
    ASSERT_TRUE(SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_READONLY));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    Utf16 line = Widen("\"" + program + "\"");
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                               nullptr, nullptr, &startup, &started));
    const OwnedHandle process(started.hProcess), thread(started.hThread);

    Win32Files files;
    EXPECT_EQ(files.Delete(program), 5u);
    EXPECT_TRUE(files.Exists(program));
    EXPECT_TRUE(GetFileAttributesW(name.c_str()) & FILE_ATTRIBUTE_READONLY);

    TerminateProcess(process.get(), 0);
    WaitForSingleObject(process.get(), 10000);
    EXPECT_EQ(files.Delete(program), 0u);  // read-only still, and no longer running
    EXPECT_FALSE(files.Exists(program));
    RemoveDirectoryW(Widen(folder).c_str());
}

}  // namespace
