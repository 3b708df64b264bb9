// The Win32 listing's errors: a folder that is not there raises the error
// of its system code, through the one mapping every file operation uses;
// an empty folder is no error.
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
        files.List(TempFolder("no-existe") + "dentro\\");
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
    EXPECT_TRUE(files.List(folder).empty());
    RemoveDirectoryW(Widen(folder).c_str());
}

}  // namespace
