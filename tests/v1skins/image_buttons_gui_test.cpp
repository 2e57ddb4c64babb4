// Skinned buttons on a real window: the fades between their four state pictures as the mouse
// moves, presses and releases, toggles, disabled buttons, and the cached mixes.
#include <gtest/gtest.h>

#include "platform/gui/gui.h"
#include "tests/v1skins/v1skin_support.h"
#include "vidrella1/ui/skin/skin_buttons.h"

using namespace v1skins;

namespace {

constexpr gfx::Colour kNormal = gfx::Rgb(0, 0, 201), kHover = gfx::Rgb(0, 201, 0), kPressed = gfx::Rgb(201, 0, 0),
                      kDisabled = gfx::Rgb(90, 90, 90);

struct Buttons : ::testing::Test {
  SkinFolder f;
  int window = 0;
  void SetUp() override {
    ASSERT_TRUE(gui::Init());
    fs::path d = f.Skin("v1", "flat", "[Buttons]\nTextinactive_color=255,255,255\n");
    Png(d / "button_normal.png", 40, 20, kNormal);
    Png(d / "button_hover.png", 40, 20, kHover);
    Png(d / "button_down.png", 40, 20, kPressed);
    Png(d / "button_disabled.png", 40, 20, kDisabled);
    ASSERT_EQ(v1::LoadSkin(u"flat"), 1);
    window = gui::OpenWindow(gui::kAny, 50, 50, 300, 200, u"Buttons", gui::kWindowBorderless);
    ASSERT_NE(window, 0);
  }
  void TearDown() override {
    v1::FreeAllImageButtons();
    gui::CloseWindow(window);
  }
  // The mouse over `gadget` (0: elsewhere), the left button held or not; captured as the
  // main loop keeps it (cleared when the button is released).
  v1::HoverInput in;
  void Pass(int gadget, int down) {
    in.mouseMoved = 1;
    in.mouseDown = down;
    in.underMouse = gadget;
    if (!down) in.underMouseAtPress = gadget;
    if (!down) in.captured = 0;
    v1::UpdateButtonHover(in);
  }
  void Settle() {
    for (int i = 0; i < 40 && v1::FadeRunning(); ++i) {
      in.mouseMoved = 0;
      v1::UpdateButtonHover(in);
    }
  }
  static gfx::Colour Shown(int gadget) { return Opaque(Pixel(v1::FindImageButton(gadget)->current, 2, 2)); }
};

TEST_F(Buttons, PushButtonPressedThenBackToHover) {
  const int g = v1::CreateImageButton(gui::kAny, 10, 10, 80, 24, u"OK", 0, 0, false);
  ASSERT_NE(g, 0);
  v1::ImageButton& b = *v1::FindImageButton(g);
  EXPECT_EQ(Shown(g), kNormal);
  Pass(g, 0);
  Settle();
  EXPECT_EQ(Shown(g), kHover);
  // Towards pressed: half a step while the pressed level is still 0, then whole steps.
  Pass(g, 1);
  EXPECT_EQ(in.captured, g);
  EXPECT_FLOAT_EQ(b.level[v1::kPressed], 7.5f);
  in.mouseMoved = 0;
  v1::UpdateButtonHover(in);
  EXPECT_FLOAT_EQ(b.level[v1::kPressed], 22.5f);
  Settle();
  EXPECT_EQ(Shown(g), kPressed);
  // Released over it: back to hover at half speed.
  Pass(g, 0);
  EXPECT_FLOAT_EQ(b.level[v1::kPressed], 92.5f);
  Settle();
  EXPECT_EQ(Shown(g), kHover);
  Pass(0, 0);
  Settle();
  EXPECT_EQ(Shown(g), kNormal);
}

TEST_F(Buttons, MovingOffWhilePressedFadesOnlyTheCapturedButtonToHover) {
  const int g = v1::CreateImageButton(gui::kAny, 10, 10, 80, 24, u"OK", 0, 0, false);
  const int other = v1::CreateImageButton(gui::kAny, 100, 10, 80, 24, u"Other", 0, 0, false);
  Pass(g, 0);
  Pass(g, 1);
  Settle();
  // Held, the mouse over the other button: the press stays with the first.
  Pass(other, 1);
  Settle();
  EXPECT_EQ(in.captured, g);
  EXPECT_EQ(Shown(g), kHover);
  EXPECT_EQ(Shown(other), kNormal);
  // Back over it while still held: pressed again.
  Pass(g, 1);
  Settle();
  EXPECT_EQ(Shown(g), kPressed);
}

TEST_F(Buttons, ToggleRestsPressedUntilPressedAgain) {
  const int g = v1::CreateImageButton(gui::kAny, 10, 10, 80, 24, u"Downloads", 1, 0, false);
  Pass(g, 0);
  Pass(g, 1);
  Pass(g, 0);
  Pass(0, 0);
  Settle();
  EXPECT_EQ(v1::GetControlValue(g), 1);
  EXPECT_EQ(Shown(g), kPressed);
  Pass(g, 0);
  Pass(g, 1);
  Pass(g, 0);
  Pass(0, 0);
  Settle();
  EXPECT_EQ(v1::GetControlValue(g), 0);
  EXPECT_EQ(Shown(g), kNormal);
  // Kept in step from outside.
  v1::SetControlValue(g, 1);
  Pass(0, 0);
  Settle();
  EXPECT_EQ(Shown(g), kPressed);
}

TEST_F(Buttons, DisabledButtonIsNeverCaptured) {
  const int g = v1::CreateImageButton(gui::kAny, 10, 10, 80, 24, u"OK", 0, 0, false);
  v1::SetButtonDisabled(g, 1);
  Pass(g, 0);
  Pass(g, 1);
  EXPECT_EQ(in.captured, 0);
  Settle();
  EXPECT_EQ(Shown(g), kDisabled);
  v1::SetButtonDisabled(g, 0);
  Pass(0, 0);
  Settle();
  EXPECT_EQ(Shown(g), kNormal);
}

TEST_F(Buttons, MixesArePerPixelAndMadeOnce) {
  const int g = v1::CreateImageButton(gui::kAny, 10, 10, 80, 24, u"OK", 0, 0, true);
  v1::ImageButton& b = *v1::FindImageButton(g);
  // Made in advance: the five mixes from disabled to normal.
  for (int i = 0; i <= 4; ++i) EXPECT_NE(b.images->mixes[(4 - i) * 125 + i], 0) << i;
  const int mix = v1::BlendButtonStateImages(b, 2, 2, 0, 0);
  EXPECT_EQ(Opaque(Pixel(mix, 2, 2)), gfx::Rgb(0, 100, 100));  // 100.5 to the even 100
  EXPECT_EQ(v1::BlendButtonStateImages(b, 2, 2, 0, 0), mix);
  // A second hover-and-leave cycle lands only on mixes made by the first.
  Pass(g, 0);
  Settle();
  Pass(0, 0);
  Settle();
  const int images = gfx::ImageCount();
  Pass(g, 0);
  Settle();
  Pass(0, 0);
  Settle();
  EXPECT_EQ(gfx::ImageCount(), images);
  // A rebuilt button has new pictures and no mixes but the shown one.
  v1::RebuildImageButton(g, u"Again", 0);
  int made = 0;
  for (int m : b.images->mixes) made += m != 0;
  EXPECT_EQ(made, 1);
}

TEST(BorderCursors, ZonesMapToTheFiveCursors) {
  const int expected[] = {0, 1, 1, 2, 2, 3, 4, 4, 3, 0};  // zones -1 .. 8
  for (int zone = -1; zone <= 8; ++zone) EXPECT_EQ(v1::CursorForZone(zone), expected[zone + 1]) << zone;
}

}  // namespace
