#include "form_fixture.h"
#include "form/text.h"

namespace {

struct LineCase {
    const char* line;  // after the program's path
    const char* origen;
    const char* destino;
    const char* parametros;
};

class CommandLineTest : public FormTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(CommandLineTest, SplitsTheArgumentTextAtEverySlash) {
    const LineCase& c = GetParam();
    sys.commandLine = std::string("\"C:\\Archivos de programa\\actualizador.exe\" ") + c.line;
    form.ReadCommandLine();
    EXPECT_EQ(form.ArchivoOrigen, c.origen);
    EXPECT_EQ(form.ArchivoDestino, c.destino);
    EXPECT_EQ(form.ParametrosPrograma, c.parametros);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, CommandLineTest,
    ::testing::Values(
        LineCase{"\\\\srv\\app.exe/C:\\p\\app.exe/-modo rápido ñ", "\\\\srv\\app.exe", "C:\\p\\app.exe",
                 "-MODO RÁPIDO Ñ"},
        LineCase{"n.exe/d.exe", "n.exe", "d.exe", ""},
        LineCase{"n.exe/d.exe/", "n.exe", "d.exe", ""},
        LineCase{"n.exe/d.exe/x/y/z", "n.exe", "d.exe", "X"},
        LineCase{"", "", "", ""},
        LineCase{"solo.exe", "solo.exe", "", ""},
        LineCase{"/d.exe/p", "", "d.exe", "P"},
        LineCase{"n.exe / d.exe / ", "n.exe ", " d.exe ", " "},
        LineCase{"\"n.exe/d.exe/p\"", "\"n.exe", "d.exe", "P\""},
        LineCase{"C:/a/b.exe/d.exe/p", "C:", "a", "B.EXE"},
        LineCase{"n.exe//p", "n.exe", "", "P"}));

TEST(ArgumentText, DropsTheProgramPathAndTheBlanksAfterIt) {
    EXPECT_EQ(ArgumentText("actualizador.exe a/b/c"), "a/b/c");
    EXPECT_EQ(ArgumentText("\"C:\\Mis programas\\act.exe\"   a b /c "), "a b /c ");
    EXPECT_EQ(ArgumentText("\"C:\\Mis programas\\act.exe\"a/b"), "");  // one word
    EXPECT_EQ(ArgumentText("C:\\x\\act.exe\t \tn/d"), "n/d");
    EXPECT_EQ(ArgumentText("act.exe"), "");
    EXPECT_EQ(ArgumentText("\"C:\\sin cierre.exe a/b"), "");
    EXPECT_EQ(ArgumentText(""), "");
}

}  // namespace
