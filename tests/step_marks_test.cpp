#include "form_fixture.h"

namespace {

using StepMarks = FormTest;

TEST_F(StepMarks, FailedMarkLandsOnTheTickInFrontWithoutRepaint) {
    form.MarkStep(2, true);
    const FakeControl& error = window[Control::PictureError];
    EXPECT_DOUBLE_EQ(error.left, 6690);
    EXPECT_DOUBLE_EQ(error.top, 1200);
    EXPECT_DOUBLE_EQ(error.width, 285);
    EXPECT_DOUBLE_EQ(error.height, 285);
    EXPECT_TRUE(error.visible);
    EXPECT_EQ(window.zOrder.back(), Control::PictureError);
    EXPECT_FALSE(window[Picture1(2)].visible);
    EXPECT_FALSE(window[lblEspera(2)].bold);
    EXPECT_EQ(window[lblEspera(2)].refreshes, 0);
    EXPECT_EQ(error.refreshes, 0);
}

TEST_F(StepMarks, FailureMovesFromStepToStep) {
    form.MarkStep(0, true);
    EXPECT_DOUBLE_EQ(window[Control::PictureError].top, 570);
    form.MarkStep(1, true);
    EXPECT_DOUBLE_EQ(window[Control::PictureError].left, 6690);
    EXPECT_DOUBLE_EQ(window[Control::PictureError].top, 900);
}

// A step tried again every few milliseconds is not drawn again each time;
// once done, a new failure shows anew.
TEST_F(StepMarks, FailureMarkedAgainIsNotDrawnAgain) {
    form.MarkStep(1, true);
    window[Control::PictureError].left = 0;  // anything it would set again
    window.zOrder.push_back(window.zOrder.front());
    window.zOrder.erase(window.zOrder.begin());
    form.MarkStep(1, true);
    EXPECT_DOUBLE_EQ(window[Control::PictureError].left, 0);
    EXPECT_NE(window.zOrder.back(), Control::PictureError);
    form.MarkStep(1, false);
    form.MarkStep(1, true);
    EXPECT_DOUBLE_EQ(window[Control::PictureError].left, 6690);
    EXPECT_TRUE(window[Control::PictureError].visible);
    EXPECT_EQ(window.zOrder.back(), Control::PictureError);
}

TEST_F(StepMarks, DoneMarkHidesTheErrorShowsTickAndBoldCaption) {
    form.MarkStep(0, true);
    form.MarkStep(1, false);
    EXPECT_FALSE(window[Control::PictureError].visible);
    EXPECT_TRUE(window[Picture1(1)].visible);
    EXPECT_TRUE(window[lblEspera(1)].bold);
    EXPECT_DOUBLE_EQ(window[lblEspera(1)].points, 9.75);
    EXPECT_FALSE(window[Picture1(0)].visible);
    EXPECT_EQ(window[lblEspera(1)].refreshes, 1);
    EXPECT_EQ(window[Picture1(1)].refreshes, 1);
    form.MarkStep(1, false);
    EXPECT_EQ(window[lblEspera(1)].refreshes, 2);
    EXPECT_EQ(window[Picture1(1)].refreshes, 2);
}

// ---- waits ----

struct WaitCase {
    const char* name;
    std::int32_t ms;
    bool skipping, cancelled;
    std::size_t sleeps;       // passes
    const char* captionEnd;   // what the caption of step 2 ends with
    bool skippingAfter;
};

class Waits : public FormTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(Waits, EndOnTimeOrFlag) {
    const WaitCase& c = GetParam();
    form.SaltarEspera = c.skipping;
    form.Cancelado = c.cancelled;
    const std::string base = window[lblEspera(2)].text;
    form.WaitOnStep(c.ms, "2");
    EXPECT_EQ(sys.sleeps.size(), c.sleeps);
    for (auto s : sys.sleeps) EXPECT_EQ(s, 100u);
    EXPECT_EQ(window[lblEspera(2)].text, base + c.captionEnd);
    EXPECT_EQ(form.SaltarEspera, c.skippingAfter);
    EXPECT_EQ(form.Cancelado, c.cancelled);
    EXPECT_TRUE(window[Picture1(2)].visible);
    EXPECT_TRUE(window[lblEspera(2)].bold);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Waits,
    ::testing::Values(WaitCase{"zero", 0, false, false, 0, "", false},
                      WaitCase{"negative", -5, true, true, 0, "", true},
                      WaitCase{"min", INT32_MIN, false, false, 0, "", false},
                      WaitCase{"hundred", 100, false, false, 1, ".", false},
                      WaitCase{"twoSeconds", 2000, false, false, 20, ".", false},
                      WaitCase{"skipSet", 2000, true, false, 1, "", false},
                      WaitCase{"canceladoSet", 2000, false, true, 1, "", false},
                      WaitCase{"bothSet", 2000, true, true, 1, "", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormTest, HundredMillisecondsTakesTwoPassesWhenTheClockLags) {
    // The sleep returns a little early: the counter shows 99 ms after one pass.
    sys.onSleep = [&](std::uint32_t) { sys.tick -= 1; };
    form.WaitOnStep(100, "0");
    EXPECT_EQ(sys.sleeps.size(), 2u);
    EXPECT_EQ(window[lblEspera(0)].text, "Haciendo copia de versión anterior.");
}

TEST_F(FormTest, SecondWaitOnTheSameStepShowsTwoDots) {
    form.WaitOnStep(300, "2");
    form.WaitOnStep(300, "2");
    EXPECT_EQ(window[lblEspera(2)].text, "Copiando la nueva versión en puesto local..");
}

TEST_F(FormTest, WaitSpanningTheCounterWrapLastsItsTime) {
    sys.tick = 0xFFFFFFFFu - 250;
    form.WaitOnStep(2000, "2");
    EXPECT_EQ(sys.sleeps.size(), 20u);
}

TEST_F(FormTest, ClickHandledInAWaitEndsItAfterTheNextSleep) {
    window.QueueClick(3);
    form.WaitOnStep(2000, "2");
    EXPECT_EQ(sys.sleeps.size(), 2u);
    EXPECT_FALSE(form.SaltarEspera);
    EXPECT_EQ(window[lblEspera(2)].text, "Copiando la nueva versión en puesto local.");
}

TEST_F(FormTest, CloseHandledInAWaitEndsItAndTouchesNoControlAfter) {
    window.QueueClose();
    form.WaitOnStep(2000, "0");
    EXPECT_EQ(sys.sleeps.size(), 2u);
    EXPECT_TRUE(form.Cancelado);
    EXPECT_FALSE(window.open);
    EXPECT_EQ(window.doEvents, 1);
}

TEST_F(FormTest, StepTextThatNamesNoStepWaitsButTouchesNoControl) {
    const auto before = window.controls;
    for (const char* step : {"4", "-1", "x", "", "02", "2.5"}) {
        sys.sleeps.clear();
        form.WaitOnStep(300, step);
        EXPECT_EQ(sys.sleeps.size(), 3u) << step;
    }
    for (int i = 0; i < kControlCount; ++i) {
        EXPECT_EQ(window.controls[i].text, before[i].text);
        EXPECT_EQ(window.controls[i].visible, before[i].visible);
        EXPECT_EQ(window.controls[i].bold, before[i].bold);
    }
}

}  // namespace
