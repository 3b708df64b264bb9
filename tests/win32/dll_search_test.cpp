// The program's first step: once it has run, a library planted where a
// user may write (the current folder, the program's own folder) is not
// loaded by its bare name, and Windows' own libraries still are. In a
// process of its own: the step changes the search for the whole process.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/win32/dll_search.h"
#include "win32/wine_tools.h"

namespace {

std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.rfind(L'\\') + 1); }

std::wstring ThisProgramsFolder() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return FolderOf(std::wstring(path, n));
}

// A copy of the planted library under `name` in `folder`, deleted when it goes.
class PlantedCopy {
public:
    PlantedCopy(const std::wstring& folder, const wchar_t* name)
        : name_(name), path_(folder + name) {
        const wchar_t* planted = _wgetenv(L"PLANTED_DLL");
        if (!planted) throw std::runtime_error("PLANTED_DLL is not set");
        const std::wstring from = WindowsPath(planted);
        if (!CopyFileW(from.c_str(), path_.c_str(), FALSE))
            throw std::runtime_error("cannot copy the planted library");
    }
    ~PlantedCopy() { DeleteFileW(path_.c_str()); }
    PlantedCopy(const PlantedCopy&) = delete;
    PlantedCopy& operator=(const PlantedCopy&) = delete;
    const wchar_t* name() const { return name_; }

private:
    const wchar_t* name_;
    std::wstring path_;
};

TEST(DllSearch, PlantedLibrariesAreNotLoadedOnceTheSearchIsLimitedToTheSystem) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring current = std::wstring(temp) + L"dll-search-" +
                                 std::to_wstring(GetCurrentProcessId()) + L"\\";
    ASSERT_TRUE(CreateDirectoryW(current.c_str(), nullptr));
    ASSERT_TRUE(SetCurrentDirectoryW(current.c_str()));
    {
        const PlantedCopy plants[] = {{current, L"planted-current.dll"},
                                      {ThisProgramsFolder(), L"planted-beside.dll"}};
        // Before the step each is found: the fixture can show the fault.
        for (const auto& plant : plants) {
            SCOPED_TRACE(testing::Message() << "before: " << plant.name());
            EXPECT_TRUE(OwnedModule(LoadLibraryW(plant.name())).valid());
        }
        ASSERT_EQ(GetModuleHandleW(L"wintrust.dll"), nullptr)
            << "already loaded: the check that the system folder is still searched would prove nothing";

        LimitDllSearchToSystem();

        for (const auto& plant : plants) {
            SCOPED_TRACE(testing::Message() << "after: " << plant.name());
            EXPECT_FALSE(OwnedModule(LoadLibraryW(plant.name())).valid());
        }
        EXPECT_TRUE(OwnedModule(LoadLibraryW(L"wintrust.dll")).valid());
    }
    SetCurrentDirectoryW(temp);
    RemoveDirectoryW(current.c_str());
}

}  // namespace
