#include "form_fixture.h"
#include "platform/layout.h"

namespace {

TEST_F(FormTest, FieldsStartEmpty) {
    EXPECT_FALSE(form.SaltarEspera);
    EXPECT_FALSE(form.Cancelado);
    EXPECT_EQ(form.ArchivoOrigen, "");
    EXPECT_EQ(form.ParametrosPrograma, "");
    EXPECT_EQ(form.ArchivoDestino, "");
}

struct PlacementCase {
    double screenPixels;
    double expectedLeft;  // twips
};

class PlacementTest : public FormTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(PlacementTest, CentresHorizontallyInFloatingPointWithoutClamping) {
    window.screenWidth = GetParam().screenPixels * 15;
    form.Form_Load();
    EXPECT_DOUBLE_EQ(window.top, 2000);
    EXPECT_DOUBLE_EQ(window.left, GetParam().expectedLeft);
}

INSTANTIATE_TEST_SUITE_P(Screens, PlacementTest,
                         ::testing::Values(PlacementCase{1280, (19200 - 8415) / 2.0},
                                           PlacementCase{1024, (15360 - 8415) / 2.0},
                                           PlacementCase{400, (6000 - 8415) / 2.0}));

TEST_F(FormTest, FooterIsTheNoticeFollowedByTheFourDigitYear) {
    for (int year : {2026, 2100, 987}) {
        sys.now.Year = year;
        form.Form_Load();
        const std::string footer = window[Control::Label2].text;
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04d", year);
        ASSERT_GT(footer.size(), 4u);
        EXPECT_EQ(footer.substr(footer.size() - 4), digits);
        EXPECT_EQ(footer.substr(0, footer.size() - 4), "Actualizador BRELOSAN © ");
    }
}

TEST_F(FormTest, LoadReadsTheCommandLineLast) {
    sys.commandLine = "act.exe n.exe/d.exe/abc";
    form.Form_Load();
    EXPECT_EQ(form.ArchivoOrigen, "n.exe");
    EXPECT_EQ(form.ArchivoDestino, "d.exe");
    EXPECT_EQ(form.ParametrosPrograma, "ABC");
}

TEST_F(FormTest, AnyStepCaptionClickSetsOnlySaltarEspera) {
    for (int i = 0; i < 4; ++i) {
        form.SaltarEspera = false;
        form.lblEspera_Click(i);
        EXPECT_TRUE(form.SaltarEspera);
        EXPECT_FALSE(form.Cancelado);
    }
}

TEST_F(FormTest, CloseRequestSetsCancelado) {
    form.Form_QueryUnload();
    EXPECT_TRUE(form.Cancelado);
    EXPECT_FALSE(form.SaltarEspera);
    form.Form_QueryUnload();
    EXPECT_TRUE(form.Cancelado);
}

TEST_F(FormTest, ActivationRunsTheWindowStepsFirstAndOnlyOnce) {
    sys.commandLine = "act.exe n.exe/sinpunto";  // the update stops at once
    form.Form_Load();
    window.log.clear();
    form.Form_Activate();
    ASSERT_GE(window.log.size(), 3u);
    EXPECT_EQ(window.log[0], "MakeTopmost");
    EXPECT_EQ(window.log[1], "Refresh");
    EXPECT_EQ(window.log[2], "Show");
    EXPECT_TRUE(window.topmost);
    const auto boxes = dialogs.boxes.size();
    ASSERT_GT(boxes, 0u);
    form.Form_Activate();
    form.Form_Activate();
    EXPECT_EQ(dialogs.boxes.size(), boxes);
    EXPECT_EQ(window.log.size(), 3u);
}

TEST_F(FormTest, StartsWithTicksAndCrossHiddenAndCaptionsRegular) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(window[Picture1(i)].visible);
        EXPECT_FALSE(window[lblEspera(i)].bold);
    }
    EXPECT_FALSE(window[Control::PictureError].visible);
}

}  // namespace
