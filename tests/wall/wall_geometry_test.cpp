#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "tests/wall/wall_support.h"

using namespace wall;
using wallt::AddResult;
using wallt::FreshWall;
using wallt::MouseAt;

namespace {

class WallGeometry : public ::testing::Test {
 protected:
  void SetUp() override { FreshWall(); }
  void TearDown() override { ResetWall(); }
};

TEST_F(WallGeometry, TransformProjectsCornersInOrderAndRotatesAboutTheTileCentre) {
  QuadRecord* q = SetItemPosition(NewQuad3D(0, 100, 75), 0, 100, 75);
  SetTilePosition(q, 0, 0, 577);
  SetTileRotation(q, 0, 0, 0);
  TransformTile(q);
  const double flat[4][2] = {{910, 502.5}, {1010, 502.5}, {1010, 577.5}, {910, 577.5}};
  for (int c = 0; c < 4; ++c) {
    EXPECT_NEAR(q->screen[c][0], flat[c][0], 1e-9) << c;
    EXPECT_NEAR(q->screen[c][1], flat[c][1], 1e-9) << c;
  }
  // Turned by 60 degrees about y at (100, 50, 1000): x' = x cos + 100, z' = x sin + 1000.
  SetTilePosition(q, 100, 50, 1000);
  SetTileRotation(q, 0, 60, 0);
  TransformTile(q);
  const double xs[4] = {-50, 50, 50, -50}, ys[4] = {-37.5, -37.5, 37.5, 37.5};
  for (int c = 0; c < 4; ++c) {
    double x = xs[c] * 0.5 + 100, z = xs[c] * std::sqrt(3.0) / 2 + 1000, y = ys[c] + 50;
    EXPECT_NEAR(q->camera[c][2], z, 1e-6);
    EXPECT_NEAR(q->screen[c][0], x * 577 / z + 960, 1e-6) << c;
    EXPECT_NEAR(q->screen[c][1], y * 577 / z + 540, 1e-6) << c;
  }
  // A corner at depth 0 keeps its last screen place.
  double before[2] = {q->screen[0][0], q->screen[0][1]};
  SetTilePosition(q, 0, 0, 50);  // corner 1 (x -50) lands on z = 50 - 50 x sin 90 = 0
  SetTileRotation(q, 0, 90, 0);
  TransformTile(q);
  EXPECT_NEAR(q->camera[0][2], 0, 1e-9);
  EXPECT_EQ(q->screen[0][0], before[0]);
  EXPECT_EQ(q->screen[0][1], before[1]);
}

TEST_F(WallGeometry, CornerColoursFollowTheCornerOrder) {
  int s = screen::CreateSprite(gfx::kAny, 4, 4);
  int s3d = screen::CreateSprite3D(gfx::kAny, s);
  SetTileCornerColours(s3d, MakeRGBA(1, 0, 0, 10), MakeRGBA(2, 0, 0, 20), MakeRGBA(3, 0, 0, 30), MakeRGBA(4, 0, 0, 40));
  EXPECT_EQ(screen::Sprite3DVertexColour(s3d, screen::kTopLeft), gfx::Rgba(1, 0, 0, 10));
  EXPECT_EQ(screen::Sprite3DVertexColour(s3d, screen::kTopRight), gfx::Rgba(2, 0, 0, 20));
  EXPECT_EQ(screen::Sprite3DVertexColour(s3d, screen::kBottomRight), gfx::Rgba(3, 0, 0, 30));
  EXPECT_EQ(screen::Sprite3DVertexColour(s3d, screen::kBottomLeft), gfx::Rgba(4, 0, 0, 40));
  EXPECT_EQ(MakeRGBA(255, 0, 0, 0x80), 0x800000FFu);
  screen::FreeSprite3D(s3d);
  screen::FreeSprite(s);
}

TEST_F(WallGeometry, PointInTriangleClosedBoundsAndCollinearCases) {
  struct Case {
    double px, py, x1, y1, x2, y2, x3, y3;
    int want;
  } cases[] = {
      {2, 2, 0, 0, 10, 0, 0, 10, 1},     // inside
      {0, 0, 0, 0, 10, 0, 0, 10, 1},     // a corner
      {5, 5, 0, 0, 10, 0, 0, 10, 1},     // on the long edge
      {5, 0, 0, 0, 10, 0, 0, 10, 1},     // on a short edge
      {6, 6, 0, 0, 10, 0, 0, 10, 0},     // just beyond the long edge
      {-1, 2, 0, 0, 10, 0, 0, 10, 0},    // left of it
      {3, 3, 0, 0, 5, 5, 10, 10, 1},     // collinear: on the line
      {3, 4, 0, 0, 5, 5, 10, 10, 0},     // collinear: off the line
      {11, 11, 0, 0, 5, 5, 10, 10, 0},   // collinear: beyond its end
      {2, 2, 2, 2, 2, 2, 2, 2, 1},       // one point
      {2, 3, 2, 2, 2, 2, 2, 2, 0},
      {5, 7, 5, 0, 5, 10, 5, 4, 1},      // a vertical line (a tile exactly edge-on)
      {5, 11, 5, 0, 5, 10, 5, 4, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PointInTriangle(c.px, c.py, c.x1, c.y1, c.x2, c.y2, c.x3, c.y3), c.want)
        << c.px << "," << c.py << " in " << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " " << c.x3 << ","
        << c.y3;
  }
}

TEST_F(WallGeometry, HitTestsAtTileCornersAndBetweenTiles) {
  WallItem* t[4];
  for (int i = 0; i < 4; ++i) t[i] = AddResult(0, i, gfx::Rgb(200, 50 * i, 0));
  RebuildWallList();
  ASSERT_EQ(Wall().wallCount, 4);
  UpdateVideoWall(wallt::NoMouse());
  // Every corner of every tile counts as inside (closed bounds).
  for (WallItem* it : t) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(PointInQuad(it->quad->screen[c][0], it->quad->screen[c][1], it), 1) << txt::ToUtf8(it->Title()) << " corner " << c;
    }
  }
  // Hover one pixel inside each corner of tile 0 and tile 3 (indexes 0 and 3: columns 0 and 1,
  // rows 0 and 1.2).
  for (WallItem* it : {t[0], t[3]}) {
    const auto& s = it->quad->screen;
    int inner[4][2] = {{int(std::ceil(s[0][0])) + 1, int(std::ceil(s[0][1])) + 1},
                       {int(std::floor(s[1][0])) - 1, int(std::ceil(s[1][1])) + 1},
                       {int(std::floor(s[2][0])) - 1, int(std::floor(s[2][1])) - 1},
                       {int(std::ceil(s[3][0])) + 1, int(std::floor(s[3][1])) - 1}};
    for (auto& p : inner) {
      UpdateVideoWall(MouseAt(p[0], p[1]));
      EXPECT_EQ(Wall().hover, it) << txt::ToUtf8(it->Title()) << " at " << p[0] << "," << p[1];
    }
  }
  // Between two columns (tile 0's right edge and tile 2's left edge) and between the two rows.
  int gapX = int(std::lround((t[0]->quad->screen[1][0] + t[2]->quad->screen[0][0]) / 2));
  int midY = int(std::lround((t[0]->quad->screen[1][1] + t[0]->quad->screen[2][1]) / 2));
  UpdateVideoWall(MouseAt(gapX, midY));
  EXPECT_EQ(Wall().hover, nullptr);
  int gapY = int(std::lround((t[0]->quad->screen[3][1] + t[1]->quad->screen[0][1]) / 2));
  UpdateVideoWall(MouseAt(t[0]->screenX, gapY));
  EXPECT_EQ(Wall().hover, nullptr);
  EXPECT_GT(t[1]->quad->screen[0][1], t[0]->quad->screen[3][1]) << "the rows must not overlap";
  // Outside the wall nothing is hovered even over a tile.
  wall::WallInput out = MouseAt(t[0]->screenX, t[0]->screenTop + 5);
  out.inside = false;
  UpdateVideoWall(out);
  EXPECT_EQ(Wall().hover, nullptr);
}

TEST_F(WallGeometry, ClickFocusesOnReleaseAndOtherButtonsDropTheFocus) {
  WallItem* a = AddResult(0, 0, gfx::Rgb(255, 0, 0));
  WallItem* b = AddResult(0, 2, gfx::Rgb(0, 255, 0));
  RebuildWallList();
  WallItem* focusedByHook = nullptr;
  Wall().onFocus = [&](WallItem* it) { focusedByHook = it; };
  UpdateVideoWall(wallt::NoMouse());
  wall::WallInput press = MouseAt(a->screenX, (a->screenTop + a->screenBottom) / 2);
  press.leftPressed = press.leftDown = true;
  UpdateVideoWall(press);
  EXPECT_EQ(Wall().pendingClick, a);
  EXPECT_EQ(Wall().focused, nullptr) << "the focus waits for the release";
  wall::WallInput release = press;
  release.leftPressed = release.leftDown = false;
  UpdateVideoWall(release);
  EXPECT_EQ(Wall().focused, a);
  EXPECT_EQ(focusedByHook, a);
  EXPECT_EQ(a->liftTarget, -Wall().zoomLift);
  EXPECT_EQ(Wall().pendingClick, nullptr);
  // A press that is released elsewhere (a drag) focuses nothing new.
  wall::WallInput pressB = MouseAt(b->screenX, (b->screenTop + b->screenBottom) / 2);
  pressB.leftPressed = pressB.leftDown = true;
  UpdateVideoWall(pressB);
  wall::WallInput dragged = pressB;
  dragged.leftPressed = dragged.leftDown = false;
  dragged.dragRan = true;
  UpdateVideoWall(dragged);
  EXPECT_EQ(Wall().focused, a);
  EXPECT_EQ(a->liftTarget, 0) << "pressing another tile lowers the old one";
  // A right press drops the focus; the scroll positions saved at the first click come back.
  Wall().scrollX = 500;
  wall::WallInput right = MouseAt(5, 5);
  right.rightPressed = true;
  UpdateVideoWall(right);
  EXPECT_EQ(Wall().focused, nullptr);
  EXPECT_EQ(Wall().scrollX, 0);
}

TEST_F(WallGeometry, AFocusedTilePicksItsPreviewAdvertAndAShowOnceAdvertIsOfferedOnce) {
  WallItem* a = AddResult(0, 0, gfx::Rgb(255, 0, 0));
  WallItem* b = AddResult(0, 2, gfx::Rgb(0, 255, 0));
  RebuildWallList();
  std::vector<v2::AdRecord> ads(1);
  ads[0].adType = u"video";
  ads[0].mode = u"prev";
  ads[0].portals = u"all";
  ads[0].probability = 100;
  ads[0].showOnce = 1;
  Wall().adverts = &ads;
  Wall().random100 = [] { return 100.0; };
  UpdateVideoWall(wallt::NoMouse());
  auto click = [](WallItem* it) {
    wall::WallInput press = MouseAt(it->screenX, (it->screenTop + it->screenBottom) / 2);
    press.leftPressed = press.leftDown = true;
    UpdateVideoWall(press);
    press.leftPressed = press.leftDown = false;
    UpdateVideoWall(press);
  };
  click(a);
  ASSERT_EQ(Wall().focused, a);
  EXPECT_EQ(a->advertRecord, &ads[0]);
  EXPECT_EQ(ads[0].shown, 1);
  click(b);
  ASSERT_EQ(Wall().focused, b);
  EXPECT_EQ(b->advertRecord, nullptr) << "a show-once advert was shown already";
  EXPECT_EQ(ads[0].shown, 1);
  // A new list replaces this one: nothing may point into the old records.
  Wall().playingAdvert = &ads[0];
  ForgetAdverts();
  EXPECT_EQ(a->advertRecord, nullptr);
  EXPECT_EQ(Wall().playingAdvert, nullptr);
  Wall().adverts = nullptr;
}

TEST_F(WallGeometry, SwingClampDependsOnTheZoomDepth) {
  struct Case {
    float zoom;
    double swing, want;
  } cases[] = {{0, 2.0, 1.4}, {0, -2.0, -1.4}, {0, 1.2, 1.2}, {-600, 2.0, 1.0}, {-500, 2.0, 1.0}, {-600, 1.0, 0.8}};
  for (const Case& c : cases) {
    Wall().zoomDepth = c.zoom;
    Wall().swingAngle = c.swing;
    StepSwingAngle();
    EXPECT_NEAR(Wall().swingAngle, c.want, 1e-9) << c.zoom << " " << c.swing;
    EXPECT_NEAR(Wall().rotationDegrees, c.want * 180 / 3.14159265358979, 1e-3);
  }
}

TEST_F(WallGeometry, TilesFlyInLoadingAnimationStepsAndOffScreenTilesAreNotVisible) {
  WallItem* a = AddResult(0, 0, gfx::Rgb(255, 0, 0));
  a->depth = Wall().farDepth + 1000;
  a->arrived = 0;
  a->startTick = wallt::FakeNow();
  WallItem* off = AddResult(0, 2, gfx::Rgb(0, 0, 255));
  off->column = off->targetColumn = -40;  // far left of the screen
  RebuildWallList();
  UpdateVideoWall(wallt::NoMouse());
  const WallElement* ea = FindElement(a);
  ASSERT_TRUE(ea);
  EXPECT_EQ(ea->visible, 1);
  EXPECT_LT(a->brightness, 255) << "a distant tile is dimmer";
  EXPECT_EQ(FindElement(off)->visible, 0);
  EXPECT_LE(off->quad->screen[1][0], 0);
  // The loading animation advances one frame per update however long the pause was.
  int frame = a->loadingFrame;
  wallt::FakeNow() += 100000;
  UpdateVideoWall(wallt::NoMouse());
  EXPECT_EQ(a->loadingFrame, (frame + 1) % Wall().loadingFrameCount);
  float last = a->depth;
  for (int i = 0; i < 200 && !a->arrived; ++i) {
    UpdateVideoWall(wallt::NoMouse());
    EXPECT_LE(a->depth, last);
    last = a->depth;
  }
  EXPECT_EQ(a->arrived, 1);
  EXPECT_EQ(a->depth, float(Wall().nearDepth));
  EXPECT_EQ(a->brightness, 255);
  // A still wall asks for no redraw.
  for (int i = 0; i < 60; ++i) UpdateVideoWall(wallt::NoMouse());
  Wall().redraw = 0;
  UpdateVideoWall(wallt::NoMouse());
  EXPECT_EQ(Wall().redraw.load(), 0);
}

// Tiles off the wall that came to rest are passed by; a change of their own fields or of the
// wall's placement brings them back into the frame's work, with no one else telling the wall.
TEST_F(WallGeometry, TilesAtRestOffTheWallFollowChangesOfTheirFieldsAndOfTheWall) {
  WallItem* on = AddResult(0, 0, gfx::Rgb(255, 0, 0));
  WallItem* moved = AddResult(0, 2, gfx::Rgb(0, 0, 255));
  WallItem* scrolled = AddResult(1, 2, gfx::Rgb(0, 255, 0));
  WallItem* info = AddResult(1, 3, gfx::Rgb(0, 255, 255));
  for (WallItem* it : {moved, scrolled, info}) it->column = it->targetColumn = -40;
  RebuildWallList();
  for (int i = 0; i < 3; ++i) UpdateVideoWall(wallt::NoMouse());
  ASSERT_TRUE(moved->resting && scrolled->resting && info->resting);
  EXPECT_FALSE(on->resting) << "a visible tile is never passed by";
  const double left = moved->quad->screen[0][0];

  // Its own target moves it back onto the wall.
  moved->SetTarget(3, moved->targetRow);
  for (int i = 0; i < 200 && !FindElement(moved)->visible; ++i) UpdateVideoWall(wallt::NoMouse());
  EXPECT_EQ(FindElement(moved)->visible, 1);
  EXPECT_GT(moved->quad->screen[0][0], left);
  EXPECT_FALSE(moved->resting);

  // A scroll places every tile anew: the scrolled one comes into view and under the pointer.
  Wall().scrollX += 40 * 150 + 300;
  UpdateVideoWall(wallt::NoMouse());
  ASSERT_EQ(FindElement(scrolled)->visible, 1);
  const auto& s = scrolled->quad->screen;
  UpdateVideoWall(MouseAt(int((s[0][0] + s[1][0]) / 2), int((s[0][1] + s[2][1]) / 2)));
  EXPECT_EQ(Wall().hover, scrolled);

  // Information fetched for a resting tile is taken in although the tile lies off the wall.
  Wall().scrollX -= 40 * 150 + 300;
  for (int i = 0; i < 3; ++i) UpdateVideoWall(wallt::NoMouse());
  ASSERT_TRUE(info->resting);
  const auto fetch = FetchInformation;
  FetchInformation = [](const Text&) { return Text(u"name\u0002Fetched title\u0001"); };
  info->pageUrl = u"http://example.invalid/info";
  RequestClipInformation(info);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (info->Title() != u"Fetched title" && std::chrono::steady_clock::now() < end) {
    PumpInfoQueue();
    UpdateVideoWall(wallt::NoMouse());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(info->Title(), u"Fetched title");
  EXPECT_TRUE(WaitForPreviewWorkers(5000));
  FetchInformation = fetch;
}

// While the wall scrolls, turns and zooms, tiles resting off the wall are passed by as long as
// they stay off it; each one that comes into view must be placed exactly where a full step
// places it, in the frame it appears.
TEST_F(WallGeometry, TilesComingIntoViewWhileTheWallMovesArePlacedInThatFrame) {
  Wall().rowHeight = 3;
  for (int portal = 0; portal < 12; ++portal) {
    for (int index = 0; index < 60; ++index) {
      WallItem* it = AddResult(portal, index, gfx::Rgb(200, 40, 40));
      it->SetMirrorWanted(portal == 11 && index % 2);
    }
  }
  RebuildWallList();
  auto restingCount = [] {
    int n = 0;
    for (const WallElement& e : Wall().list) n += e.restEpoch != 0;
    return n;
  };
  for (int i = 0; i < 20; ++i) UpdateVideoWall(wallt::NoMouse());  // the mirrors take a few frames
  ASSERT_GT(restingCount(), 400) << "the wall's far tiles come to rest";

  struct Move {
    const char* what;
    float dx, dy;
    double swing;
    float zoom;
    int width, height, frames;
  } moves[] = {
      {"sideways with a slight swing", -90, 0, 0.05, 170, 1920, 1080, 40},
      {"down the rows", 0, -70, 0, 170, 1920, 1080, 30},
      {"back, close up, with the swing at its limit", 150, 20, 1.4, -400, 1920, 1080, 40},
      {"far out, swinging the other way", -60, 30, -0.6, 1500, 1920, 1080, 25},
      {"on a smaller window", 40, -40, 0.3, 170, 1280, 720, 20},
  };
  int cameIntoView = 0;
  for (const Move& m : moves) {
    SetWallSize(m.width, m.height);
    Wall().zoomDepth = m.zoom;
    for (int f = 0; f < m.frames; ++f) {
      std::vector<char> wasResting;
      for (const WallElement& e : Wall().list) wasResting.push_back(e.restEpoch != 0 && !e.visible);
      Wall().scrollX += m.dx;
      Wall().scrollY += m.dy;
      Wall().swingAngle = m.swing;
      UpdateVideoWall(wallt::NoMouse());
      for (size_t i = 0; i < Wall().list.size(); ++i) {
        const WallElement& e = Wall().list[i];
        WallItem* it = e.item;
        QuadRecord frame = *it->quad;
        PositionTile(it);  // where a full step in this placement puts it
        if (!ItemNeedsRedraw(it) && !e.visible) continue;
        cameIntoView += wasResting[i];
        for (int c = 0; c < 4; ++c) {
          ASSERT_EQ(frame.screen[c][0], it->quad->screen[c][0]) << m.what << ", frame " << f << ": " << txt::ToUtf8(it->Title());
          ASSERT_EQ(frame.screen[c][1], it->quad->screen[c][1]) << m.what << ", frame " << f << ": " << txt::ToUtf8(it->Title());
        }
      }
    }
  }
  EXPECT_GT(cameIntoView, 200) << "tiles left their rest to come into view";
}

TEST_F(WallGeometry, MirrorAlphaAndVertexColours) {
  WallItem* a = AddResult(0, 1, gfx::Rgb(255, 0, 0));
  a->mirrorWanted = 1;
  Wall().skin.mirrorBase = gfx::Rgba(10, 20, 30, 40);
  RebuildWallList();
  UpdateVideoWall(wallt::NoMouse());  // makes the mirror texture
  ASSERT_TRUE(a->mirrorSprite3d);
  UpdateVideoWall(wallt::NoMouse());
  EXPECT_EQ(a->mirrorAlpha, 150);
  EXPECT_EQ(screen::Sprite3DVertexColour(a->mirrorSprite3d, screen::kTopLeft), gfx::Rgba(255, 255, 255, 150));
  EXPECT_EQ(screen::Sprite3DVertexColour(a->mirrorSprite3d, screen::kBottomRight), gfx::Rgba(10, 20, 30, 40));
  // The mirror hangs below the tile, upside down.
  EXPECT_GT(a->mirrorQuad->screen[0][1], a->quad->screen[0][1]);
  a->mirrorWanted = 0;
  UpdateVideoWall(wallt::NoMouse());
  EXPECT_NEAR(a->mirrorAlpha, 60, 1e-4);
  for (int i = 0; i < 5; ++i) UpdateVideoWall(wallt::NoMouse());
  EXPECT_EQ(a->mirrorAlpha, 0);
}

}  // namespace
