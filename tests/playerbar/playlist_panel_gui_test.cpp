// The playlist panel on the test display: "showplaylist" opens it beside the wall, its picture
// shows the entries with their framed pictures, the pointer (moved through the X server) marks
// the entry under it once the panel has faded in, and a press focuses that entry's clip.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/gfx/draw.h"
#include "platform/gfx/images.h"
#include "platform/gui/gui.h"
#include "platform/gui/xwin.h"
#include "vidrella2/app/video_manager.h"
#include "vidrella2/ui/pages/playlist_panel.h"
#include "vidrella2/ui/wall/tabs_categories.h"
#include "vidrella2/ui/wall/wall_model.h"
#include "tests/support/test_time.h"
// Xlib last: its macros clash with names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace v2;
using txt::Text;

namespace {

// Runs the panel's passes until `done` holds, for at most `ms` (then false).
bool PassesUntil(const std::function<bool()>& done, int ms = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::Ms(ms));
  while (std::chrono::steady_clock::now() < end) {
    ui::UpdatePlaylistPanel();
    while (gui::WindowEvent() != 0) {
    }
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}
void Passes(int ms) { PassesUntil([] { return false; }, ms); }

uint32_t PanelPixel(int x, int y) {
  uint32_t c = 0;
  if (gfx::StartDrawing(gfx::ImageOutput(ui::Panel().picture))) {
    c = uint32_t(gfx::Point(x, y)) & 0xFFFFFF;
    gfx::StopDrawing();
  }
  return c;
}
uint32_t Grey(int v) { return uint32_t(gfx::Rgb(v, v, v)) & 0xFFFFFF; }

// Moves the pointer; with `heldUntil`, the left button is held over the panel's passes until
// it holds.
void FakePointer(int x, int y, const std::function<bool()>& heldUntil = nullptr) {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  XTestFakeMotionEvent(d, -1, x, y, 0);
  if (heldUntil) {
    XTestFakeButtonEvent(d, 1, True, 0);
    XFlush(d);
    EXPECT_TRUE(PassesUntil(heldUntil)) << "the press was not taken";
    XTestFakeButtonEvent(d, 1, False, 0);
  }
  XFlush(d);
  XCloseDisplay(d);
}

tabs::PlaylistEntry Entry(const char16_t* title, const char16_t* length) {
  tabs::PlaylistEntry e;
  e.tile = std::make_unique<wall::WallItem>();
  e.tile->kind = wall::kEntryItem;
  e.tile->info.title = title;
  e.tile->durationText = length;
  return e;
}

TEST(PlaylistPanelWindow, ShowsTheEntriesBesideTheWallAndTakesThePointer) {
  ASSERT_TRUE(gui::OpenWindow(1, 0, 0, 800, 600, u"Wall", gui::kWindowBorderless));
  VM().window = 1;
  wall::Wall().wallWidth = 800;
  wall::Wall().wallHeight = 600;
  auto& entries = tabs::PlaylistEntries();
  entries.push_back(Entry(u"First clip", u"03:15"));
  entries.push_back(Entry(u"Second clip", u"00:42"));
  const int red = gfx::CreateImage(gfx::kAny, 640, 480, gfx::Rgb(255, 0, 0));
  entries[1].tile->decodedImage = red;
  while (gui::WindowEvent() != 0) {
  }

  EXPECT_FALSE(ui::PlaylistWindowOpen());
  ui::ShowPlaylistCommand(u"12345");
  ASSERT_TRUE(ui::PlaylistWindowOpen());
  const int window = ui::Panel().window;
  EXPECT_EQ(ui::Panel().parent, 12345u);
  EXPECT_TRUE(gui::WindowVisible(window));
  EXPECT_EQ(gui::WindowX(window), 800 - 211);
  EXPECT_EQ(gui::WindowY(window), 0);
  EXPECT_EQ(gui::WindowWidth(window), 200);
  EXPECT_EQ(gui::WindowHeight(window), 600);
  EXPECT_TRUE(ui::Panel().fading);

  // Entry 0 at y 40 without a picture, entry 1 at y 145 with its 4:3 picture filling the box;
  // neither is hovered or focused: one grey frame each.
  ASSERT_TRUE(ui::Panel().picture);
  EXPECT_EQ(PanelPixel(11, 40), Grey(200));
  EXPECT_EQ(PanelPixel(11, 145), Grey(200));
  EXPECT_EQ(PanelPixel(60, 180), uint32_t(gfx::Rgb(255, 0, 0)) & 0xFFFFFF);
  EXPECT_NE(PanelPixel(13, 147), Grey(255));

  // Over entry 1 once faded in: three frames, white inside.
  Passes(50);
  const std::optional<xwin::Geometry> g = xwin::GetGeometry(gui::WindowID(window));
  ASSERT_TRUE(g);
  FakePointer(g->rootX + 60, g->rootY + 180);
  EXPECT_TRUE(PassesUntil([] { return !ui::Panel().fading && ui::Panel().hovered == 1; }));
  EXPECT_FALSE(ui::Panel().fading);
  EXPECT_EQ(ui::Panel().alpha, 255);
  EXPECT_EQ(ui::Panel().hovered, 1);
  EXPECT_EQ(PanelPixel(11, 145), Grey(200));
  EXPECT_EQ(PanelPixel(12, 146), Grey(220));
  EXPECT_EQ(PanelPixel(13, 147), Grey(255));

  // A press focuses the entry's clip; off the entries nothing is hovered.
  FakePointer(g->rootX + 60, g->rootY + 180, [&entries] { return wall::Wall().focused == entries[1].tile.get(); });
  EXPECT_EQ(wall::Wall().focused, entries[1].tile.get());
  FakePointer(g->rootX + 150, g->rootY + 300);
  EXPECT_TRUE(PassesUntil([] { return ui::Panel().hovered == -1; }));
  EXPECT_EQ(ui::Panel().hovered, -1);
  // The focused clip's entry keeps a white frame over a grey one.
  EXPECT_EQ(PanelPixel(11, 145), Grey(255));
  EXPECT_EQ(PanelPixel(12, 146), Grey(200));
  EXPECT_EQ(PanelPixel(11, 40), Grey(200));

  // A picture that arrives for the first entry shows without anything else changing.
  const int blue = gfx::CreateImage(gfx::kAny, 200, 102, gfx::Rgb(0, 0, 255));
  entries[0].tile->decodedImage = blue;
  PassesUntil([] { return PanelPixel(60, 40 + 12 + 25) == (uint32_t(gfx::Rgb(0, 0, 255)) & 0xFFFFFF); });
  EXPECT_EQ(PanelPixel(60, 40 + 12 + 25), uint32_t(gfx::Rgb(0, 0, 255)) & 0xFFFFFF);
  EXPECT_NE(PanelPixel(60, 40 + 5), uint32_t(gfx::Rgb(0, 0, 255)) & 0xFFFFFF);  // a 100 x 51 box
  EXPECT_TRUE(wall::Wall().showPlaylistPanel);

  // A second "showplaylist" keeps the one window.
  ui::ShowPlaylistCommand(u"12345");
  EXPECT_EQ(ui::Panel().window, window);
  // "hideplaylist" takes it out of sight and gives the wall its clicks back; shown again, the
  // same window returns.
  ui::HidePlaylistWindow();
  EXPECT_FALSE(gui::WindowVisible(window));
  EXPECT_FALSE(ui::PlaylistPanelShown());
  EXPECT_FALSE(wall::Wall().showPlaylistPanel);
  ui::ShowPlaylistCommand(u"12345");
  EXPECT_EQ(ui::Panel().window, window);
  EXPECT_TRUE(gui::WindowVisible(window));
  EXPECT_TRUE(wall::Wall().showPlaylistPanel);

  wall::Wall().focused = nullptr;
  entries[0].tile->decodedImage = 0;
  entries[1].tile->decodedImage = 0;
  entries.clear();
  gfx::FreeImage(red);
  gfx::FreeImage(blue);
  gui::CloseWindow(1);
}

}  // namespace
