// The publisher rule on the real exe under Wine: signed programs made at
// build time with a test CA (make_signed_fixtures.sh), which these tests
// trust in the Wine prefix's root store for as long as they run.
#include "e2e/driver.h"
#include "e2e/trusting_test_ca.h"

#include <gtest/gtest.h>

#include <memory>

#include <cstdio>
#include <vector>

namespace e2e {
namespace {

const std::string kUno = "CN=Empresa Uno, O=Empresa Uno";
const std::string kDos = "CN=Empresa Dos, O=Empresa Dos";
constexpr wchar_t kUnsignedV1[] = L"sin firma v1";
constexpr wchar_t kUnsignedV2[] = L"sin firma v2";

// The bytes of a fixture program: a signed one by its file name, or an
// unsigned version.
std::string Fixture(const std::wstring& name) {
    if (name == kUnsignedV1) return Read(Env(L"APP_V1"));
    if (name == kUnsignedV2) return Read(Env(L"APP_V2"));
    return Read(Env(L"SIGNED_FIXTURES") + L"\\" + name);
}

// The test CA in the current user's root store while the tests run. The
// store lives in the registry; deleting the certificate through the store
// does not last under Wine, deleting its key does.
class SignaturesUnderWine : public TrustingTestCa<::testing::Test> {};

struct Row {
    const char* name;
    const wchar_t* installed;
    const wchar_t* fresh;
    long exit;                       // 0 updated, 6 refused
    std::vector<std::string> says;   // parts of the refusal's text
};

TEST_F(SignaturesUnderWine, OnlyTheSamePublisherReplacesASignedProgram) {
    const std::string soloUno = "solo acepta versiones firmadas por " + kUno + ".";
    const std::vector<Row> rows = {
        {"same certificate", L"v1_uno.exe", L"v2_uno.exe", 0, {}},
        {"renewed certificate of the same publisher", L"v1_uno.exe", L"v2_uno_renovado.exe", 0, {}},
        {"another publisher", L"v1_uno.exe", L"v2_dos.exe", 6, {"Está firmada por " + kDos + ", y", soloUno}},
        {"unsigned", L"v1_uno.exe", kUnsignedV2, 6, {"No está firmada, y", soloUno}},
        {"one byte changed after signing", L"v1_uno.exe", L"v2_alterado.exe", 6,
         {"Se modificó después de firmarla"}},
        {"self-made certificate with the publisher's exact name", L"v1_uno.exe", L"v2_propio.exe", 6,
         {"ninguna entidad de certificación en la que este equipo confíe"}},
        {"installed unsigned, new unsigned", kUnsignedV1, kUnsignedV2, 0, {}},
        {"installed unsigned, new from another publisher", kUnsignedV1, L"v2_dos.exe", 0, {}},
        {"installed unsigned, new self-made", kUnsignedV1, L"v2_propio.exe", 0, {}},
        {"installed changed since signing, new from its publisher", L"v1_uno_alterado.exe", L"v2_uno.exe", 0, {}},
        {"installed changed since signing, new unsigned", L"v1_uno_alterado.exe", kUnsignedV2, 6, {soloUno}},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::wstring dir = Scratch(L"firma " + std::to_wstring(++n));
        const std::wstring program = dir + L"Programa\\", share = dir + L"share\\";
        CreateDirectoryW(program.c_str(), nullptr);
        CreateDirectoryW(share.c_str(), nullptr);
        const std::wstring installed = program + L"app.exe", fresh = share + L"app.exe";
        const std::wstring log = dir + L"reiniciado.log";
        SetEnvironmentVariableW(L"FIXTURE_LOG", log.c_str());
        const std::string v1 = Fixture(row.installed), v2 = Fixture(row.fresh);
        ASSERT_GT(v1.size(), 1000u);
        ASSERT_GT(v2.size(), 1000u);
        Put(installed, v1);
        Put(installed + L".2000010100", "copia de una actualización anterior");
        Put(fresh, v2);
        const auto programBefore = Listing(program), shareBefore = Listing(share);
        std::printf("[ %s ] before:\n%s", row.name, Describe(programBefore).c_str());

        Updater u(fresh + L"/" + installed + L"/X");
        if (row.exit == 0) {
            EXPECT_EQ(u.ExitCode(), 0);
            const auto after = Listing(program);
            std::printf("[ %s ] after:\n%s", row.name, Describe(after).c_str());
            EXPECT_EQ(Read(installed), v2);
            EXPECT_EQ(Read(FindBackup(installed)), v1);
            EXPECT_EQ(after.size(), 2u);  // the program and this run's backup only
            EXPECT_EQ(Read(installed + L".2000010100"), "<missing>");
            EXPECT_EQ(Read(log), "v2|X\n");
        } else {
            auto box = WaitBox(u.pid());
            ASSERT_TRUE(box);
            const std::string text = Narrow(box->text);
            EXPECT_EQ(text.rfind("No se instaló la nueva versión:\r\n" + Narrow(fresh) + "\r\n\r\n", 0),
                      0u) << text;
            for (const std::string& part : row.says)
                EXPECT_NE(text.find(part), std::string::npos) << part << " in: " << text;
            EXPECT_EQ(Narrow(box->title), "Actualizador BRELOSAN");
            Press(*box, IDOK);
            Sleep(200);
            EXPECT_TRUE(u.Running());  // the window stays until the user closes it
            PostMessageW(u.Window(), WM_CLOSE, 0, 0);
            EXPECT_EQ(u.ExitCode(), 6);
            const auto after = Listing(program);
            std::printf("[ %s ] after:\n%s", row.name, Describe(after).c_str());
            EXPECT_EQ(after, programBefore);  // the earlier backup included
            EXPECT_EQ(Read(log), "<missing>");
        }
        EXPECT_EQ(Listing(share), shareBefore);
    }
}

// Between its check and its copy the new version cannot be changed: here the
// installed program is still running, the update waits, and someone tries
// to put another file in the new version's place meanwhile.
TEST_F(SignaturesUnderWine, NewVersionCannotBeSwappedWhileTheUpdateWaits) {
    const std::wstring dir = Scratch(L"firma retenida");
    const std::wstring program = dir + L"Programa\\", share = dir + L"share\\";
    CreateDirectoryW(program.c_str(), nullptr);
    CreateDirectoryW(share.c_str(), nullptr);
    const std::wstring installed = program + L"app.exe", fresh = share + L"app.exe";
    const std::string v1 = Fixture(L"v1_uno.exe"), v2 = Fixture(L"v2_uno.exe");
    Put(installed, v1);
    Put(installed + L".2000010100", "anterior");
    Put(fresh, v2);
    FileHeld running(installed);
    Updater u(fresh + L"/" + installed + L"/");  // copy only: the window stays afterwards
    const HWND w = u.Window();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(WaitUntil(5000, [&] { return FindBackup(installed) != L""; }));
    Sleep(300);

    const OwnedHandle writer(CreateFileW(fresh.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(writer.valid());
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(MoveFileW(fresh.c_str(), (share + L"apartado.exe").c_str()));
    EXPECT_FALSE(DeleteFileW(fresh.c_str()));
    EXPECT_EQ(Read(fresh), v2);

    running.Release();
    EXPECT_TRUE(WaitUntil(10000, [&] { return Read(installed) == v2; }));
    // Once installed, the new version is let go while the window stays open.
    EXPECT_TRUE(WaitUntil(3000, [&] {
        const OwnedHandle f(CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        return f.valid();
    }));
    EXPECT_TRUE(u.Running());
    PostMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_EQ(u.ExitCode(), 0);
    EXPECT_EQ(Read(FindBackup(installed)), v1);
}

}  // namespace
}  // namespace e2e
