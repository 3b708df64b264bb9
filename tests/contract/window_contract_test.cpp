// What Form1 relies on from the window, the same on the fake and on Win32.
#include <gtest/gtest.h>

#include <cmath>

#include "contract/harness.h"
#include "form/text.h"
#include "form/form1.h"
#include "platform/layout.h"

namespace {

class WindowContract : public ::testing::Test {
protected:
    std::unique_ptr<Harness> h = MakeHarness();
    Window& w = h->platform().window;
    int Px(double twips) { return int(std::lround(twips * h->Dpi() / 1440.0)); }
};

TEST_F(WindowContract, ClientAreaAndFixedControlsMatchTheDesignInPixels) {
    const PixelRect client = h->ClientRect();
    EXPECT_EQ(client.width, Px(8325));
    EXPECT_EQ(client.height, Px(2070));
    for (const auto& d : Layout::Controls) {
        const PixelRect r = h->ControlRect(d.id);
        EXPECT_EQ(r.left, Px(d.left)) << int(d.id);
        EXPECT_EQ(r.top, Px(d.top)) << int(d.id);
        if (!d.autoSize) {
            EXPECT_EQ(r.width, Px(d.width)) << int(d.id);
            EXPECT_EQ(r.height, Px(d.height)) << int(d.id);
        }
        // What the platform reports is what the screen shows.
        EXPECT_EQ(Px(w.ControlLeft(d.id)), r.left) << int(d.id);
        EXPECT_EQ(Px(w.ControlTop(d.id)), r.top) << int(d.id);
    }
}

TEST_F(WindowContract, OuterGeometryReadsBackInTwips) {
    const PixelRect outer = h->OuterRect();
    EXPECT_NEAR(w.Width(), outer.width * 1440.0 / h->Dpi(), 1e-9);
    EXPECT_GE(outer.width, h->ClientRect().width);
    w.SetTop(2000);
    w.SetLeft(-3000);  // off screen to the left: not clamped
    EXPECT_EQ(h->OuterRect().top, Px(2000));
    EXPECT_EQ(h->OuterRect().left, Px(-3000));
    EXPECT_NEAR(w.Left(), Px(-3000) * 1440.0 / h->Dpi(), 1e-9);
    w.SetWidth(3000);
    w.SetHeight(750);
    EXPECT_EQ(h->OuterRect().height, Px(750));
    EXPECT_EQ(h->OuterRect().width, Px(3000));
    EXPECT_GT(w.ScreenWidth(), 0);
}

TEST_F(WindowContract, TopmostAfterMakeTopmost) {
    w.MakeTopmost();
    EXPECT_TRUE(h->Topmost());
}

TEST_F(WindowContract, MarksShowAsTheyAreSet) {
    w.SetVisible(Control::PictureError, true);
    w.MoveControl(Control::PictureError, 6690, 1200);
    w.BringToFront(Control::PictureError);
    EXPECT_TRUE(h->ShownVisible(Control::PictureError));
    EXPECT_TRUE(h->InFrontOf(Control::PictureError, Control::Picture1_2));
    EXPECT_EQ(h->ControlRect(Control::PictureError).left, Px(6690));
    EXPECT_EQ(h->ControlRect(Control::PictureError).top, Px(1200));
    w.SetVisible(Control::PictureError, false);
    EXPECT_FALSE(h->ShownVisible(Control::PictureError));

    const int widthBefore = h->ControlRect(Control::lblEspera1).width;
    EXPECT_FALSE(h->ShownBold(Control::lblEspera1));
    w.SetBold(Control::lblEspera1, true);
    EXPECT_TRUE(h->ShownBold(Control::lblEspera1));
    EXPECT_EQ(h->ShownFontHeight(Control::lblEspera1), int(std::lround(9.75 * h->Dpi() / 72)));  // size kept
    EXPECT_GT(h->ControlRect(Control::lblEspera1).width, widthBefore);  // bold text is wider
    w.SetFontSize(Control::lblEspera1, 12);
    EXPECT_EQ(h->ShownFontHeight(Control::lblEspera1), int(std::lround(12.0 * h->Dpi() / 72)));
    EXPECT_TRUE(h->ShownBold(Control::lblEspera1));  // weight kept
    w.DoEvents();
    w.SetText(Control::lblEspera1, "Eliminando versión anterior.");
    EXPECT_TRUE(h->PaintPending(Control::lblEspera1));
    w.RefreshControl(Control::lblEspera1);  // at once, before it returns
    EXPECT_FALSE(h->PaintPending(Control::lblEspera1));
    w.SetBold(Control::lblEspera1, false);
    EXPECT_TRUE(h->PaintPending(Control::lblEspera1));
    w.Refresh();
    EXPECT_FALSE(h->PaintPending(Control::lblEspera1));
}

TEST_F(WindowContract, LabelsSizeThemselvesToTheirText) {
    const int before = h->ControlRect(Control::lblEspera2).width;
    w.SetText(Control::lblEspera2, w.Text(Control::lblEspera2) + "....");
    EXPECT_GT(h->ControlRect(Control::lblEspera2).width, before);
    EXPECT_EQ(h->ControlRect(Control::lblEspera2).left, Px(1590));
    EXPECT_EQ(w.Text(Control::lblEspera2), "Copiando la nueva versión en puesto local....");
    // The footer keeps its designed size.
    w.SetText(Control::Label2, "x");
    EXPECT_EQ(h->ControlRect(Control::Label2).width, Px(4350));
}

TEST_F(WindowContract, PendingMessagesDeliverClicksAndCloseToTheHandlers) {
    h->PostClick(2);
    w.DoEvents();
    EXPECT_TRUE(h->form().SaltarEspera);
    EXPECT_FALSE(h->form().Cancelado);
    h->PostClose();
    w.DoEvents();
    EXPECT_TRUE(h->form().Cancelado);
    EXPECT_FALSE(h->OnScreen());
    EXPECT_EQ(w.Handle(), 0u);
    // A closed window takes every operation quietly and keeps its last texts.
    w.SetText(Control::lblEspera0, "otro");
    w.SetVisible(Control::Picture1_0, true);
    w.SetBold(Control::lblEspera0, true);
    w.MoveControl(Control::PictureError, 0, 0);
    w.BringToFront(Control::PictureError);
    w.RefreshControl(Control::lblEspera0);
    w.SetWidth(100);
    w.SetLeft(w.Left() + 50);
    w.Refresh();
    w.Minimize();
    w.DoEvents();
    EXPECT_EQ(w.Text(Control::lblEspera0), "Haciendo copia de versión anterior");
    EXPECT_DOUBLE_EQ(w.ControlLeft(Control::PictureError), 7620);
}

TEST(SystemContract, UpperCaseIsUnicodeAware) {
    auto h = MakeHarness();
    System& s = h->platform().system;
    EXPECT_EQ(s.UpperCase("áéíóú ñ ü ç abc -x /1"), "ÁÉÍÓÚ Ñ Ü Ç ABC -X /1");
    EXPECT_EQ(s.UpperCase(""), "");
    EXPECT_EQ(s.UpperCase("€ · ÑANDÚ"), "€ · ÑANDÚ");
}

TEST(SystemContract, CommandLineStartsWithTheProgramPath) {
    auto h = MakeHarness();
    const std::string line = h->platform().system.CommandLine();
    EXPECT_FALSE(line.empty());
    EXPECT_EQ(ArgumentText(line).size() < line.size(), true);
}

TEST(SystemContract, SleepAndTickCount) {
    auto h = MakeHarness();
    System& s = h->platform().system;
    const std::uint32_t start = s.TickCount();
    s.Sleep(100);
    const std::uint32_t elapsed = s.TickCount() - start;
    EXPECT_GE(elapsed, 99u);  // a count in whole milliseconds: it may read a fraction short
    EXPECT_LT(elapsed, 1000u);
}

TEST(SystemContract, LocalTimeIsADate) {
    auto h = MakeHarness();
    const LocalTime t = h->platform().system.Now();
    EXPECT_GE(t.Year, 2000);
    EXPECT_LE(t.Year, 9999);
    EXPECT_TRUE(t.Month >= 1 && t.Month <= 12);
    EXPECT_TRUE(t.Day >= 1 && t.Day <= 31);
    EXPECT_TRUE(t.Hour >= 0 && t.Hour <= 23);
    EXPECT_TRUE(t.Minute >= 0 && t.Minute <= 59);
}

TEST(SystemContract, EscapeKeyStateReadsTheHeldKey) {
    auto h = MakeHarness();
    System& s = h->platform().system;
    // Polls for up to 2 s, as the backup loop reads the key once per pass.
    auto readsDown = [&](bool down) {
        for (int i = 0; i < 40; ++i) {
            if (s.EscapeHeld() == down) return true;
            s.Sleep(50);
        }
        return false;
    };
    EXPECT_TRUE(readsDown(false));
    h->SetEscape(true);
    EXPECT_TRUE(readsDown(true));
    h->SetEscape(false);
    EXPECT_TRUE(readsDown(false));
}

}  // namespace
