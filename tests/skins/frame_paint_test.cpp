// Painting of the frame on an offscreen screen: nine-slice and three-slice stretches, the
// painter order and the regions each painter touches, button cross-fades as the recording
// screen sees them, the control bar's geometry, button placement and tab pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/screen/screen.h"
#include "platform/screen/sprite3d.h"
#include "tests/skins/skin_test_support.h"
#include "vidrella2/ui/dispatch/dispatcher.h"
#include "vidrella2/ui/frame/frame_paint.h"
#include "vidrella2/ui/frame/main_frame.h"
#include "vidrella2/ui/skin/nine_slice.h"
#include "vidrella2/ui/frame/skin_gadgets.h"
#include "vidrella2/ui/frame/tab_strip.h"
#include "vidrella2/ui/skin/tiled_background.h"

using namespace skintest;
using namespace v2::ui;

namespace {

constexpr gfx::Colour kRgbMask = 0xFFFFFF;
constexpr gfx::Colour kMagenta = gfx::Rgb(255, 0, 255);

// A picture whose every pixel differs: red = x, green = y.
int GradientImage(int w, int h) {
  int img = gfx::CreateImage(gfx::kAny, w, h);
  gfx::StartDrawing(gfx::ImageOutput(img));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) gfx::Plot(x, y, gfx::Rgb(x * 7 % 256, y * 9 % 256, 77));
  gfx::StopDrawing();
  return img;
}

gfx::Colour Pixel(int image, int x, int y) { return ImagePixel(image, x, y) & kRgbMask; }

TEST(NineSlice, OwnSizeReproducesThePicture) {
  int img = GradientImage(40, 26);
  int sprite = screen::CreateSprite(gfx::kAny, 40, 26);
  ASSERT_TRUE(DrawNineSliceBox(sprite, img, 40, 26, 5, 2));
  for (int y = 0; y < 26; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(SpritePixel(sprite, x, y) & kRgbMask, Pixel(img, x, y)) << x << "," << y;
  screen::FreeSprite(sprite);
  gfx::FreeImage(img);
}

TEST(NineSlice, DoubleWidthKeepsTheBandsAndStretchesTheMiddle) {
  int img = GradientImage(40, 26);
  int sprite = screen::CreateSprite(gfx::kAny, 80, 26);
  ASSERT_TRUE(DrawNineSliceBox(sprite, img, 80, 26, 5, 2));
  for (int y = 0; y < 26; ++y) {
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(SpritePixel(sprite, x, y) & kRgbMask, Pixel(img, x, y));
      EXPECT_EQ(SpritePixel(sprite, 75 + x, y) & kRgbMask, Pixel(img, 35 + x, y));
    }
  }
  // The middle band [5, 35) of the picture covers [5, 75) of the box, each column more than
  // twice, in order.
  std::vector<int> columns;
  for (int x = 5; x < 75; ++x) columns.push_back(gfx::Red(SpritePixel(sprite, x, 13)) / 7);
  EXPECT_TRUE(std::is_sorted(columns.begin(), columns.end()));
  EXPECT_GE(columns.front(), 5);
  EXPECT_LE(columns.back(), 35);
  EXPECT_GE(std::set<int>(columns.begin(), columns.end()).size(), 29u);
  screen::FreeSprite(sprite);
  gfx::FreeImage(img);
}

TEST(NineSlice, BoxWithoutMiddleBandDrawsCornersOnly) {
  int img = GradientImage(40, 26);
  int sprite = screen::CreateSprite(gfx::kAny, 10, 4);
  ASSERT_TRUE(DrawNineSliceBox(sprite, img, 10, 4, 5, 2));
  EXPECT_EQ(SpritePixel(sprite, 0, 0) & kRgbMask, Pixel(img, 0, 0));
  EXPECT_EQ(SpritePixel(sprite, 9, 3) & kRgbMask, Pixel(img, 39, 25));
  screen::FreeSprite(sprite);
  gfx::FreeImage(img);
}

TEST(ThreeSlice, KeepsBothEndsAndStretchesOrTilesTheBand) {
  int img = GradientImage(30, 4);
  for (bool stretch : {true, false}) {
    for (int w : {30, 31, 100}) {
      int strip = gfx::CreateImage(gfx::kAny, w, 4, gfx::Rgba(0, 0, 0, 0));
      gfx::StartDrawing(gfx::ImageOutput(strip));
      DrawThreeSlice(img, 0, 0, w, 10, 5, stretch);
      gfx::StopDrawing();
      for (int x = 0; x < 10; ++x) EXPECT_EQ(Pixel(strip, x, 2), Pixel(img, x, 2)) << w;
      for (int x = 0; x < 15; ++x) EXPECT_EQ(Pixel(strip, w - 15 + x, 2), Pixel(img, 15 + x, 2)) << w;
      // The band [10, 15) fills [10, w - 15): its first column at the start.
      EXPECT_EQ(Pixel(strip, 10, 1), Pixel(img, 10, 1)) << w;
      if (stretch) {
        EXPECT_EQ(Pixel(strip, w - 16, 1), Pixel(img, 14, 1)) << w;
      } else {
        // A pattern is repeated pixel for pixel, cut where the right part begins.
        for (int x = 10; x < w - 15; ++x) EXPECT_EQ(Pixel(strip, x, 1), Pixel(img, 10 + (x - 10) % 5, 1)) << w << " " << x;
      }
      gfx::FreeImage(strip);
    }
  }
  gfx::FreeImage(img);
}

class FramePaintTest : public ::testing::Test {
 protected:
  static constexpr int W = 1000, H = 640;
  void SetUp() override {
    tree.CopySkin(RedSkin(), "red");
    ASSERT_TRUE(screen::OpenOffscreen(1400, 900));
    ASSERT_EQ(v2::skin::LoadMainSkin(u"red"), u"red");
    Frame() = FrameState{};
    Frame().trace = &trace;
    PlaceMainWindowGadgets(W, H);
    DrawWindowFrame(W, H, true, false);
  }
  void TearDown() override {
    Frame().trace = nullptr;
    FreeButtonRecords();
    FreeFramePictures();
    v2::skin::FreeMainSkin();
    screen::CloseScreen();
  }
  void ClearFlags() { Frame().flags = RedrawFlags{}; }
  // Pixels of the W x H window area that differ from magenta, as a bounding box.
  gui::Rect ChangedArea() {
    int x0 = W, y0 = H, x1 = -1, y1 = -1;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if ((screen::ScreenPixel(x, y) & kRgbMask) != kMagenta) {
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    return x1 < 0 ? gui::Rect{} : gui::Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  }
  SkinTree tree;
  std::vector<std::string> trace;
};

TEST_F(FramePaintTest, PaintersRunInTheirFixedOrder) {
  RedrawAllViews();
  EXPECT_EQ(trace, (std::vector<std::string>{"background", "tabstrip", "overview", "preview", "header", "controlbar",
                                             "buttons", "sections"}));
  EXPECT_FALSE(Frame().flags.Any());
  // Nothing set: nothing runs, nothing is shown.
  trace.clear();
  int flips = screen::FlipCount();
  RedrawAllViews();
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(screen::FlipCount(), flips);
  // The header brings the bottom bar with it, and the buttons that lie on both come back on top.
  Frame().flags.header = true;
  RedrawAllViews();
  EXPECT_EQ(trace, (std::vector<std::string>{"header", "controlbar", "buttons", "sections"}));
  EXPECT_EQ(screen::FlipCount(), flips + 1);
  // So does the bottom bar alone for its buttons.
  trace.clear();
  Frame().flags.controlBar = true;
  RedrawAllViews();
  EXPECT_EQ(trace, (std::vector<std::string>{"controlbar", "buttons"}));
}

TEST_F(FramePaintTest, LostDeviceDrawsNothingAndKeepsTheFlags) {
  screen::SetDeviceLost(true);
  Frame().flags.frame = true;
  RedrawAllViews();  // the painter finds it cannot draw
  EXPECT_FALSE(Frame().deviceOk);
  trace.clear();
  SetAllRedrawFlags();
  RedrawAllViews();
  EXPECT_TRUE(trace.empty());
  EXPECT_TRUE(Frame().flags.header);
  screen::SetDeviceLost(false);
  Frame().deviceOk = true;
  RedrawAllViews();
  EXPECT_FALSE(Frame().flags.Any());
}

TEST_F(FramePaintTest, EachPainterStaysInItsRegion) {
  const auto& m = v2::skin::Main();
  int bottomTop = H - m.bottomBarHeight;
  struct Case {
    const char* name;
    bool RedrawFlags::*flag;
    gui::Rect inside;  // the changed pixels must lie in here
  } cases[] = {
      {"background", &RedrawFlags::frame, {1, m.sectionButtonsY, W - 2, bottomTop - m.sectionButtonsY}},
      {"controlbar", &RedrawFlags::controlBar, {0, bottomTop, W, m.bottomBarHeight}},
      {"header", &RedrawFlags::header, {0, 0, W, H}},
      {"sections", &RedrawFlags::sectionButton, {0, 68, W, m.tabHeight}},
      {"buttons", &RedrawFlags::button, {0, 0, W, H}},
  };
  for (const Case& c : cases) {
    screen::ClearScreen(kMagenta);
    ClearFlags();
    Frame().flags.*c.flag = true;
    // The painter alone: the frame's run brings the buttons back over whatever it covered.
    if (c.flag == &RedrawFlags::frame) DrawFrameBackground();
    else if (c.flag == &RedrawFlags::controlBar) RedrawPlayerControls();
    else if (c.flag == &RedrawFlags::header) DrawWindowHeader();
    else if (c.flag == &RedrawFlags::sectionButton) DrawSectionButtons();
    else DrawButtonSprites();
    gui::Rect r = ChangedArea();
    ASSERT_GT(r.width, 0) << c.name;
    EXPECT_GE(r.x, c.inside.x) << c.name;
    EXPECT_GE(r.y, c.inside.y) << c.name;
    EXPECT_LE(r.x + r.width, c.inside.x + c.inside.width) << c.name;
    EXPECT_LE(r.y + r.height, c.inside.y + c.inside.height) << c.name;
  }
  // The background fill is exactly its box, in the skin colour.
  screen::ClearScreen(kMagenta);
  ClearFlags();
  Frame().flags.frame = true;
  RedrawAllViews();
  EXPECT_EQ(ChangedArea().width, W - 2);
  EXPECT_EQ(screen::ScreenPixel(500, 300) & kRgbMask, m.background & kRgbMask);
  // Idle player: the preview field is not drawn even when forced, and its flag is cleared.
  screen::ClearScreen(kMagenta);
  Frame().flags.preview = true;
  EXPECT_FALSE(DrawPreviewField(true));
  EXPECT_FALSE(Frame().flags.preview);
  EXPECT_EQ(ChangedArea().width, 0);
}

// Later painters cover earlier ones where they overlap: the bottom strip lies over the
// borders, the skin buttons over the header, the section buttons over the header's box.
TEST_F(FramePaintTest, LaterPaintersLieOnTop) {
  SetAllRedrawFlags();
  RedrawAllViews();
  const auto& m = v2::skin::Main();
  int bottomTop = H - m.bottomBarHeight;
  EXPECT_EQ(screen::ScreenPixel(2, bottomTop + 40) & kRgbMask, ImagePixel(Frame().bottomStrip, 2, 40) & kRgbMask);
  int close = Buttons()[kButtonClose].sprites[0];
  EXPECT_EQ(screen::ScreenPixel(W - 25 + 10, 4 + 9) & kRgbMask, SpritePixel(close, 10, 9) & kRgbMask);
  int tab = Gadgets().tabSprites[0][1];  // the first section is pressed: its active picture
  Frame().headerButtons[0].state = 2;
  Frame().flags.sectionButton = true;
  RedrawAllViews();
  int x0 = (W - 6 * Gadgets().tabWidth) / 2;
  EXPECT_EQ(screen::ScreenPixel(x0 + 20, 68 + 30) & kRgbMask, SpritePixel(tab, 20, 30) & kRgbMask);
}

TEST_F(FramePaintTest, ButtonCrossFadeAsRecorded) {
  for (auto& b : Buttons()) b.value = 1;  // hide all but two
  SkinButton& play = Buttons()[kButtonPlay];
  SkinButton& close = Buttons()[kButtonClose];
  play.value = 0;
  close.value = 0;
  play.state = 0;
  play.stateAlpha = {255, 128.4f, 255, 0};  // fading in its hover picture; 255 and 0 are not drawn
  close.alpha = 90;                         // a faded button: only its current picture
  close.stateAlpha = {255, 100, 0, 0};
  ClearFlags();
  Frame().flags.button = true;
  screen::StartRecording();
  RedrawAllViews();
  std::vector<screen::DrawRecord> r = screen::StopRecording();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].sprite, close.sprites[0]);
  EXPECT_EQ(r[0].alpha, 90);
  EXPECT_EQ(r[1].sprite, play.sprites[0]);
  EXPECT_EQ(r[1].alpha, 255);
  EXPECT_EQ(r[2].sprite, play.sprites[1]);
  EXPECT_EQ(r[2].alpha, 128);
  for (const auto& d : r) EXPECT_EQ(d.kind, screen::DrawKind::TransparentSprite);
  EXPECT_EQ(r[1].x[0], float(int(W * 0.5 - 168)));
  EXPECT_EQ(r[1].y[0], float(H - 62));
}

TEST_F(FramePaintTest, ButtonPlacementFollowsTheWindowSize) {
  auto& b = Buttons();
  EXPECT_EQ(b[kButtonSection0].x, 199);
  EXPECT_EQ(b[kButtonSection1].x, 351);
  EXPECT_EQ(b[kButtonSection2].x, 503);
  EXPECT_EQ(b[kButtonSection3].x, 655);
  EXPECT_EQ(b[kButtonClose].x, 975);
  EXPECT_EQ(b[kButtonPlaylist].x, W - 45);
  EXPECT_EQ(b[kButtonPlaylist].y, H - 50);
  // Only one of search / clear and of maximise / restore shows; the search button while no
  // search runs in the current tab, the stop button while one does, pressed at first.
  EXPECT_EQ(b[kButtonSearch].value, 0);
  EXPECT_NE(b[kButtonClear].value, 0);
  EXPECT_EQ(b[kButtonSearch].state, 2);
  EXPECT_EQ(b[kButtonMaximize].value, 0);
  EXPECT_NE(b[kButtonRestore].value, 0);
  Gadgets().maximized = true;
  // The user's text alone does not make it a stop button: a search running does.
  v2::TheDispatcher().searchPlaceholder = false;
  PlaceMainWindowGadgets(W, H);
  EXPECT_EQ(b[kButtonSearch].value, 0);
  v2::TheDispatcher().searchRuns = true;
  PlaceMainWindowGadgets(W, H);
  EXPECT_NE(b[kButtonMaximize].value, 0);
  EXPECT_EQ(b[kButtonRestore].value, 0);
  EXPECT_EQ(b[kButtonClear].value, 0);
  EXPECT_NE(b[kButtonSearch].value, 0);
  EXPECT_EQ(b[kButtonClear].state, 2);
  Gadgets().maximized = false;
  v2::TheDispatcher().searchPlaceholder = true;
  v2::TheDispatcher().searchRuns = false;
  // Player icons around the centre; Fullscreen and Info start in state 1.
  EXPECT_EQ(b[kButtonIcon0].x, int((W - 28) * 0.5) - 290);
  EXPECT_EQ(b[kButtonIcon0 + 6].x, int((W - 33) * 0.5) + 335);
  EXPECT_EQ(b[kButtonIcon0 + 1].state, 1);
  EXPECT_EQ(b[kButtonIcon0 + 6].state, 1);
  EXPECT_EQ(b[kButtonPause].value, 1);
  EXPECT_EQ(ButtonAt(W - 25 + 3, 6), kButtonClose);
  EXPECT_EQ(ButtonAt(W / 2, 300), -1);
}

TEST_F(FramePaintTest, TabPicturesAreMadeOncePerWidth) {
  EXPECT_FALSE(RenderTabButtons(false, -1));
  EXPECT_TRUE(RenderTabButtons(false, 1203));
  EXPECT_EQ(Gadgets().tabWidth, 200);
  EXPECT_EQ(screen::SpriteWidth(Gadgets().tabSprites[5][2]), 200);
  EXPECT_EQ(screen::SpriteHeight(Gadgets().tabSprites[5][2]), v2::skin::Main().tabHeight);
  EXPECT_FALSE(RenderTabButtons(false, 1203));
  EXPECT_EQ(screen::SpriteKey(Gadgets().tabSprites[3][0]), v2::skin::kTransparentKey);
  int before = screen::SpriteCount();
  EXPECT_TRUE(RenderTabButtons(true, 1203));
  EXPECT_EQ(screen::SpriteCount(), before);  // the old 18 are freed
}

PlayerBar Bar(double start, double position, double duration, double loaded, double total, int volume = 100,
              bool muted = false, bool dragging = false) {
  PlayerBar b;
  b.start = start;
  b.position = position;
  b.duration = duration;
  b.loadedAmount = loaded;
  b.totalAmount = total;
  b.volume = volume;
  b.muted = muted;
  b.dragging = dragging;
  return b;
}

TEST(ControlBar, Geometry) {
  const int W = 1000, H = 600;
  const int x = 332, x0 = 538;
  struct Case {
    const char* name;
    PlayerBar bar;
    int loadedRight, playedRight, knobX, volumeRight;
    double newStart;
  } cases[] = {
      {"idle", Bar(0, 0, 0, 0, 0), -1, -1, x + 25, x0 + 123, 0},
      {"nothing loaded, no duration", Bar(0, 0, 0, 0, 0, 0), -1, -1, x + 25, x0 + 23, 0},
      {"half loaded, a third played", Bar(0, 10, 30, 50, 100), x + 152 + 25, x + 101 + 25, x + 122, x0 + 123, 0},
      {"dragging past the loaded end", Bar(0, 29, 30, 50, 100, 100, false, true), x + 152 + 25, x + 152 + 25,
       x + 293 + 21, x0 + 123, 0},
      {"dragging to the very end", Bar(0, 40, 30, 0, 0, 100, true, true), -1, -1, x + 320, -1, 0},
      {"played below the start fraction", Bar(100, 1, 30, 0, 0), -1, -1, x + 121, x0 + 123, 100},
  };

  for (const Case& c : cases) {
    ControlBarGeometry g = ComputeControlBar(c.bar, W, H);
    EXPECT_EQ(g.x, x) << c.name;
    EXPECT_EQ(g.x0, x0) << c.name;
    EXPECT_EQ(g.loadedRight, c.loadedRight) << c.name;
    EXPECT_EQ(g.playedRight, c.playedRight) << c.name;
    EXPECT_EQ(g.knobX, c.knobX) << c.name;
    EXPECT_EQ(g.volumeRight, c.volumeRight) << c.name;
    EXPECT_EQ(g.newStart, c.newStart) << c.name;
  }
}

TEST(FrameLayout, ChildPlacesAndResizeLimits) {
  FrameLayout l = ComputeFrameLayout(1000, 700, 75, 75);
  EXPECT_EQ(l.childPanel.x, 8);
  // Under the tab strip's band.
  EXPECT_EQ(l.childPanel.y, 102 + kTabStripBand);
  EXPECT_EQ(l.childPanel.width, 984);
  EXPECT_EQ(l.childPanel.height, 700 - 75 - 102 - kTabStripBand);
  EXPECT_EQ(l.searchEdit.width, 500);
  // Dragging the left edge past the minimum stops it; the right edge stays.
  gui::Rect r = ResizeRect({100, 50, 800, 600}, 0, 300, 0, 700, 450);
  EXPECT_EQ(r.x, 200);
  EXPECT_EQ(r.x + r.width, 900);
  r = ResizeRect({100, 50, 800, 600}, 7, 40, -500, 700, 450);
  EXPECT_EQ(r.x, 100);
  EXPECT_EQ(r.width, 840);
  EXPECT_EQ(r.height, 450);
  r = ResizeRect({100, 50, 800, 600}, 4, -10, -20, 700, 450);
  EXPECT_EQ(r.x, 90);
  EXPECT_EQ(r.y, 30);
  EXPECT_EQ(r.x + r.width, 900);
  EXPECT_EQ(ResizeEdgeAt(2, 2, 800, 600), 4);
  EXPECT_EQ(ResizeEdgeAt(400, 598, 800, 600), 3);
  EXPECT_EQ(ResizeEdgeAt(400, 300, 800, 600), -1);
  EXPECT_EQ(MainWindowWheel(240), 2.0);
  EXPECT_EQ(MainWindowWheel(-120), -1.0);
}

// What a press grabs and the pointer shape it shows: 8-pixel border zones (corners first),
// the 60-pixel title strip, nothing else; a maximised window has no border zones.
TEST(FrameLayout, HitCodesAndPointerShapes) {
  struct Case {
    int x, y;
    bool maximized;
    int code;
    int cursor;
  } cases[] = {
      {3, 3, false, 4, gui::kCursorSizeNWSE},        {796, 596, false, 7, gui::kCursorSizeNWSE},
      {796, 3, false, 5, gui::kCursorSizeNESW},      {3, 596, false, 6, gui::kCursorSizeNESW},
      {7, 300, false, 0, gui::kCursorSizeWE},        {792, 300, false, 1, gui::kCursorSizeWE},
      {400, 7, false, 2, gui::kCursorSizeNS},        {400, 599, false, 3, gui::kCursorSizeNS},
      {8, 300, false, kFrameNone, gui::kCursorDefault}, {400, 30, false, kFrameTitle, gui::kCursorDefault},
      {400, 59, false, kFrameTitle, gui::kCursorDefault}, {400, 60, false, kFrameNone, gui::kCursorDefault},
      {3, 3, true, kFrameTitle, gui::kCursorDefault}, {796, 596, true, kFrameNone, gui::kCursorDefault},
      {-1, 300, false, kFrameNone, gui::kCursorDefault}, {800, 300, false, kFrameNone, gui::kCursorDefault},
  };
  for (const Case& c : cases) {
    int code = FrameHitCode(c.x, c.y, 800, 600, c.maximized);
    EXPECT_EQ(code, c.code) << c.x << "," << c.y << (c.maximized ? " maximised" : "");
    EXPECT_EQ(FrameCursor(code), c.cursor) << c.x << "," << c.y;
  }
}

TEST(TiledBackground, Table) {
  // Two colours on one window: one entry, the first picture freed.
  int images = gfx::ImageCount();
  int a = SetWindowBackColor(9001, gfx::Rgb(1, 2, 3));
  int b = SetWindowBackColor(9001, gfx::Rgb(4, 5, 6));
  EXPECT_EQ(a, b);
  EXPECT_EQ(gfx::ImageCount(), images + 1);
  EXPECT_TRUE(BackgroundTable()[size_t(a)].owned);
  // A picture after a colour is the caller's.
  int pic = gfx::CreateImage(gfx::kAny, 30, 20);
  EXPECT_EQ(SetWindowBackImage(9001, pic), a + 1);
  EXPECT_FALSE(BackgroundTable()[size_t(a)].owned);
  EXPECT_EQ(BackgroundTable()[size_t(a)].width, 30);
  EXPECT_EQ(gfx::ImageCount(), images + 1);
  // A picture that does not exist changes nothing.
  EXPECT_EQ(AttachWindowBackBitmap(9001, 987654, true), 0);
  EXPECT_EQ(BackgroundTable()[size_t(a)].image, pic);
  EXPECT_EQ(AttachWindowBackBitmap(0, pic, true), 0);
  EXPECT_EQ(FindWindowShapeEntry(9002, false), -1);
  FreeWindowShapes();
  EXPECT_TRUE(gfx::IsImage(pic));  // not ours to free
  gfx::FreeImage(pic);
}

}  // namespace
