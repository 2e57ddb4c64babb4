// The camera's flight to the focused tile, the zoom that makes room for the player and the
// play requests the focused tile sends, frame by frame as the video manager runs them.
#include <gtest/gtest.h>

#include "tests/wall/wall_support.h"
#include "vidrella2/core/plugin_host.h"
#include "vidrella2/ui/menus/label_menus.h"
#include "vidrella2/ui/wall/tabs_categories.h"
#include "vidrella2/ui/wall/wall_favourites.h"
#include "vidrella2/ui/wall/wall_mouse.h"
#include "vidrella2/ui/wall/wall_zoom.h"

using namespace wall;
using txt::Text;
using wallt::AddResult;
using wallt::FreshWall;
using wallt::NoMouse;

namespace {

struct Zoom : ::testing::Test {
  std::vector<Text> sent;
  int playState = 0;
  void SetUp() override {
    FreshWall();
    ResetCamera();
  }
  void TearDown() override {
    ResetCamera();
    ResetWall();
  }
  void Frames(int n, const WallInput& in = NoMouse()) {
    auto send = [this](txt::View r) { sent.emplace_back(r); };
    for (int i = 0; i < n; ++i) {
      WallZoomAndMouse(in, send);
      UpdateVideoWall(in);
      StepTilePlayer(playState, send);
      Wall().playState = playState;
    }
  }
  int Count(txt::View word) const {
    int n = 0;
    for (const Text& s : sent) n += txt::StringField(s, 1, u"\u0001") == word;
    return n;
  }
  WallItem* Focused(int portal, int index) {
    for (int i = 0; i < 6; ++i) AddResult(0, i, gfx::Rgb(5, 5, 5));
    WallItem* it = AddResult(portal, index, gfx::Rgb(9, 9, 9));
    it->pageUrl = u"http://127.0.0.1:1/watch";
    RebuildWallList();
    FocusTile(it, true);
    return it;
  }
};

TEST_F(Zoom, WantedSizeTable) {
  WallCamera cam;
  struct Case {
    int storedW, storedH, viewW, wallH;
    float toWindow;
    int w, h;
  } cases[] = {
      {0, 0, 1920, 1080, 1.0f, 480, 360},       // nothing stored yet
      {320, 240, 1920, 1080, 1.0f, 480, 360},   // narrower than 480
      {640, 480, 1920, 1080, 1.0f, 640, 480},
      {1920, 1080, 1000, 700, 1.0f, 800, 560},  // capped at 0.8 of the wall
      {480, 360, 500, 300, 1.0f, 400, 240},     // a small wall
      {640, 480, 1000, 700, 0.0f, 800, 560},    // zoom to the window
  };
  for (const Case& c : cases) {
    cam.storedVideoWidth = c.storedW;
    cam.storedVideoHeight = c.storedH;
    cam.zoomToWindow = c.toWindow;
    ZoomSize z = WantedZoomSize(cam, c.viewW, c.wallH);
    EXPECT_EQ(z.width, c.w) << c.storedW << "x" << c.storedH << " on " << c.viewW << "x" << c.wallH;
    EXPECT_EQ(z.height, c.h);
  }
}

TEST_F(Zoom, TheCameraFliesToTheTileAndZoomsToThePlayerSize) {
  WallItem* it = Focused(1, 8);
  ASSERT_LT(Wall().focusRect[2], 200);
  Frames(400);
  const WallCamera& cam = Camera();
  EXPECT_EQ(cam.arrivedX, 1);
  EXPECT_EQ(cam.arrivedY, 1);
  EXPECT_NE(cam.zoomComplete, 0);
  // The tile sits in the middle of the view at the player's size (480 x 360 for a 4:3 tile).
  const int* r = Wall().focusRect;
  EXPECT_NEAR(r[2], 480, 12);
  EXPECT_LE(r[2], int(0.8 * 1920));
  const double centreX = r[0] + r[2] / 2.0;
  EXPECT_NEAR(centreX, Wall().centreX, 2) << "tile at x " << r[0];
  EXPECT_EQ(Wall().focused, it);
  // Loaded when focused, played with its rectangle once the zoom was done; no "zoomready"
  // before the player reported a video size.
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[0], u"loadclip\u0001http://127.0.0.1:1/watch\u0003Tile 1.8\u0003http://127.0.0.1:1/none.jpg");
  EXPECT_EQ(txt::StringField(sent[1], 1, u"\u0001"), u"playclip");
  EXPECT_EQ(Count(u"zoomready"), 0);
  EXPECT_EQ(playState, 2);
}

TEST_F(Zoom, OnASmallWallTheZoomStaysWithinFourFifths) {
  SetWallSize(500, 300);
  Focused(0, 3);
  Frames(400);
  EXPECT_LE(Wall().focusRect[2], 400 + 2);
  EXPECT_LE(Wall().focusRect[3], 240 + 2);
  EXPECT_GT(Wall().focusRect[2], 250);
}

// The wall resized while its tile plays: the tile comes back whole into the new wall, in the
// middle and within four fifths of it, and the player follows it with "resizeclip" only.
TEST_F(Zoom, AResizedWallTakesThePlayingTileBackInside) {
  Focused(1, 8);
  Frames(400);
  ASSERT_EQ(playState, 2);
  const struct {
    int width, height;
  } sizes[] = {{2400, 1080}, {900, 1080}, {900, 300}, {1920, 1080}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
    SetWallSize(s.width, s.height);
    sent.clear();
    Frames(400);
    const int* r = Wall().focusRect;
    EXPECT_GE(r[0], 0);
    EXPECT_GE(r[1], 0);
    EXPECT_LE(r[0] + r[2], s.width);
    EXPECT_LE(r[1] + r[3], s.height);
    EXPECT_LE(r[2], int(0.8 * s.width) + 2);
    EXPECT_LE(r[3], int(0.8 * s.height) + 2);
    EXPECT_NEAR(r[0] + r[2] / 2.0, s.width / 2.0, 2);
    // The place the player was last told is the tile's.
    ASSERT_GT(Count(u"resizeclip"), 0);
    Text last;
    for (const Text& m : sent)
      if (txt::StringField(m, 1, u"\u0001") == u"resizeclip") last = m;
    EXPECT_EQ(txt::StringField(last, 3, u"\u0003"), txt::Str(int64_t(r[0])));
    EXPECT_EQ(txt::StringField(last, 4, u"\u0003"), txt::Str(int64_t(r[1])));
    EXPECT_EQ(Count(u"stopclip") + Count(u"playclip") + Count(u"loadclip"), 0);
  }
  // Back at the first size, the tile has the player's size again.
  EXPECT_NEAR(Wall().focusRect[2], 480, 12);
}

TEST_F(Zoom, ZoomReadyGoesOncePerReportedVideoSize) {
  Focused(0, 2);
  Frames(300);
  ReportVideoResolution(320, 240);
  Frames(50);
  EXPECT_EQ(Count(u"zoomready"), 1);
  Frames(50);
  EXPECT_EQ(Count(u"zoomready"), 1);
  // The same size again (the player reports it once more): answered at once.
  ReportVideoResolution(320, 240);
  Frames(5);
  EXPECT_EQ(Count(u"zoomready"), 2);
  // A video much wider than the tile: the camera comes closer before it answers.
  const int before = Wall().focusRect[2];
  ReportVideoResolution(1280, 720);
  Frames(200);
  EXPECT_EQ(Count(u"zoomready"), 3);
  EXPECT_GT(Wall().focusRect[2], before + 100);
  EXPECT_LE(Wall().focusRect[2], int(0.8 * 1920) + 2);
}

TEST_F(Zoom, DroppingTheFocusStopsTheClipAndGivesTheCameraBack) {
  const float zoomBefore = Wall().zoomTarget;
  Focused(1, 4);
  Frames(200);
  ASSERT_EQ(playState, 2);
  DropFocus();
  Frames(300);
  EXPECT_EQ(Count(u"stopclip"), 1);
  EXPECT_EQ(playState, 0);
  EXPECT_FLOAT_EQ(Wall().zoomTarget, zoomBefore);
  EXPECT_NEAR(Wall().zoomDepth, zoomBefore, 0.01);
  // Back where it was (0), as far as that keeps the wall in view.
  const WallState& w = Wall();
  EXPECT_NEAR(w.scrollX,
              ScrollStep(0, w.wallWidth, zoomBefore + float(w.nearDepth), w.centreX, w.largestColumn,
                         float(w.centringTerm) * w.centringFactor),
              0.01);
  EXPECT_NEAR(w.scrollY, 0, 0.01);
}

// The main process only reports a stop asked for on its player window: the player ends with
// the "stopclip" that answers it, or it would go on playing over the wall.
TEST_F(Zoom, AStopFromTheMainProcessDropsTheFocusAndEndsThePlayer) {
  Focused(1, 4);
  Frames(200);
  ASSERT_EQ(playState, 2);
  playState = 0;  // "stopplayview" or "playingfailed"
  Frames(1);
  EXPECT_EQ(Wall().focused, nullptr);
  EXPECT_EQ(Count(u"stopclip"), 1);
  Frames(5);
  EXPECT_EQ(Count(u"stopclip"), 1);
}

TEST_F(Zoom, FocusFadeAndOverlayAlpha) {
  WallItem* it = Focused(0, 0);
  Wall().playState = 2;
  for (int i = 0; i < 200; ++i) StepFocusFades();
  EXPECT_FLOAT_EQ(Wall().focusFade, 200);
  DropFocus();
  (void)it;
  WallCamera& cam = Camera();
  cam.overlayMode = 1;
  cam.overlayTarget = 180;
  StepFocusFades();
  EXPECT_EQ(Wall().overlayAlpha, 30);  // (180 + 0) / 6 + 0.5
  // The rounding settles it just below the target.
  for (int i = 0; i < 100; ++i) StepFocusFades();
  EXPECT_EQ(Wall().overlayAlpha, 178);
  cam.overlayTarget = 100;
  StepFocusFades();
  EXPECT_EQ(Wall().overlayAlpha, 165);
  for (int i = 0; i < 100; ++i) StepFocusFades();
  EXPECT_GE(Wall().overlayAlpha, 100);
  cam.overlayMode = 0;
  for (int i = 0; i < 100; ++i) StepFocusFades();
  EXPECT_EQ(Wall().overlayAlpha, 0);
}

TEST_F(Zoom, ViewTurnReachesItsTargetAndComesToRest) {
  WallState& w = Wall();
  w.turnQuads[0] = NewQuad3D(0, 100, 75);
  w.turnQuads[1] = NewQuad3D(0, 100, 75);
  w.turnAngle = 0;
  w.turnTarget = 180;
  int steps = 0;
  float highest = 0;
  while (w.turnAngle != w.turnTarget && steps < 100) {
    StepViewTurn();
    ++steps;
    highest = std::max(highest, w.turnAngle);
    EXPECT_LE(w.turnAngle, 180);
  }
  EXPECT_GE(highest, 170);
  EXPECT_EQ(w.turnAngle, 0) << "at rest the angle reads 0 again";
  EXPECT_GT(steps, 17);  // at most 10.5 degrees a step
  EXPECT_NEAR(w.turnQuads[0]->tx, 360, 1e-6);
  EXPECT_NEAR(w.turnQuads[1]->ty, -110, 1e-6);
  EXPECT_EQ(w.turnFrames, steps);
}

TEST_F(Zoom, AViewSwitchTurnsAwayAPictureOfTheViewAsItWas) {
  ASSERT_TRUE(screen::OpenOffscreen(640, 400));
  SetWallSize(640, 400);
  ASSERT_TRUE(gfx::StartDrawing(screen::ScreenOutput()));
  gfx::Box(0, 0, 640, 400, gfx::Rgb(10, 200, 30));
  gfx::StopDrawing();
  StartViewTurn(180);
  WallState& w = Wall();
  ASSERT_NE(w.turnQuads[0], nullptr);
  ASSERT_NE(w.turnSprite, 0);
  EXPECT_EQ(screen::SpriteWidth(w.turnSprite), 640);
  ASSERT_TRUE(gfx::StartDrawing(screen::SpriteOutput(w.turnSprite)));
  EXPECT_EQ(gfx::Green(gfx::Point(320, 200)), 200);
  gfx::StopDrawing();
  // The first step shows the page where the view was; it then turns and goes away.
  StepViewTurn();
  const auto& c = w.turnQuads[0]->screen;
  EXPECT_NEAR(c[0][0], 0, 8);
  EXPECT_NEAR(c[0][1], 0, 8);
  EXPECT_NEAR(c[2][0], 640, 8);
  EXPECT_NEAR(c[2][1], 400, 8);
  for (int i = 0; i < 100 && w.turnFrames > 0 && w.turnAngle != w.turnTarget; ++i) StepViewTurn();
  EXPECT_EQ(w.turnAngle, 0);
  EXPECT_EQ(w.turnTarget, 0);
  EXPECT_GT(w.turnFrames, 17);
  screen::CloseScreen();
}

TEST_F(Zoom, WithoutAFocusTheWallStaysInViewAtEveryZoom) {
  for (int i = 0; i < 20; ++i) AddResult(0, i, gfx::Rgb(5, 5, 5));
  RebuildWallList();
  const int W = Wall().wallWidth;
  struct Case {
    float zoom, cameraX;
  } cases[] = {{MinimumZoom(), 30000}, {MinimumZoom(), -30000}, {-300, 30000}, {-300, -30000}, {170, 30000},
               {170, -30000},          {1500, 30000},          {1500, -30000}, {4000, 30000}, {4000, -30000}};
  for (const Case& c : cases) {
    Camera().targetX = c.cameraX;
    Wall().zoomTarget = c.zoom;
    Frames(600);
    int left = 1 << 30, right = -(1 << 30);
    for (const WallElement& e : Wall().list) {
      left = std::min(left, e.item->screenX);
      right = std::max(right, e.item->screenX);
    }
    // The wall begins no further right than 70 % of the view and never leaves it to the left.
    EXPECT_LE(left, W * 7 / 10) << c.zoom << " " << c.cameraX;
    EXPECT_GE(right, 0) << c.zoom << " " << c.cameraX;
  }
}

TEST_F(Zoom, TheWheelZoomsWithinItsBoundsAndOverAFocusedTileZoomsByHand) {
  int state = 0;
  const float before = Wall().zoomTarget;
  EXPECT_TRUE(DispatchWallCommand(u"scrollz", u"120", 0, state));
  EXPECT_FLOAT_EQ(Wall().zoomTarget, before - 100);
  EXPECT_FALSE(Camera().manualZoom);
  EXPECT_TRUE(DispatchWallCommand(u"scrollz", u"-1200000", 0, state));
  EXPECT_FLOAT_EQ(Wall().zoomTarget, 4000);
  EXPECT_TRUE(DispatchWallCommand(u"scrollz", u"1200000", 0, state));
  EXPECT_FLOAT_EQ(Wall().zoomTarget, MinimumZoom());
  Focused(0, 1);
  Frames(1);
  EXPECT_TRUE(DispatchWallCommand(u"scrollz", u"-240", 0, state));
  EXPECT_TRUE(Camera().manualZoom);
  EXPECT_FALSE(DispatchWallCommand(u"zoomready", u"", 0, state));
}

TEST_F(Zoom, TheScrollBarDragMovesTheWallAndLeavesThePlayView) {
  for (int i = 0; i < 40; ++i) AddResult(0, i, gfx::Rgb(5, 5, 5));
  RebuildWallList();
  Frames(20);
  playState = 2;
  const float origin = Camera().targetX;
  EXPECT_TRUE(DispatchWallCommand(u"scrollview", u"", 500, playState));
  EXPECT_EQ(playState, 0);
  EXPECT_EQ(Camera().dragMode, 2);
  StepWallDrag(510, true);  // ten pixels of the bar: two columns
  EXPECT_FLOAT_EQ(Camera().targetX, origin - 300);
  StepWallDrag(480, true);
  EXPECT_FLOAT_EQ(Camera().targetX, origin + 600);
  StepWallDrag(480, false);
  EXPECT_EQ(Camera().dragMode, 0);
  // Let go far beyond the wall's start: it is pulled back into view.
  DispatchWallCommand(u"scrollview", u"", 0, playState);
  StepWallDrag(-5000, true);
  StepWallDrag(-5000, false);
  EXPECT_LT(Camera().targetX, origin + 5000);  // not the 150,000 the mouse asked for
  Frames(300);
  bool anyVisible = false;
  for (const WallElement& e : Wall().list) anyVisible |= e.visible != 0;
  EXPECT_TRUE(anyVisible);
}

struct Labels : Zoom {
  void SetUp() override {
    Zoom::SetUp();
    tabs::ResetCategories();
    Wall().view = 1;
    Wall().scrollY = 400;  // the rows in the middle of the wall, away from the auto-scroll zones
  }
  void TearDown() override {
    tabs::ResetCategories();
    Zoom::TearDown();
  }
  static WallInput Mouse(int x, int y, bool pressed, bool down) {
    WallInput in = wallt::MouseAt(x, y);
    in.leftPressed = pressed;
    in.leftDown = down;
    return in;
  }
  std::vector<Text> Names() { return tabs::CategoryNames(); }
};

TEST_F(Labels, LabelsSettleOnTheirRows) {
  for (const char16_t* n : {u"A", u"B", u"C"}) tabs::NewCategory(n, 0, 0);
  Frames(60);
  for (const RowLabel& l : Wall().categoryLabels) {
    EXPECT_FLOAT_EQ(l.labelY, LabelRowY(l.row));
    EXPECT_EQ(l.settled, 1);
  }
  EXPECT_LT(Wall().categoryLabels[0].labelY, Wall().categoryLabels[1].labelY);
}

TEST_F(Labels, ASingleRowCannotBeDragged) {
  tabs::NewCategory(u"Only", 0, 0);
  Frames(60);
  const RowLabel& l = Wall().categoryLabels[0];
  Frames(1, Mouse(60, int(l.labelY) - 5, true, true));
  EXPECT_EQ(Camera().dragged, nullptr);
  EXPECT_GT(l.hoverAlpha, 0);
}

TEST(LabelMenus, ItemsAndTheirStates) {
  LabelMenu c = LabelMenuFor(true, 2, false, true, false);
  EXPECT_EQ(c.kind, 5);
  EXPECT_TRUE(c.disabled.empty());
  EXPECT_EQ(c.row, 2);
  EXPECT_EQ(LabelMenuFor(true, 0, true, true, true).disabled, (std::vector<int>{115, 116}));
  LabelMenu shown = LabelMenuFor(false, 1, false, true, false);
  EXPECT_EQ(shown.kind, 6);
  EXPECT_EQ(shown.disabled, (std::vector<int>{127}));  // no SetLoginData: log-in greyed
  EXPECT_TRUE(LabelMenuFor(false, 1, false, true, true).disabled.empty());
  LabelMenu hidden = LabelMenuFor(false, 1, false, false, true);
  EXPECT_EQ(hidden.kind, 7);
}

TEST_F(Labels, ARightClickOnAFixedCategoryShowsItsMenuWithoutPlayAndDownload) {
  tabs::NewCategory(u"Downloads", 0, 1);
  tabs::NewCategory(u"Music", 0, 0);
  Frames(60);
  std::vector<LabelMenu> shown;
  ShowLabelMenu = [&](const LabelMenu& m) { shown.push_back(m); };
  WallInput in = Mouse(60, int(Wall().categoryLabels[0].labelY) - 5, false, false);
  in.rightPressed = true;
  Frames(1, in);
  ShowLabelMenu = nullptr;
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, 5);
  EXPECT_EQ(shown[0].row, 0);
  EXPECT_EQ(shown[0].disabled, (std::vector<int>{115, 116}));
}

TEST_F(Labels, ChosenMenuItemsActOnTheirRow) {
  tabs::NewCategory(u"Downloads", 0, 1);
  const int music = tabs::NewCategory(u"Music", 0, 0);
  tabs::NewCategory(u"Live", 1, 0);
  WallItem* first = NewItem(kClipItem);
  first->category = music;
  WallItem* second = NewItem(kClipItem);
  second->category = music;
  tabs::CountClipsInCategory(music);
  RebuildWallList();
  const LabelMenu fixed = LabelMenuFor(true, 0, true, true, false);
  const LabelMenu menu = LabelMenuFor(true, music, false, true, false);
  // Greyed items, items of another kind and rows that are gone do nothing.
  EXPECT_FALSE(RunLabelMenuItem(fixed, 115, u""));
  EXPECT_FALSE(RunLabelMenuItem(menu, 125, u""));
  EXPECT_FALSE(RunLabelMenuItem(LabelMenuFor(true, 9, false, true, false), 118, u""));
  // Play starts the category at its first clip.
  EXPECT_TRUE(RunLabelMenuItem(menu, 115, u""));
  EXPECT_EQ(Wall().focused, first);
  // Delete takes the row with its clips.
  EXPECT_TRUE(RunLabelMenuItem(menu, 118, u""));
  EXPECT_EQ(Names(), (std::vector<Text>{u"Downloads", u"Live"}));
  EXPECT_EQ(Wall().focused, nullptr);
  EXPECT_TRUE(Clips().empty());
  EXPECT_EQ(CollectDiscardedItems(), 0);

  // A portal's row is hidden and shown again; its website opens by its host name.
  auto& records = v2::Portals().records;
  records.push_back(std::make_unique<v2::PortalHostRecord>());
  records.back()->displayName = u"ravelo.example";
  Wall().view = 0;
  WallItem* result = AddResult(0, 0, gfx::Rgb(1, 2, 3));
  RebuildWallList();
  ASSERT_EQ(FindElement(result) != nullptr, true);
  const LabelMenu shown = LabelMenuFor(false, 0, false, true, false);
  EXPECT_FALSE(RunLabelMenuItem(shown, 127, u""));  // no log-in without SetLoginData
  EXPECT_TRUE(RunLabelMenuItem(shown, 125, u""));
  EXPECT_EQ(records[0]->enabled, 0);
  EXPECT_EQ(FindElement(result), nullptr);
  EXPECT_TRUE(RunLabelMenuItem(LabelMenuFor(false, 0, false, false, false), 125, u""));
  EXPECT_EQ(records[0]->enabled, 1);
  EXPECT_NE(FindElement(result), nullptr);
  std::vector<Text> opened;
  OpenWebsite = [&](const Text& a) { opened.push_back(a); };
  EXPECT_TRUE(RunLabelMenuItem(shown, 126, u""));
  EXPECT_EQ(opened, (std::vector<Text>{u"http://ravelo.example"}));
  records.clear();
}

TEST_F(Labels, DraggingALabelPastItsNeighbourSwapsTheRows) {
  const int a = tabs::NewCategory(u"A", 0, 0);
  tabs::NewCategory(u"B", 0, 0);
  tabs::NewCategory(u"C", 0, 0);
  WallItem* clip = NewItem(kClipItem);
  clip->category = a;
  tabs::CountClipsInCategory(a);
  const float rowA = clip->targetRow;
  // With the clip on the wall the rows ease up to the top of the view (they start lower than
  // it keeps them) and stay there.
  RebuildWallList();
  Frames(300);
  const float yA = Wall().categoryLabels[0].labelY, yB = Wall().categoryLabels[1].labelY;
  Frames(1, Mouse(60, int(yA) - 5, true, true));
  ASSERT_NE(Camera().dragged, nullptr);
  EXPECT_EQ(Wall().draggedCategory, Camera().dragged);
  // Down onto the second row: the two rows change places, the clip flies with its category.
  for (int y = int(yA) - 5; y <= int(yB) - 5; y += 4) Frames(1, Mouse(60, y, false, true));
  EXPECT_EQ(Names(), (std::vector<Text>{u"B", u"A", u"C"}));
  EXPECT_EQ(clip->category, 1);
  EXPECT_FLOAT_EQ(clip->targetRow, rowA + float(Wall().rowHeight));
  EXPECT_EQ(Camera().dragged, &Wall().categoryLabels[1]);
  // The view switched under the drag: the drag ends instead of holding a label of another list.
  Wall().view = 0;
  Frames(1, Mouse(60, int(yB), false, true));
  EXPECT_EQ(Camera().dragged, nullptr);
  Wall().view = 1;
  // Released: the drag ends and the label settles on its new row.
  Frames(60, Mouse(60, int(yB), false, false));
  EXPECT_EQ(Camera().dragged, nullptr);
  EXPECT_EQ(Wall().draggedCategory, nullptr);
  EXPECT_FLOAT_EQ(Wall().categoryLabels[1].labelY, LabelRowY(Wall().categoryLabels[1].row));
  EXPECT_LT(Wall().categoryLabels[0].row, Wall().categoryLabels[1].row);
}

}  // namespace
