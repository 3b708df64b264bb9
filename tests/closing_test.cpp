#include <cmath>

#include "form_fixture.h"

namespace {

struct ClosingCase {
    double width;
    int frames;
};

class Closing : public FormTest, public ::testing::WithParamInterface<ClosingCase> {};

TEST_P(Closing, RunsItsFramesThenMinimisesAndEnds) {
    const ClosingCase& c = GetParam();
    window.width = c.width;
    window.left = 1000;
    const int code = ExitCodeOf([&] { form.CloseUpdater(); });
    EXPECT_EQ(code, int(form.ExitCode()));
    const int frames = int(std::count(window.log.begin(), window.log.end(), std::string("SetWidth")));
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(std::count(window.log.begin(), window.log.end(), std::string("DoEvents")), c.frames);
    EXPECT_DOUBLE_EQ(window.left, 1000 + 50.0 * c.frames);
    EXPECT_DOUBLE_EQ(window.height, 750);
    EXPECT_FALSE(window[Control::Label1].visible);
    EXPECT_TRUE(window.minimized);
    EXPECT_EQ(window.log.back(), "Minimize");
}

INSTANTIATE_TEST_SUITE_P(Widths, Closing,
                         ::testing::Values(ClosingCase{0, 0}, ClosingCase{-40, 0},
                                           ClosingCase{1, 1}, ClosingCase{100, 1},
                                           ClosingCase{101, 2}, ClosingCase{8415, 85},
                                           ClosingCase{8400.5, 84}, ClosingCase{100.5, 1},
                                           ClosingCase{101.5, 2}));

TEST_F(FormTest, ClosingWidthsFallByAHundredFromTheRoundedStart) {
    window.width = 8415;
    std::vector<double> widths;
    window.failOn = [&](const char* op) {
        if (std::string(op) == "SetWidth") widths.push_back(window.width);
    };
    ExitCodeOf([&] { form.CloseUpdater(); });
    // failOn sees the width before each change: the first frame keeps 8415.
    ASSERT_EQ(widths.size(), 85u);
    EXPECT_DOUBLE_EQ(widths[0], 8415);
    EXPECT_DOUBLE_EQ(widths[1], 8415);
    EXPECT_DOUBLE_EQ(widths[2], 8315);
    EXPECT_DOUBLE_EQ(window.width, 15);
}

TEST_F(FormTest, ClosingStartWidthRoundsHalfToEven) {
    for (auto [start, last] : {std::pair{100.5, 100.0}, {101.5, 2.0}, {102.5, 2.0}}) {
        window.width = start;
        window.log.clear();
        ExitCodeOf([&] { form.CloseUpdater(); });
        EXPECT_DOUBLE_EQ(window.width, last) << start;
    }
}

TEST_F(FormTest, ClosingGoesOnPastErrorsAndAlwaysEndsTheProcess) {
    window.failOn = [](const char* op) {
        const std::string o = op;
        if (o == "SetHeight" || o == "SetLeft" || o == "DoEvents" || o == "Minimize" ||
            o == "Refresh")
            throw Error{5, "falla"};
    };
    window.width = 1000;
    const int code = ExitCodeOf([&] { form.CloseUpdater(); });
    EXPECT_EQ(code, int(form.ExitCode()));
    EXPECT_EQ(std::count(window.log.begin(), window.log.end(), std::string("SetWidth")), 10);
    EXPECT_FALSE(window.minimized);
}

TEST_F(FormTest, CloseRequestDuringTheAnimationDoesNotStopIt) {
    window.QueueClose();
    window.QueueClick(1);
    const int code = ExitCodeOf([&] { form.CloseUpdater(); });
    EXPECT_EQ(code, int(form.ExitCode()));
    EXPECT_TRUE(form.Cancelado);
    EXPECT_EQ(std::count(window.log.begin(), window.log.end(), std::string("SetWidth")), 85);
}

}  // namespace
