// The wall's small controls: arrow keys, the camera clamps, where a dragged tile lands, the
// category popup layout, sprite flips, the main process's focus words and screen check, and
// the scroll bar that the main process makes of the wall's view state.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/wall/wall_support.h"
#include "vidrella2/ui/wall/tabs_categories.h"
#include "vidrella2/ui/wall/tile_drag.h"
#include "vidrella2/ui/wall/tile_utils.h"
#include "vidrella2/ui/wall/wall_mouse.h"
#include "vidrella2/ui/wall/wall_scroll_column.h"
#include "vidrella2/ui/wall/wall_scrollbar.h"
#include "vidrella2/ui/wall/wall_zoom.h"

using namespace wall;
using txt::Text;
using wallt::AddResult;
using wallt::FreshWall;

namespace {

class WallControls : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshWall();
    tabs::ResetCategories();
  }
  void TearDown() override {
    tabs::ResetCategories();
    ResetWall();
  }
  // Every tile gets its quad placed, as the per-frame update does.
  void Place() {
    for (WallElement& e : Wall().list) PositionTile(e.item);
  }
};

TEST_F(WallControls, DirectionDistanceTable) {
  WallItem* a = AddResult(0, 2, gfx::Rgb(1, 1, 1));   // column 1, row 0
  WallItem* right = AddResult(0, 6, gfx::Rgb(1, 1, 1));  // column 3, row 0
  WallItem* below = AddResult(0, 3, gfx::Rgb(1, 1, 1));  // column 1, row 1.2
  WallItem* other = AddResult(1, 0, gfx::Rgb(1, 1, 1));  // column 0, another portal row
  WallItem* bare = AddResult(0, 4, gfx::Rgb(1, 1, 1), false);
  struct Case {
    const WallItem* from;
    const WallItem* to;
    int dx, dy, best, want;
  } cases[] = {
      {a, right, 1, 0, -1, 2},   {a, right, -1, 0, -1, -1},  // behind: negative
      {right, a, -1, 0, -1, 2},  {a, right, 1, 0, 2, -1},    // not better than best
      {a, right, 1, 0, 3, 2},    {a, below, 1, 0, -1, -1},   // same column, other row, dx = 1
      {a, below, 0, 1, -1, 1},   {below, a, 0, -1, -1, 1},   {a, below, 0, -1, -1, -1},
      {a, other, 0, 1, -1, -1},  // other column
      {a, right, 1, 1, -1, -1},  {a, right, 0, 0, -1, -1},   {a, a, 1, 0, -1, -1},
      {nullptr, a, 1, 0, -1, -1}, {a, bare, 1, 0, -1, -1},   // the candidate has no quad
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComputeItemLayout(c.from, c.to, c.dx, c.dy, c.best), c.want)
        << (c.from ? txt::ToUtf8(c.from->Title()) : "-") << " -> " << txt::ToUtf8(c.to->Title()) << " " << c.dx
        << "," << c.dy << " best " << c.best;
  }
}

TEST_F(WallControls, AHeldArrowKeyMovesTheFocusOneTile) {
  WallItem* t[5];
  for (int i = 0; i < 5; ++i) t[i] = AddResult(0, i * 2, gfx::Rgb(1, 1, 1));  // columns 0..4, row 0
  RebuildWallList();
  FocusTile(t[0], false);
  ArrowKeys keys;
  const bool right[4] = {false, true, false, false}, none[4] = {};
  EXPECT_TRUE(HandleArrowKeys(keys, right, false, true));
  EXPECT_EQ(Wall().focused, t[1]);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(HandleArrowKeys(keys, right, false, true));
  EXPECT_EQ(Wall().focused, t[1]);
  HandleArrowKeys(keys, none, false, true);
  EXPECT_TRUE(HandleArrowKeys(keys, right, false, true));
  EXPECT_EQ(Wall().focused, t[2]);
  // The search field has the keyboard, or another program is in front: no move, and the
  // press is used up.
  HandleArrowKeys(keys, none, false, true);
  EXPECT_FALSE(HandleArrowKeys(keys, right, true, true));
  HandleArrowKeys(keys, none, false, true);
  EXPECT_FALSE(HandleArrowKeys(keys, right, false, false));
  EXPECT_FALSE(HandleArrowKeys(keys, right, false, true));
  EXPECT_EQ(Wall().focused, t[2]);
  // Nothing further right of the last tile.
  FocusTile(t[4], false);
  HandleArrowKeys(keys, none, false, true);
  EXPECT_FALSE(HandleArrowKeys(keys, right, false, true));
}

TEST_F(WallControls, AFarJumpPullsTheZoomBack) {
  WallItem* from = AddResult(0, 0, gfx::Rgb(1, 1, 1));
  WallItem* far = AddResult(0, 10, gfx::Rgb(1, 1, 1));  // column 5: 5 columns away
  RebuildWallList();
  FocusTile(from, false);
  Wall().zoomTarget = 100;
  ArrowKeys keys;
  const bool right[4] = {false, true, false, false};
  EXPECT_TRUE(HandleArrowKeys(keys, right, false, true));
  EXPECT_EQ(Wall().focused, far);
  EXPECT_FLOAT_EQ(Wall().zoomTarget, 600);
}

TEST_F(WallControls, Clamps) {
  EXPECT_FLOAT_EQ(ClampZoomValue(4000.5f, -500), 4000.0f);
  EXPECT_FLOAT_EQ(ClampZoomValue(-800, -500), -500);
  EXPECT_FLOAT_EQ(ClampZoomValue(12, -500), 12);
  EXPECT_FLOAT_EQ(ClampScrollOffset(10, 400, 1000), 0);
  EXPECT_FLOAT_EQ(ClampScrollOffset(-700, 400, 1000), -600);
  EXPECT_FLOAT_EQ(ClampScrollOffset(-300, 400, 1000), -300);
  EXPECT_FLOAT_EQ(ClampScrollOffset(-50, 400, 100), 0);  // content shorter than the view
  // Depth 577 makes the projection 1:1: the first column may not start right of 70 % of the
  // wall, the last may not end left of 30 %.
  EXPECT_FLOAT_EQ(ScrollStep(800, 1000, 577, 500, 10, 560), 750);
  EXPECT_FLOAT_EQ(ScrollStep(750, 1000, 577, 500, 10, 560), 750);
  EXPECT_FLOAT_EQ(ScrollStep(-2000, 1000, 577, 500, 10, 560), -1400);
  EXPECT_FLOAT_EQ(ScrollStep(0, 1000, 577, 500, 10, 560), 0);
  // Close in (depth 57.7, ten times the size) those offsets no longer hold the wall: where the
  // tiles stand, the last column (10) stays right of the left edge.
  EXPECT_FLOAT_EQ(ScrollStep(-30000, 1000, 57.7f, 500, 10, 660), -50 - 1500 - 50 + 660);
}

TEST_F(WallControls, VerticalScrollKeepsTheRowsInTheView) {
  // Pitch 577 and first row 0: the scroll formulas give the screen lines of the rows' top and
  // bottom directly, the top at value - 720 on a wall of 1000 (half 500).
  v2::ScrollGeometry g;
  g.windowHeight = 1000;
  g.rowPitch = 577;
  g.zoomFactor = 1;
  struct Case {
    double rowsHeight;  // from the top of the first row to the bottom of the last
    double top;         // where the first row's top stands
    bool focused;
    double wantTop;     // where it stands after the step
  } cases[] = {
      {900, 150, false, 100},   // sunk below 100 (zoomed out): eased in
      {900, 50, false, 50},     // top and bottom in place
      {900, -500, false, -400}, // bottom above the middle (zoomed in, dragged): eased out
      {270, 50, false, 50},     // too short for both: left where it shows
      {270, -100, false, 100},  // ... until its top leaves the view
      {270, 150, false, 100},
      {900, 450, true, 450},    // with a focused tile the line is the middle
      {900, 550, true, 500},
  };
  for (const Case& c : cases) {
    g.scrollIndex = c.rowsHeight / 90 + 0.3;
    const double value = c.top + 720;
    ASSERT_DOUBLE_EQ(v2::ScrollCurrentValue(g, value), c.top);
    EXPECT_NEAR(v2::ScrollCurrentValue(g, UpdateScrollPositions(g, value, c.focused)), c.wantTop, 1)
        << c.rowsHeight << " " << c.top;
  }
}

struct Drops : WallControls {
  std::vector<Text> toMain;
  int music = -1, films = -1;
  std::vector<WallItem*> clips;

  void SetUp() override {
    WallControls::SetUp();
    music = tabs::NewCategory(u"Music", 0, 0);
    films = tabs::NewCategory(u"Films", 1, 0);
    for (int i = 0; i < 3; ++i) clips.push_back(Clip(music, i));
    for (int i = 0; i < 2; ++i) clips.push_back(Clip(films, i));
    for (int c : {music, films}) tabs::CountClipsInCategory(c);
    Wall().view = 1;
    RebuildWallList();
    for (WallItem* it : clips) {
      it->column = it->targetColumn;
      it->row = it->targetRow;
    }
    Place();
    // Label bands 100 high at y 100 and 300.
    Wall().categoryLabels[size_t(music)].labelY = 100;
    Wall().categoryLabels[size_t(films)].labelY = 300;
    for (RowLabel& l : Wall().categoryLabels) l.height = 100;
  }
  WallItem* Clip(int c, int i) {
    WallItem* it = NewItem(kClipItem);
    it->category = c;
    it->pageUrl = u"http://127.0.0.1:1/" + txt::Str(int64_t(c)) + u"/" + txt::Str(int64_t(i));
    it->info.title = u"Clip " + txt::Str(int64_t(c)) + u"." + txt::Str(int64_t(i));
    wallt::GiveTexture(it, gfx::Rgb(9, 9, 9));
    it->depth = float(Wall().nearDepth);
    return it;
  }
  DropContext At(WallItem* over, int labelY) {
    DropContext at;
    at.sendMain = [this](txt::View r) { toMain.emplace_back(r); };
    at.wallY = labelY;
    at.wallX = 5;
    if (over) {
      const auto& s = over->quad->screen;
      at.wallX = int((s[0][0] + s[1][0]) / 2);
    }
    return at;
  }
  std::vector<Text> Order(int c) {
    std::vector<Text> out;
    for (auto& up : Clips())
      if (up->category == c) out.push_back(up->Title());
    return out;
  }
};

TEST_F(Drops, OnTheMainWindowTheClipGoesToTheMainProcessWhateverLiesBelow) {
  DropContext at = At(clips[1], 150);
  at.overMainWindow = true;
  at.playlistOpen = at.mouseInPlaylist = true;
  EXPECT_EQ(DragAndHoverTracking(clips[0], at), kDropMainWindow);
  ASSERT_EQ(toMain.size(), 1u);
  EXPECT_EQ(toMain[0], u"manageclip\u0001http://127.0.0.1:1/0/0\u0003Clip 0.0\u0003");
  EXPECT_EQ(Order(music), (std::vector<Text>{u"Clip 0.0", u"Clip 0.1", u"Clip 0.2"}));
  EXPECT_TRUE(tabs::PlaylistEntries().empty());
}

TEST_F(Drops, WithinItsCategoryAClipGoesAfterATileFurtherRight) {
  EXPECT_EQ(DragAndHoverTracking(clips[0], At(clips[2], 150)), kDropCategory);
  EXPECT_EQ(Order(music), (std::vector<Text>{u"Clip 0.1", u"Clip 0.2", u"Clip 0.0"}));
  EXPECT_EQ(clips[0]->resultIndex, 2);
  EXPECT_FLOAT_EQ(clips[0]->targetColumn, 1);
  // And before a tile further left.
  EXPECT_EQ(DragAndHoverTracking(clips[0], At(clips[1], 150)), kDropCategory);
  EXPECT_EQ(Order(music), (std::vector<Text>{u"Clip 0.0", u"Clip 0.1", u"Clip 0.2"}));
}

TEST_F(Drops, IntoAnotherCategoryAClipGoesBeforeTheTarget) {
  EXPECT_EQ(DragAndHoverTracking(clips[0], At(clips[4], 350)), kDropCategory);
  EXPECT_EQ(Order(films), (std::vector<Text>{u"Clip 1.0", u"Clip 0.0", u"Clip 1.1"}));
  EXPECT_EQ(Order(music), (std::vector<Text>{u"Clip 0.1", u"Clip 0.2"}));
  EXPECT_EQ(tabs::Categories()[size_t(films)].record.clipCount, 3);
  EXPECT_EQ(tabs::Categories()[size_t(music)].record.clipCount, 2);
  EXPECT_EQ(clips[0]->category, films);
  // Dropped on the row away from every tile: to the end of the list.
  EXPECT_EQ(DragAndHoverTracking(clips[1], At(nullptr, 350)), kDropCategory);
  EXPECT_EQ(Order(films).back(), u"Clip 0.1");
}

TEST_F(Drops, BelowTheLastLabelOrInTheResultViewNothingHappens) {
  EXPECT_EQ(DragAndHoverTracking(clips[0], At(nullptr, 900)), kDropNowhere);
  Wall().view = 0;
  EXPECT_EQ(DragAndHoverTracking(clips[0], At(clips[4], 350)), kDropNowhere);
  EXPECT_EQ(Order(music).size(), 3u);
  EXPECT_TRUE(toMain.empty());
}

TEST_F(Drops, OnThePlaylistPanelBeforeTheEntryUnderTheMouse) {
  DropContext at = At(nullptr, 150);
  at.playlistOpen = at.mouseInPlaylist = true;
  at.playlistX = 50;
  at.playlistY = 500;  // beyond every slot: appended
  EXPECT_EQ(DragAndHoverTracking(clips[0], at), kDropPlaylist);
  EXPECT_EQ(DragAndHoverTracking(clips[1], at), kDropPlaylist);
  at.playlistY = 40 + 105 + 10;  // the second slot
  EXPECT_EQ(DragAndHoverTracking(clips[2], at), kDropPlaylist);
  auto& e = tabs::PlaylistEntries();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].tile->Title(), u"Clip 0.0");
  EXPECT_EQ(e[1].tile->Title(), u"Clip 0.2");
  EXPECT_EQ(e[2].tile->Title(), u"Clip 0.1");
  // The panel open but the mouse outside it: the category rule decides.
  at.mouseInPlaylist = false;
  EXPECT_EQ(DragAndHoverTracking(clips[0], At(nullptr, 900)), kDropNowhere);
}

// The scroll column at the wall's right edge over eleven portal rows, more than the wall shows:
// a held button moves the view a step per frame and stops at the first row; the runner
// follows, and dragging the runner takes the view along in proportion.
TEST_F(WallControls, ScrollColumnButtonsAndRunnerMoveTheView) {
  WallState& w = Wall();
  for (int i = 0; i < 11; ++i) {
    RowLabel l;
    l.row = float(i * w.rowHeight);
    w.portalLabels.push_back(l);
  }
  ScrollColumn& c = WallScrollColumn();
  c = ScrollColumn{};
  const int right = w.wallWidth - 5;
  // One frame of the video manager: the column's mouse, the camera, the runner.
  auto frame = [&](int x, int y, bool pressed, bool down) {
    const bool taken = ScrollColumnMouse(x, y, pressed, down);
    WallInput in;
    in.mouseX = x;
    in.mouseY = y;
    WallZoomAndMouse(in, [](txt::View) {});
    StepWallScrollColumn();
    return taken;
  };
  // The band starts where the rows rest at their top.
  auto bandTop = [] { return LabelRowY(1) - kRowsTopRest; };
  for (int i = 0; i < 60; ++i) frame(10, 10, false, false);
  ASSERT_TRUE(c.needed) << "eleven portals fit the wall";
  // A search shows the rows from their top: the runner at its top, and the first label (its
  // box reaches 30 above its line) whole below the wall's top.
  ShowRowsFromTop();
  for (int i = 0; i < 120; ++i) frame(10, 10, false, false);
  EXPECT_NEAR(bandTop(), 0.0f, 2.0f);
  EXPECT_NEAR(c.thumbY, 0.0f, 1.0f) << "the runner stands away from the top with the rows at their top";
  EXPECT_GE(LabelRowY(0.8f) - 30, 0.0f) << "the first row's label is cut at the wall's top";
  EXPECT_FALSE(frame(w.wallWidth / 2, 5, true, true)) << "a press beside the column is the wall's";
  frame(w.wallWidth / 2, 5, false, false);

  // Down, held for 30 frames: the rows move up the screen and the runner goes down.
  const float topBefore = bandTop(), thumbBefore = c.thumbY;
  EXPECT_TRUE(frame(right, w.wallHeight - 5, true, true)) << "the down button did not take the press";
  for (int i = 0; i < 30; ++i) frame(right, w.wallHeight - 5, false, true);
  for (int i = 0; i < 60; ++i) frame(right, w.wallHeight - 5, false, false);
  const float topDown = bandTop();
  EXPECT_LT(topDown, topBefore - 150);
  EXPECT_GT(c.thumbY, thumbBefore + 10);
  // Let go, the view stays.
  for (int i = 0; i < 30; ++i) frame(right, w.wallHeight - 5, false, false);
  EXPECT_NEAR(bandTop(), topDown, 1.0f);

  // Up, held long: back to the first row and no further.
  frame(right, 5, true, true);
  for (int i = 0; i < 400; ++i) frame(right, 5, false, true);
  for (int i = 0; i < 80; ++i) frame(right, 5, false, false);
  EXPECT_NEAR(bandTop(), 0.0f, 2.0f) << "the view left the first row";
  EXPECT_NEAR(c.thumbY, 0.0f, 1.0f);

  // The runner dragged half its travel down: the view follows to half the rows' overflow.
  const float travel = float(w.wallHeight - 30 - 40);
  const int grabY = int(c.thumbY) + 15 + 20;
  EXPECT_TRUE(frame(w.wallWidth - 6, grabY, true, true)) << "the runner did not take the press";
  const int half = int(travel / 2);
  for (int i = 0; i < 5; ++i) frame(w.wallWidth - 6, grabY + half, false, true);
  EXPECT_NEAR(c.thumbY, float(half), 1.0f) << "the runner does not stay under the pointer";
  for (int i = 0; i < 80; ++i) frame(w.wallWidth - 6, grabY + half, false, true);
  const float bottom = LabelRowY(float(10 * w.rowHeight + w.rowHeight)) + 40;
  const float overflow = bottom - bandTop() - float(w.wallHeight);
  EXPECT_NEAR(-bandTop() / overflow, 0.5f, 0.02f);
  frame(w.wallWidth - 6, grabY + half, false, false);

  // With a tile focused the camera is the tile's: the column takes nothing.
  w.focused = AddResult(0, 0, gfx::Rgb(1, 1, 1));
  EXPECT_FALSE(ScrollColumnMouse(right, 5, true, true));
  w.focused = nullptr;
}

TEST_F(WallControls, APressOnATileBecomesADragOnlyOnceThePointerTravels) {
  wall::WallItem* tile = wallt::AddResult(0, 0, gfx::Rgb(9, 9, 9));
  wall::TileDrag d;
  // A click that jitters less than the start distance stays a click.
  EXPECT_EQ(wall::StepTileDrag(d, tile, true, true, 100, 100), nullptr);
  EXPECT_EQ(wall::StepTileDrag(d, tile, false, true, 103, 98), nullptr);
  EXPECT_FALSE(d.running);
  EXPECT_EQ(wall::StepTileDrag(d, tile, false, false, 103, 98), nullptr);
  EXPECT_EQ(d.item, nullptr);
  // Travel with the button held starts the drag; the release hands the tile over once.
  wall::StepTileDrag(d, tile, true, true, 100, 100);
  wall::StepTileDrag(d, nullptr, false, true, 100, 100 + wall::kDragStartDistance);
  EXPECT_TRUE(d.running);
  EXPECT_EQ(wall::StepTileDrag(d, nullptr, false, false, 300, 40), tile);
  EXPECT_EQ(wall::StepTileDrag(d, nullptr, false, false, 300, 40), nullptr);
  // A pass that comes only after the release still drops where the pointer went.
  wall::StepTileDrag(d, tile, true, true, 100, 100);
  EXPECT_EQ(wall::StepTileDrag(d, nullptr, false, false, 300, 40), tile);
  EXPECT_EQ(d.item, nullptr);
  // A press beside every tile arms nothing.
  wall::StepTileDrag(d, nullptr, true, true, 10, 10);
  EXPECT_EQ(d.item, nullptr);
  // A tile taken off the wall under the drag ends it without a drop.
  wall::StepTileDrag(d, tile, true, true, 100, 100);
  wall::StepTileDrag(d, tile, false, true, 160, 100);
  ASSERT_TRUE(d.running);
  std::unique_ptr<wall::WallItem> owned = std::move(wall::Results().back());
  wall::Results().pop_back();
  wall::DiscardItem(std::move(owned));
  EXPECT_EQ(wall::StepTileDrag(d, nullptr, false, true, 170, 100), nullptr);
  EXPECT_EQ(wall::StepTileDrag(d, nullptr, false, false, 170, 100), nullptr);
}

TEST_F(WallControls, DragPreviewFitsThePictureAndStaysTranslucent) {
  struct Case {
    int w, h;
    wall::PreviewSize want;
  } cases[] = {
      {640, 480, {100, 75}}, {1280, 720, {100, 56}}, {300, 400, {56, 75}}, {100, 75, {100, 75}}, {0, 0, {100, 75}},
  };
  for (const Case& c : cases) EXPECT_EQ(wall::FitDragPreview(c.w, c.h), c.want) << c.w << "x" << c.h;
  int alpha = 0, frames = 0;
  for (; frames < 100 && alpha < wall::kDragPreviewAlpha; ++frames) {
    const int next = wall::NextDragPreviewAlpha(alpha);
    EXPECT_GT(next, alpha);
    alpha = next;
  }
  EXPECT_EQ(alpha, 150);
  EXPECT_EQ(wall::NextDragPreviewAlpha(alpha), 150);
  EXPECT_EQ(wall::NextDragPreviewAlpha(255), 150);
}

TEST_F(WallControls, CategoryPopupLayoutTable) {
  auto names = [](int n) {
    std::vector<Text> v;
    for (int i = 0; i < n; ++i) v.push_back(u"C" + txt::Str(int64_t(i)));
    return v;
  };
  struct Case {
    int n, kind, height, entries;
  } cases[] = {{0, 1, 21, 0}, {0, 3, 49, 1}, {8, 1, 221, 8}, {8, 3, 222, 9}, {9, 1, 222, 9}, {2, 2, 71, 2}};
  for (const Case& c : cases) {
    int resized = -1;
    EXPECT_EQ(LayoutEntryList(7, c.kind, names(c.n), u"New category", [&](int h) { resized = h; }), c.height)
        << c.n << " kind " << c.kind;
    EXPECT_EQ(resized, c.height);
    EXPECT_EQ(CategoryPopupList().count, c.entries);
    EXPECT_EQ(CategoryPopupList().entries.size(), size_t(c.n + 2));
  }
  LayoutEntryList(0, 3, names(3), u"New category");
  const EntryList& l = CategoryPopupList();
  EXPECT_EQ(l.entries[0].text, u"New category");
  EXPECT_EQ(l.entries[0].y, 12);
  EXPECT_EQ(l.entries[1].y, 42);
  EXPECT_EQ(l.entries[3].y, 92);
  EXPECT_EQ(l.entries[3].indent, 20);
  EXPECT_EQ(l.entries[3].textHeight, 20);
  EXPECT_EQ(l.contentHeight, 105);
  LayoutEntryList(0, 1, names(3), u"New category");
  EXPECT_EQ(l.entries[0].text, u"C0");
  EXPECT_EQ(l.entries[2].y, 62);
  EXPECT_EQ(l.contentHeight, 75);
}

TEST_F(WallControls, SpriteFlips) {
  const gfx::Colour a = gfx::Rgb(10, 0, 0), b = gfx::Rgb(0, 20, 0), c = gfx::Rgb(0, 0, 30), d = gfx::Rgb(40, 40, 0);
  auto make = [&] {
    int s = screen::CreateSprite(gfx::kAny, 2, 2);
    gfx::StartDrawing(screen::SpriteOutput(s));
    gfx::Plot(0, 0, a);
    gfx::Plot(1, 0, b);
    gfx::Plot(0, 1, c);
    gfx::Plot(1, 1, d);
    gfx::StopDrawing();
    return s;
  };
  auto read = [](int s) {
    std::vector<gfx::Colour> v;
    gfx::StartDrawing(screen::SpriteOutput(s));
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) v.push_back(gfx::Point(x, y) & 0xFFFFFF);
    gfx::StopDrawing();
    return v;
  };
  struct Case {
    int mode;
    std::vector<gfx::Colour> want;
  } cases[] = {{kFlipUpsideDown, {c, d, a, b}}, {kFlipMirror, {b, a, d, c}}, {kFlipTurn, {d, c, b, a}},
               {5, {a, b, c, d}}};
  for (const Case& k : cases) {
    int s = make();
    EXPECT_TRUE(DrawProgressGraph(s, k.mode));
    EXPECT_EQ(read(s), k.want) << "mode " << k.mode;
    screen::FreeSprite(s);
  }
  EXPECT_FALSE(DrawProgressGraph(987654, kFlipTurn));
  // A tile's mirror is a texture copy of its picture, turned upside down.
  int tile = make();
  int mirror = screen::CopySprite(tile, gfx::kAny, screen::kSpriteTexture);
  ASSERT_NE(mirror, 0);
  EXPECT_TRUE(DrawProgressGraph(mirror, kFlipUpsideDown));
  EXPECT_EQ(read(mirror), (std::vector<gfx::Colour>{c, d, a, b}));
  screen::FreeSprite(mirror);
  screen::FreeSprite(tile);
}

TEST_F(WallControls, ItemReferencesAndKinds) {
  WallItem* clip = NewItem(kClipItem);
  tabs::OpenTabView(clip, 1);
  tabs::OpenTabView(clip, 1);
  ForgetWindowReferences(clip);
  for (const tabs::PlaylistEntry& e : tabs::PlaylistEntries()) EXPECT_EQ(e.item, nullptr);
  FreeItemImages();
  EXPECT_TRUE(tabs::PlaylistEntries().empty());
  WallItem* entry = NewItem(kEntryItem);
  EXPECT_EQ(IsItemKindTwo(entry), 1);
  EXPECT_EQ(IsItemKindTwo(clip), 0);
  EXPECT_EQ(IsItemKindTwo(nullptr), 0);
}

TEST_F(WallControls, FocusWordsGoOncePerChange) {
  FocusState s;
  std::vector<Text> sent;
  auto send = [&](txt::View r) { sent.emplace_back(r); };
  SendFocusState(s, 10, 10, false, true, send);
  SendFocusState(s, 10, 10, false, true, send);
  SendFocusState(s, 10, 10, true, true, send);
  SendFocusState(s, 11, 10, true, true, send);
  SendFocusState(s, 11, 10, false, true, send);
  EXPECT_EQ(sent, (std::vector<Text>{u"nofocus\u0001", u"focus\u0001", u"nofocus\u0001"}));
  // Without a video manager nothing goes out and nothing is marked as sent.
  FocusState quiet;
  EXPECT_EQ(SendFocusState(quiet, 0, 0, true, false, send), u"");
  EXPECT_EQ(quiet.sent, -1);
  // The idle counter restarts on a move of more than a pixel.
  EXPECT_EQ(s.idle, 4);
  SendFocusState(s, 30, 10, false, true, send);
  EXPECT_EQ(s.idle, 0);
}

TEST_F(WallControls, ScreenCheckRunsTwoSecondsAfterTheFrontWindowChanged) {
  DeviceCheck c;
  int probes = 0;
  bool screenWorks = true;
  c.probe = [&] {
    ++probes;
    return screenWorks;
  };
  EXPECT_TRUE(DrawCellFrame(c, 11, 1000));
  EXPECT_TRUE(DrawCellFrame(c, 12, 2500));  // the timer keeps its start
  EXPECT_TRUE(DrawCellFrame(c, 12, 3000));
  EXPECT_EQ(probes, 0);
  EXPECT_TRUE(DrawCellFrame(c, 12, 3001));
  EXPECT_EQ(probes, 1);
  EXPECT_TRUE(DrawCellFrame(c, 12, 9000));  // no change, no check
  EXPECT_EQ(probes, 1);
  screenWorks = false;
  DrawCellFrame(c, 13, 10000);
  EXPECT_FALSE(DrawCellFrame(c, 13, 12001));
  EXPECT_FALSE(c.ok);
  EXPECT_FALSE(DrawCellFrame(c, 14, 20000));
  EXPECT_EQ(probes, 2);
}

// ---- Scroll bar ------------------------------------------------------------------------------

struct Bar : ::testing::Test {
  ScrollBar bar;
  std::vector<Text> sent;
  ScrollBarInput in;
  Bar() {
    in.width = 1000;
    in.height = 700;
  }
  bool Frame(const ViewState& v) {
    in.viewState = ViewStateText(v);
    return UpdateWallScrollBar(bar, in, [this](txt::View r) { sent.emplace_back(r); });
  }
  static ViewState Results(float position, int jump, std::vector<int> counts) {
    ViewState v;
    v.position = position;
    v.depth = 577;
    v.jump = jump;
    v.rowHeight = 4;
    v.counts = std::move(counts);
    return v;
  }
};

TEST_F(Bar, ViewStateTextRoundTrip) {
  ViewState v = Results(-300.5f, 1, {4, 250, 0});
  v.turn = 135;
  EXPECT_EQ(ViewStateText(v), u"0\u0001-300.5\u0001135\u0001577\u00011\u00014\u00014\u0002250\u00020");
  Frame(v);
  EXPECT_FLOAT_EQ(bar.position, -300.5f);
  EXPECT_FLOAT_EQ(bar.turnTarget, 5);
  EXPECT_EQ(bar.tabCounts, (std::vector<int>{4, 250, 0}));
  ViewState c;
  c.kind = 1;
  c.counts = {3, 9};
  EXPECT_EQ(ViewStateText(c), u"1\u00010\u00010\u00010\u00010\u00010\u00012\u00013\u00029");
}

TEST_F(Bar, TabCountsFollowTheStripOrder) {
  // Published by ascending tab number: tab 3 has 4 results, tab 5 has 250, tab 9 none.
  const std::vector<int> published{4, 250, 0};
  struct Case {
    std::vector<int> order, counts;
  } cases[] = {
      {{3, 5, 9}, {4, 250, 0}},
      {{9, 3, 5}, {0, 4, 250}},  // tab 9 dragged to the front
      {{5, 9, 3}, {250, 0, 4}},
      {{3, 5}, {4, 250, 0}},     // the strip has not caught up with a new tab yet
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountsInTabOrder(published, c.order), c.counts);
  }
  // A drag in the strip alone moves the marks, with the view state unchanged.
  in.tabOrder = {3, 5, 9};
  Frame(Results(0, 1, published));
  EXPECT_EQ(bar.tabCounts, published);
  bar.redraw = false;
  in.tabOrder = {9, 3, 5};
  Frame(Results(0, 1, published));
  EXPECT_EQ(bar.tabCounts, (std::vector<int>{0, 4, 250}));
  EXPECT_TRUE(bar.redraw);
}

TEST_F(Bar, JumpPlacesTheBarAtOnceAndOtherwiseItEases) {
  Frame(Results(0, 1, {100}));
  // Depth 577: the visible range is the wall's width in columns.
  EXPECT_NEAR(bar.rangeStart, -50.0 / 150, 1e-4);
  EXPECT_NEAR(bar.rangeEnd, 950.0 / 150, 1e-4);
  EXPECT_EQ(bar.columns, 7);
  const float placed = float(500 - 70 + 50.0 / 150 * 5 - 7 * 5 / 2.0);
  EXPECT_NEAR(bar.barCurrent, placed, 1e-3);
  EXPECT_EQ(bar.barLength, 50 * 5 + 14);
  // Scrolled by 150 (one column) without a jump: one eleventh of the way per frame.
  Frame(Results(150, 0, {100}));
  const float target = placed + 5;
  EXPECT_NEAR(bar.barTarget, target, 1e-3);
  EXPECT_NEAR(bar.barCurrent, placed + 5.0f / 11, 1e-3);
  in.viewState.clear();
  UpdateWallScrollBar(bar, in, nullptr);  // an unchanged state keeps easing
  EXPECT_NEAR(bar.barCurrent, placed + 5.0f * (1 - 100.0f / 121), 1e-3);
}

TEST_F(Bar, NeverLongerThanTheWindowAllows) {
  Frame(Results(0, 1, {100000, 3}));
  EXPECT_EQ(bar.barLength, 1000 - 70);
  // Counts from another process are bounded by the fields it sent.
  in.section = 1;
  in.viewState = u"1\u00010\u00010\u0001577\u00011\u00014\u0001999999999\u00015\u00027";
  UpdateWallScrollBar(bar, in, nullptr);
  EXPECT_EQ(bar.categoryCount, 2);
  EXPECT_EQ(bar.largest, 7);
}

TEST_F(Bar, APressOnTheMarkerAsksTheWallToScrollOnlyWhenThereAreEntries) {
  Frame(Results(0, 1, {0}));
  int r[4];
  ScrollMarker(bar, in.height, r);
  EXPECT_NEAR(r[0], 500 + 7 - 7 * 5 / 2.0, 1);  // at rest the marker sits under the window's middle
  EXPECT_EQ(r[1], 700 - 75 + 5);
  in.leftPressed = true;
  in.mouseX = r[0] + 2;
  in.mouseY = r[1] + 2;
  EXPECT_FALSE(Frame(Results(0, 1, {0})));
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(Frame(Results(0, 1, {40})));
  EXPECT_EQ(sent, (std::vector<Text>{u"scrollview\u0001"}));
  EXPECT_TRUE(bar.drag);
  EXPECT_FALSE(Frame(Results(0, 1, {40})));  // once per drag
  // Not while the player covers the wall, nor beside the marker.
  bar.drag = false;
  in.wallActive = false;
  EXPECT_FALSE(Frame(Results(0, 1, {41})));
  in.wallActive = true;
  in.mouseX = r[0] - 5;
  EXPECT_FALSE(Frame(Results(0, 1, {42})));
}

TEST_F(Bar, ASectionSwitchMakesTheBarJumpOnTheNextFrame) {
  Frame(Results(0, 1, {10}));
  Frame(Results(3000, 0, {10}));
  EXPECT_GT(std::fabs(bar.barCurrent - bar.barTarget), 1);
  ResetScrollBarPlacement(bar);
  in.viewState.clear();
  UpdateWallScrollBar(bar, in, nullptr);
  EXPECT_FLOAT_EQ(bar.barCurrent, bar.barTarget);
}

}  // namespace
