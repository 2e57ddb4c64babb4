/*
 * Sets up small video walls on a 1920 x 1080 offscreen screen and checks what drawing them
 * produces. Most tests record the draw calls and compare the order, sprite ids and alphas with a
 * list of expected draws; the others draw a frame and read pixels back. Each wall is built in the
 * same order: add tiles, rebuild the wall list, then update the wall, because drawing shows the
 * state the updates left behind. The tests share the single state returned by Wall(), so the
 * fixture renews it before each test and clears it afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/wall/wall_support.h"

using namespace wall;
using wallt::AddResult;
using wallt::MouseAt;

namespace {

struct Want {
  int sprite3d;
  int alpha;
  const char* what;
  int filter = -1;  // -1: not checked
};

// Sets the redraw flag first, since DrawWallFrame draws nothing without it. Other kinds of record
// are dropped, so an index into the result counts Sprite3D draws alone.
std::vector<screen::DrawRecord> RecordFrame() {
  Wall().redraw = 1;
  screen::StartRecording();
  DrawWallFrame();
  std::vector<screen::DrawRecord> all = screen::StopRecording();
  std::vector<screen::DrawRecord> out;
  for (const auto& r : all) {
    if (r.kind == screen::DrawKind::Sprite3D) out.push_back(r);
  }
  return out;
}

// The size check comes first because the loop indexes both lists by the length of want. A failed
// ASSERT leaves just this helper, not the calling test, so tests that index the recorded draws
// afterwards assert the size again themselves.
void ExpectSequence(const std::vector<screen::DrawRecord>& got, const std::vector<Want>& want) {
  ASSERT_EQ(got.size(), want.size()) << "number of draws";
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].sprite3d, want[i].sprite3d) << i << ": " << want[i].what;
    EXPECT_EQ(got[i].alpha, want[i].alpha) << i << ": " << want[i].what;
    if (want[i].filter >= 0) {
      EXPECT_EQ(got[i].filter, want[i].filter) << i << ": " << want[i].what;
    }
  }
}

// Nothing is painted into the sprite, as the tests need just an id to recognise in the recording.
// The caller does not free it; TearDown frees all sprites at once.
int Sprite3DFor(int w, int h) {
  int s = screen::CreateSprite(gfx::kAny, w, h);
  int s3d = screen::CreateSprite3D(gfx::kAny, s);
  screen::ZoomSprite3D(s3d, w, h);
  return s3d;
}

class WallDraw : public ::testing::Test {
 protected:
  // The screen is opened before the wall and its skin are made. If that fails, the ASSERT ends
  // SetUp and googletest skips the test body but still runs TearDown.
  void SetUp() override {
    ASSERT_TRUE(screen::OpenOffscreen(1920, 1080));
    wallt::FreshWall();
    EnsureWallSkin();
  }
  // Takes things down in the reverse order of their making: the wall that holds sprite ids, the 3D
  // sprites, the sprites they were created from, and the screen last.
  void TearDown() override {
    ResetWall();
    screen::FreeAllSprite3D();
    screen::FreeAllSprites();
    screen::CloseScreen();
  }
};

// The fixture wall: a flying tile, a tile with its mirror, a swinging tile, the hover tile, the
// focused tile and an off-screen tile, with four portal labels (one hovered, one disabled, one
// at the edge of the visible band and one being dragged).
TEST_F(WallDraw, FixtureWallDrawsBackToFrontWithTheSpecifiedAlphas) {
  WallState& w = Wall();
  WallItem* flying = AddResult(0, 0, gfx::Rgb(255, 0, 0));
  // Far behind the wall and not yet arrived, so the tile is drawn partly bright and unfiltered.
  flying->depth = w.farDepth + 600;
  flying->arrived = 0;
  WallItem* mirrored = AddResult(0, 1, gfx::Rgb(0, 255, 0));
  mirrored->mirrorWanted = 1;
  WallItem* swinging = AddResult(0, 2, gfx::Rgb(0, 0, 255));
  swinging->row = swinging->targetRow + 2;  // on its way to another row
  swinging->swingActive = 1;
  WallItem* hovered = AddResult(0, 3, gfx::Rgb(255, 255, 0));
  WallItem* focused = AddResult(1, 0, gfx::Rgb(0, 255, 255));
  WallItem* offscreen = AddResult(1, 1, gfx::Rgb(255, 0, 255));
  // Column and target are both moved, so the tile has no way left to travel back into view. It
  // must not appear among the expected draws.
  offscreen->column = offscreen->targetColumn = 60;
  WallItem* notTextured = AddResult(1, 2, 0, false);
  (void)notTextured;
  RebuildWallList();
  // The off-screen and the untextured tile count here as well, although neither is drawn.
  ASSERT_EQ(w.wallCount, 7);
  RowLabel labels[4];
  // The third label, at -60, lies just outside the visible band and adds no draw.
  const float ys[4] = {300, 420, -60, 520};
  for (int i = 0; i < 4; ++i) {
    labels[i].labelY = ys[i];
    labels[i].height = 25;
    labels[i].caption3d = Sprite3DFor(500, 30);
    labels[i].logo3d = Sprite3DFor(60, 25);
  }
  labels[0].hoverAlpha = 128;
  labels[1].enabled = 0;
  labels[1].hoverAlpha = 255;
  // The labels are copied here, so later changes to the local array have no effect. The dragged
  // pointer below points into the stored list and holds until that list is changed.
  w.portalLabels.assign(labels, labels + 4);
  w.draggedPortal = &w.portalLabels[3];

  UpdateVideoWall(wallt::NoMouse());  // mirror texture, visibility
  FocusTile(focused, true);
  // The mouse point is made from the tile's screen coordinates, so this follows the first update.
  // It is halfway between the tile's top and bottom edge.
  UpdateVideoWall(MouseAt(hovered->screenX, (hovered->screenTop + hovered->screenBottom) / 2));
  ASSERT_EQ(w.hover, hovered);
  ASSERT_EQ(w.focused, focused);
  ASSERT_TRUE(mirrored->mirrorSprite3d);
  ASSERT_EQ(FindElement(offscreen)->visible, 0);
  ASSERT_LT(flying->brightness, 255);
  // Strictly between the limits, so the flying tile's row tests a partial alpha.
  ASSERT_GT(flying->brightness, 0);

  const WallSkin& k = w.skin;
  auto round = [](double v) { return int(std::lround(v)); };
  const RowLabel& L0 = w.portalLabels[0];
  const RowLabel& L1 = w.portalLabels[1];
  const RowLabel& L3 = w.portalLabels[3];
  // Ids and brightness are read after the last update and before the frame is recorded. The 77 is
  // 30 % of 255, which is 76.5, rounded up. A disabled label has no background and no caption.
  std::vector<Want> want = {
      {w.backdrop3d, 255, "backdrop", screen::kFilterPoint},
      {flying->quad->sprite3d, round(flying->brightness), "flying tile, unfiltered", screen::kFilterPoint},
      {mirrored->quad->sprite3d, 255, "tile", screen::kFilterBilinear},
      {mirrored->mirrorSprite3d, 0, "its mirror at alpha 0"},
      {swinging->quad->sprite3d, 255, "swinging tile after the others"},
      {hovered->quad->sprite3d, 255, "hover tile after both passes"},
      {w.caption3d, round(w.hoverGlow), "hover caption at the glow", screen::kFilterBilinear},
      {k.labelBackground3d, 128, "label background at the hover alpha"},
      {k.horizontalLine3d, 255, "label line"},
      {L0.caption3d, 255, "label caption"},
      {L0.logo3d, 255, "label logo"},
      {k.horizontalLine3d, 77, "disabled label line at 30 %"},
      {L1.logo3d, 77, "disabled label logo while hovered"},
      {k.selectedQuad->sprite3d, 200, "focus frame at the brightness ramp"},
      {focused->quad->sprite3d, round(focused->brightness), "focused tile"},
      {w.loadingQuad->sprite3d, 255, "loading animation"},
      {k.labelBackground3d, 255, "dragged label on top"},
      {k.horizontalLine3d, 255, "dragged label line"},
      {L3.logo3d, 255, "dragged label logo"},
  };
  std::vector<screen::DrawRecord> got = RecordFrame();
  ExpectSequence(got, want);
  // Label pieces sit at x 40: background and logo at y - height, line and caption at y - 28.
  ASSERT_EQ(got.size(), want.size());
  // Draws 7 to 10 are the first label's background, line, caption and logo. With labelY 300 and
  // height 25 the background starts at 275 and the line at 272.
  EXPECT_EQ(got[7].x[0], 40);
  EXPECT_EQ(got[7].y[0], 300 - 25);
  EXPECT_EQ(got[8].y[0], 300 - 28);
  EXPECT_EQ(got[10].y[0], 300 - 25);
  // The mirror quad shows its own vertex colours: white with the mirror alpha at the top.
  EXPECT_EQ(gfx::AlphaOf(got[3].colours[screen::kTopLeft]), 150);
  // Nothing is drawn without the redraw flag.
  w.redraw = 0;
  // Recorded by hand, because RecordFrame would set the redraw flag again.
  screen::StartRecording();
  DrawWallFrame();
  EXPECT_TRUE(screen::StopRecording().empty());
}

TEST_F(WallDraw, LabelAlphaRulesAndVisibleBand) {
  WallState& w = Wall();
  RowLabel l;
  l.height = 25;
  l.caption3d = Sprite3DFor(500, 30);
  l.logo3d = Sprite3DFor(60, 25);
  const WallSkin& k = w.skin;
  // For an enabled label the background alpha is label alpha times hover alpha over 255: 100 and
  // 128 give 50. A disabled label shows its line at 30 % of the label alpha and its logo at that
  // value scaled by the hover alpha. Hover alpha 0 still makes a draw with alpha 0, whereas label
  // alpha 0 makes no draw at all.
  struct Case {
    int enabled;
    float labelAlpha;
    int hover;
    float y;
    std::vector<std::pair<int, int>> want;  // (which piece, alpha): 0 bg, 1 line, 2 caption, 3 logo
  } cases[] = {
      {1, 255, 255, 300, {{0, 255}, {1, 255}, {2, 255}, {3, 255}}},
      {1, 100, 255, 300, {{0, 100}, {1, 100}, {2, 100}, {3, 100}}},
      {1, 100, 128, 300, {{0, 50}, {1, 100}, {2, 100}, {3, 100}}},
      {0, 255, 0, 300, {{1, 77}, {3, 0}}},
      {0, 255, 255, 300, {{1, 77}, {3, 77}}},
      {0, 100, 255, 300, {{1, 30}, {3, 30}}},
      {1, 255, 0, -60, {}},
      {1, 255, 0, 1080 + 40, {}},
      {1, 255, 0, -59.9f, {{0, 0}, {1, 255}, {2, 255}, {3, 255}}},
      {1, 0, 255, 300, {}},
  };
  for (const Case& c : cases) {
    l.enabled = c.enabled;
    l.hoverAlpha = c.hover;
    l.labelY = c.y;
    w.portalLabels = {l};
    w.labelAlpha = c.labelAlpha;
    screen::StartRecording();
    // DrawRowLabels is called without DrawWallFrame around it, so the test starts and stops the 3D
    // drawing itself.
    ASSERT_TRUE(screen::Start3D());
    DrawRowLabels();
    screen::Stop3D();
    auto got = screen::StopRecording();
    // The order must match the piece numbers used in the cases.
    const int ids[4] = {k.labelBackground3d, k.horizontalLine3d, l.caption3d, l.logo3d};
    ASSERT_EQ(got.size(), c.want.size()) << "enabled " << c.enabled << " alpha " << c.labelAlpha << " y " << c.y;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].sprite3d, ids[c.want[i].first]) << i;
      EXPECT_EQ(got[i].alpha, c.want[i].second) << "piece " << c.want[i].first << " case y " << c.y;
    }
  }
  // Category labels: background at y - 39, no logo.
  RowLabel cat;
  cat.isCategory = 1;
  cat.labelY = 200;
  cat.hoverAlpha = 255;
  cat.caption3d = Sprite3DFor(500, 30);
  // The last portal label is still stored and would be drawn at the new label alpha, so the count
  // of three below also shows that view 1 leaves the portal labels out.
  w.view = 1;
  w.categoryLabels = {cat};
  w.labelAlpha = 100;
  screen::StartRecording();
  ASSERT_TRUE(screen::Start3D());
  DrawRowLabels();
  screen::Stop3D();
  auto got = screen::StopRecording();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].sprite3d, k.labelBackground3d);
  EXPECT_EQ(got[0].y[0], 200 - 39);
  EXPECT_EQ(got[0].alpha, 100);
  EXPECT_EQ(got[2].sprite3d, cat.caption3d);
}

TEST_F(WallDraw, PlayingClipDimsTheWallAndClipInfoHidesTheFocusedPicture) {
  WallState& w = Wall();
  WallItem* a = AddResult(0, 0, gfx::Rgb(255, 0, 0));
  WallItem* f = AddResult(0, 2, gfx::Rgb(0, 255, 0));
  RebuildWallList();
  UpdateVideoWall(wallt::NoMouse());
  FocusTile(f, true);
  w.playState = 2;
  // Set after FocusTile and before the update, so the frame's brightness can follow the fade.
  w.focusFade = 150;
  w.focusAlpha = 90;
  w.focusCaption3d = Sprite3DFor(1000, 20);
  UpdateVideoWall(wallt::NoMouse());
  // The frame is recorded before the expected list is built, so the list relies on drawing to
  // leave the brightness and alpha values as they were.
  auto got = RecordFrame();
  // backdrop, tile a, dimmer, frame, focused tile, caption, loading animation.
  std::vector<Want> want = {{w.backdrop3d, 255, "backdrop"},
                            {a->quad->sprite3d, 255, "tile"},
                            {w.backdrop3d, 150, "dimmer at the focus fade"},
                            {w.skin.selectedQuad->sprite3d, w.brightnessRamp, "frame"},
                            {f->quad->sprite3d, int(std::lround(f->brightness)), "focused tile"},
                            {w.focusCaption3d, int(std::lround(w.focusAlpha)), "caption at the focus alpha"},
                            {w.loadingQuad->sprite3d, 255, "loading animation"}};
  ExpectSequence(got, want);
  EXPECT_GT(w.brightnessRamp, 200) << "the frame brightens with the focus fade";
  ASSERT_EQ(got.size(), want.size());
  // The caption is placed from corner 3 of the focused quad: a corner at (400, 600) puts it at
  // (395, 623).
  EXPECT_EQ(got[5].x[0], std::lround(f->quad->screen[3][0] - 5));
  EXPECT_EQ(got[5].y[0], std::lround(f->quad->screen[3][1] + 23));
  // Clip information shown: glow instead of the picture, loading animation at 100.
  w.glowOption = 1;
  UpdateVideoWall(wallt::NoMouse());
  got = RecordFrame();
  // The glow takes the place of the focused tile in the sequence; the draws before it stay the
  // same.
  want = {{w.backdrop3d, 255, "backdrop"},
          {a->quad->sprite3d, 255, "tile"},
          {w.backdrop3d, 150, "dimmer"},
          {w.skin.selectedQuad->sprite3d, w.brightnessRamp, "frame"},
          {w.glowQuad->sprite3d, w.glowAlpha, "glow"},
          {w.focusCaption3d, int(std::lround(w.focusAlpha)), "caption"},
          {w.loadingQuad->sprite3d, 100, "loading animation at 100"}};
  ExpectSequence(got, want);
  // No focus and no overlay: no dimmer at all.
  w.glowOption = 0;
  w.playState = 0;
  DropFocus();
  UpdateVideoWall(wallt::NoMouse());
  got = RecordFrame();
  // The dimmer uses the same sprite as the backdrop, so draw 0 is skipped and any later use of
  // that id would be a dimmer.
  for (size_t i = 1; i < got.size(); ++i) EXPECT_NE(got[i].sprite3d, w.backdrop3d) << i;
}

TEST_F(WallDraw, RenderedFrameShowsTilesAndMirrorOnTheBackground) {
  WallState& w = Wall();
  w.skin.background = gfx::Rgb(10, 10, 40);
  WallItem* a = AddResult(0, 1, gfx::Rgb(250, 20, 20));
  a->mirrorWanted = 1;
  RebuildWallList();
  for (int i = 0; i < 3; ++i) UpdateVideoWall(wallt::NoMouse());
  Wall().redraw = 1;
  DrawWallFrame();
  // The tile's middle pixel. The limits below leave room for filtering and shading of the colour
  // (250, 20, 20).
  gfx::Colour mid = screen::ScreenPixel(a->screenX, (a->screenTop + a->screenBottom) / 2);
  EXPECT_GT(gfx::Red(mid), 200);
  EXPECT_LT(gfx::Green(mid), 60);
  gfx::Colour bg = screen::ScreenPixel(5, 1070);
  // The mask drops the top byte, so just the colour channels are compared.
  EXPECT_EQ(bg & 0xFFFFFF, gfx::Rgb(10, 10, 40));
  // The mirror: a faded red just under the tile, fading out further down.
  int below = a->screenBottom + 20;
  gfx::Colour m1 = screen::ScreenPixel(a->screenX, below);
  // The background's red is 10, so the mirror must show more than 30 while staying darker than the
  // tile.
  EXPECT_GT(gfx::Red(m1), gfx::Red(bg) + 20);
  EXPECT_LT(gfx::Red(m1), gfx::Red(mid));
}

}  // namespace

namespace {

// Pixels near white, and a hash of what the screen shows, in a part of the focused tile given
// as fractions of its rectangle.
struct Band {
  int light = 0;
  uint64_t hash = 1469598103934665603ull;
};
// The hash depends on pixel order, so two bands compare sensibly when read with the same fractions
// from a rectangle of the same size. An empty rectangle gives no light pixels and the starting
// hash.
Band ReadBand(double left, double top, double right, double bottom) {
  // Holds left, top, width and height. Fractions are cut to whole pixels and the far edge is left
  // out: at width 200, 0.05 to 0.6 covers columns 10 to 119.
  const int* r = Wall().focusRect;
  Band b;
  for (int y = r[1] + int(r[3] * top); y < r[1] + int(r[3] * bottom); ++y)
    for (int x = r[0] + int(r[2] * left); x < r[0] + int(r[2] * right); ++x) {
      gfx::Colour c = screen::ScreenPixel(x, y);
      if (gfx::Red(c) > 200 && gfx::Green(c) > 200 && gfx::Blue(c) > 200) ++b.light;
      b.hash = (b.hash ^ (c & 0xFFFFFF)) * 1099511628211ull;
    }
  return b;
}

}  // namespace

// The clip information of the playing tile: the facts that arrive for the focused tile become
// its information picture, shown over the tile while the information is on, with the text
// under the player's place (the tile's top left 65 %); new facts show at once.
TEST_F(WallDraw, ClipInformationShowsTheFocusedTilesTextUnderThePlayer) {
  WallState& w = Wall();
  WallItem* f = AddResult(0, 0, gfx::Rgb(0, 0, 0));
  RebuildWallList();
  UpdateVideoWall(wallt::NoMouse());
  FocusTile(f, true);
  w.announcement.itemFocused = true;  // as the video manager's pass marks a focused tile
  w.playState = 2;
  // A field name, \x02, its value and \x01. A hex escape takes in every hex digit that follows, so
  // a value starting with a digit or a letter from A to F would change the separator.
  f->info.infoText = u"description\x02Harbour lights at dusk, filmed from the old pier while the ferries come in\x01";
  // State 2 offers the text to the wall; the updates below take it and leave state 1.
  f->info.infoState = 2;
  for (int i = 0; i < 40; ++i) UpdateVideoWall(wallt::NoMouse());
  EXPECT_EQ(f->info.infoState, 1) << "the facts were not taken";
  w.redraw = 1;
  DrawWallFrame();
  // The tile is black, so light pixels in this strip below the player's place could come from
  // text. This is the reading without the information.
  EXPECT_EQ(ReadBand(0.05, 0.72, 0.6, 0.98).light, 0) << "the black tile shows text without the information";

  w.glowOption = 1;
  // Enough updates for the glow to reach 255, so the text is measured at full strength.
  for (int i = 0; i < 40; ++i) UpdateVideoWall(wallt::NoMouse());
  ASSERT_EQ(w.glowAlpha, 255);
  w.redraw = 1;
  DrawWallFrame();
  const Band text = ReadBand(0.05, 0.72, 0.6, 0.98);
  // Saved before the checks, so the picture is there when one of them fails.
  screen::SaveScreenPng(VIDRELLA_TEST_BIN_DIR "/wall_clip_information.png");
  EXPECT_GT(text.light, 20) << "no text under the player's place; see wall_clip_information.png";
  EXPECT_EQ(ReadBand(0.1, 0.15, 0.55, 0.55).light, 0) << "text where the player lies";

  // Changes the stored field directly, without new infoText or state, and allows two updates for
  // the picture to follow.
  f->info.description = u"Another text entirely, of other words";
  for (int i = 0; i < 2; ++i) UpdateVideoWall(wallt::NoMouse());
  w.redraw = 1;
  DrawWallFrame();
  const Band other = ReadBand(0.05, 0.72, 0.6, 0.98);
  // Makes sure the hash below differs because of new text and not because the text has gone.
  EXPECT_GT(other.light, 20);
  EXPECT_NE(other.hash, text.hash) << "the picture kept the old text";
}
