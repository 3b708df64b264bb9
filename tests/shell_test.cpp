#include "form_fixture.h"

namespace {

struct CopyCase {
    const char* name;
    bool mover;
    int result;
    bool aborted;
    bool ok;
    const char* firstLine;  // of the message, or "" for none
    const char* thirdLine;
};

class ShellCopy : public FormTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(ShellCopy, FillsTheRecordAndJudgesResultThenAbortFlag) {
    const CopyCase& c = GetParam();
    shell.outcomes.push_back({c.result, c.aborted});
    const bool ok = form.ShellCopyFile(" C:\\a b\\x.exe ", "C:\\a b\\x.exe.2026 ", &form, c.mover);
    EXPECT_EQ(ok, c.ok);

    ASSERT_EQ(shell.operations.size(), 1u);
    const FileOperationRecord& r = shell.operations[0];
    EXPECT_EQ(r.hwnd, window.Handle());
    EXPECT_EQ(r.wFunc, c.mover ? 1u : 2u);
    EXPECT_EQ(r.pFrom, std::string(" C:\\a b\\x.exe \0\0", 16));
    EXPECT_EQ(r.pTo, std::string("C:\\a b\\x.exe.2026 \0\0", 20));
    EXPECT_EQ(r.fFlags, 0x290);
    EXPECT_FALSE(r.fAnyOperationsAborted);  // as handed in

    if (*c.firstLine == '\0') {
        EXPECT_TRUE(dialogs.boxes.empty());
        return;
    }
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, std::string(c.firstLine) + "\r\n C:\\a b\\x.exe \r\n" +
                                         c.thirdLine + "\r\nC:\\a b\\x.exe.2026 ");
    EXPECT_EQ(dialogs.boxes[0].style, 0x10u);
    EXPECT_EQ(dialogs.boxes[0].title, kAppTitle);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ShellCopy,
    ::testing::Values(
        CopyCase{"success", false, 0, false, true, "", ""},
        CopyCase{"failed", false, 0x402, false, false, "#352·No se pudo copiar el archivo:", "#353·en:"},
        CopyCase{"aborted", false, 0, true, false, "#354·La operación de Copia falló.", "#355·en:"},
        CopyCase{"failedAndAborted", false, 1223, true, false, "#352·No se pudo copiar el archivo:",
                 "#353·en:"},
        CopyCase{"moveFailed", true, 2, false, false, "#352·No se pudo copiar el archivo:", "#353·en:"},
        CopyCase{"moveAborted", true, 0, true, false, "#354·La operación de Copia falló.", "#355·en:"},
        CopyCase{"moveSuccess", true, 0, false, true, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormTest, ShellCopyErrorOnTheWayReachesTheCallerWithoutMessage) {
    shell.before = [](FileOperationRecord&) { throw Error{5, "Llamada a procedimiento no válida"}; };
    try {
        form.ShellCopyFile("a.exe", "b.exe", &form, false);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number, 5);
    }
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_THROW(form.ShellCopyFile("a.exe", "b.exe", nullptr, false), Error);
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(FormTest, ShellCopyCopiesAndMovesFiles) {
    files.Put("C:\\p\\a.exe", "uno");
    EXPECT_TRUE(form.ShellCopyFile("C:\\p\\a.exe", "C:\\q\\b.exe", &form, false));
    EXPECT_EQ(files.Content("C:\\q\\b.exe"), "uno");
    EXPECT_TRUE(files.Has("C:\\p\\a.exe"));
    EXPECT_TRUE(form.ShellCopyFile("C:\\p\\a.exe", "C:\\q\\c.exe", &form, true));
    EXPECT_FALSE(files.Has("C:\\p\\a.exe"));
    EXPECT_EQ(files.Content("C:\\q\\c.exe"), "uno");
}

TEST_F(FormTest, ShellFileOpensWithTheUpdatersOwnWindowAndReturnsTheShellsValue) {
    files.Put("C:\\p\\app.exe", "v1");
    for (std::int32_t value : {42, 2, 0, -5}) {
        shell.executeResult = value;
        EXPECT_EQ(form.ShellFile("C:\\p\\app.exe", value == 42 ? "" : "-X ñ"), value);
    }
    ASSERT_EQ(shell.launches.size(), 4u);
    const auto& first = shell.launches[0];
    EXPECT_EQ(first.hwnd, window.Handle());
    EXPECT_EQ(first.verb, "Open");
    EXPECT_EQ(first.file, "C:\\p\\app.exe");
    EXPECT_EQ(first.parameters, "");
    EXPECT_EQ(first.show, 1);
    EXPECT_EQ(shell.launches[1].parameters, "-X ñ");
    EXPECT_TRUE(dialogs.boxes.empty());
}

}  // namespace
