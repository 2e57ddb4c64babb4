#include "vidrella2/ui/wall/wall_scroll_column.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/screen/sprite.h"
#include "vidrella2/ui/dialogs/about_box.h"
#include "vidrella2/ui/pages/playlist_panel.h"
#include "vidrella2/ui/pages/skin_language_page.h"
#include "vidrella2/ui/skin/skin_file.h"
#include "vidrella2/ui/wall/wall_geometry.h"
#include "vidrella2/ui/wall/wall_model.h"
#include "vidrella2/ui/wall/wall_mouse.h"
#include "vidrella2/ui/wall/wall_zoom.h"

namespace wall {

namespace {

// The runner stays clear of the column's ends by this much: the buttons lie there.
constexpr int kColumnMargin = 15;
constexpr int kColumnWidth = 14;
constexpr int kButtonWidth = 16;  // the skin's buttons are a little wider than the strip
// The runner's hit area: wider and taller than its picture, from the bar's x - 11.
constexpr int kThumbHitWidth = 15, kThumbHitHeight = 71;
// What a held button moves the view per frame, in wall units (a row is 90).
constexpr float kButtonStep = 15;

int RunnerHeight() {
  const int runner = v2::skin::Dialog().runner;
  return runner ? screen::SpriteHeight(runner) : 40;
}

// The rows' band on screen for the current view: its top and how far it reaches beyond the
// wall's height (not above 0 while everything fits).
struct RowBand {
  float top = 0, overflow = 0;
};
bool CurrentRowBand(RowBand& band) {
  const WallState& w = Wall();
  const auto& labels = w.view == 1 ? w.categoryLabels : w.portalLabels;
  float lastRow = -1;
  for (const RowLabel& l : labels) lastRow = std::max(lastRow, l.row);
  if (lastRow < 0) return false;
  // From where the rows rest at their top (the first row's line kRowsTopRest below the wall's
  // top, its label and rule above it) to below the last row group: rows at rest at their top
  // put the runner at the top.
  band.top = LabelRowY(1) - kRowsTopRest;
  const float bottom = LabelRowY(lastRow + float(w.rowHeight)) + 40;
  band.overflow = (bottom - band.top) - float(w.wallHeight);
  return true;
}

float Travel() { return float(std::max(0, Wall().wallHeight - 2 * kColumnMargin - RunnerHeight())); }

// The view position whose band top lies at `top`: screen y follows the view position in
// proportion to the projection at the wall's depth.
float ScrollForTop(const RowBand& now, float top) {
  const WallState& w = Wall();
  const double depth = double(w.zoomDepth) + w.nearDepth;
  return float(w.scrollY + (top - now.top) * depth / kProjection);
}

// The wall's rows: the offset is how far the band's top has left the wall's top, and the
// camera moves so that it stays between 0 and -overflow.
bool WallRowsView(ColumnView& v) {
  RowBand band;
  if (!CurrentRowBand(band)) return false;
  v.overflow = band.overflow;
  v.offset = -band.top;
  v.takesMouse = !Wall().focused;
  auto limits = [band] {
    const float first = ScrollForTop(band, 0), last = ScrollForTop(band, -band.overflow);
    return std::pair{first, last};
  };
  v.moveTo = [band, limits](float offset) {
    const auto [first, last] = limits();
    Camera().targetY = std::clamp(ScrollForTop(band, -offset), std::min(first, last), std::max(first, last));
  };
  v.step = [limits](int direction) {
    const auto [first, last] = limits();
    // Up shows the rows above: the band moves down the screen.
    const float step = direction < 0 ? kButtonStep : -kButtonStep;
    WallCamera& cam = Camera();
    cam.targetY = std::clamp(cam.targetY + (first > last ? step : -step), std::min(first, last), std::max(first, last));
  };
  return true;
}

// The playlist panel's list while it is open; else the page that covers the wall (the about
// page only while it is taller than the wall), else the wall's rows. The hidden wall never:
// it must not move under a page. A hold taken for the one does not carry over to another.
bool ServedView(ScrollColumn& c, ColumnView& v) {
  c.hidden = false;
  if (v2::ui::PlaylistPanelShown()) {
    v = v2::ui::PlaylistColumnView();
  } else if (v2::ui::SettingsPageShown()) {
    v = v2::ui::SettingsColumnView();
  } else if (v2::ui::AboutPageShown() || Wall().settingsAlpha > 0) {
    if (!v2::ui::AboutPageShown() || !v2::ui::AboutColumnView(v)) {
      c.hidden = true;
      return false;
    }
  } else if (!WallRowsView(v)) {
    return false;
  }
  if (v.kind != c.serves) {
    c.serves = v.kind;
    c.held = ScrollColumn::kNone;
  }
  return true;
}

ScrollColumn::Part PartAt(int x, int y) {
  const WallState& w = Wall();
  const ScrollColumn& c = WallScrollColumn();
  const int thumbTop = int(std::lround(c.thumbY)) + kColumnMargin;
  const int bar = w.wallWidth;
  if (x >= bar - 11 && x < bar - 11 + kThumbHitWidth && y >= thumbTop && y < thumbTop + kThumbHitHeight)
    return ScrollColumn::kThumb;
  if (x < bar - kButtonWidth || x >= bar) return ScrollColumn::kNone;
  if (y >= 0 && y < kColumnMargin) return ScrollColumn::kUp;
  if (y >= w.wallHeight - kColumnMargin && y < w.wallHeight) return ScrollColumn::kDown;
  return ScrollColumn::kNone;
}

}  // namespace

ScrollColumn& WallScrollColumn() {
  static ScrollColumn c;
  return c;
}

bool ScrollColumnMouse(int mouseX, int mouseY, bool leftPressed, bool leftDown) {
  WallState& w = Wall();
  ScrollColumn& c = WallScrollColumn();
  const ScrollColumn::Part was = c.held, hoveredBefore = c.hovered;
  ColumnView view;
  const bool known = ServedView(c, view);
  const bool usable = known && c.needed && view.takesMouse;
  c.hovered = usable ? PartAt(mouseX, mouseY) : ScrollColumn::kNone;
  if (!leftDown || !usable) c.held = ScrollColumn::kNone;
  bool taken = false;
  if (leftPressed && usable && c.hovered != ScrollColumn::kNone) {
    c.held = c.hovered;
    c.grabY = mouseY;
    c.grabThumb = c.thumbY;
    taken = true;
  }
  if (c.held != was || c.hovered != hoveredBefore) w.redraw = 1;
  if (c.held == ScrollColumn::kNone || view.overflow <= 0) return taken;
  if (c.held == ScrollColumn::kThumb) {
    const float travel = Travel();
    c.thumbY = std::clamp(c.grabThumb + float(mouseY - c.grabY), 0.0f, travel);
    const float fraction = travel > 0 ? c.thumbY / travel : 0;
    view.moveTo(fraction * view.overflow);
  } else {
    view.step(c.held == ScrollColumn::kUp ? -1 : 1);
  }
  w.redraw = 1;
  return taken;
}

void StepWallScrollColumn() {
  WallState& w = Wall();
  ScrollColumn& c = WallScrollColumn();
  ColumnView view;
  bool needed = false;
  float target = 0;
  const float travel = Travel();
  if (ServedView(c, view)) {
    needed = view.overflow > 0;
    if (needed) target = std::clamp(view.offset / view.overflow, 0.0f, 1.0f) * travel;
  }
  if (needed != c.needed) w.redraw = 1;
  c.needed = needed;
  // A dragged runner stays under the pointer.
  if (c.held == ScrollColumn::kThumb) return;
  float next = (c.thumbY * 4 + target) / 5;
  if (std::fabs(next - target) < 0.5f) next = target;
  if (std::lround(next) != std::lround(c.thumbY)) w.redraw = 1;
  c.thumbY = next;
}

void DrawWallScrollColumn() {
  const WallState& w = Wall();
  if (!w.backdropSprite || WallScrollColumn().hidden) return;
  const int a = std::max(1, screen::SpriteHeight(w.backdropSprite));
  for (int i = 0; i <= w.wallHeight / a + 1; ++i)
    screen::DisplaySprite(w.backdropSprite, w.wallWidth - kColumnWidth, a * i);
  const ScrollColumn& c = WallScrollColumn();
  if (!c.needed) return;
  const v2::skin::DialogSkin& d = v2::skin::Dialog();
  if (d.runner)
    screen::DisplayTransparentSprite(d.runner, w.wallWidth - 11, int(std::lround(c.thumbY)) + kColumnMargin);
  auto button = [&c](const v2::skin::ButtonPictures& b, ScrollColumn::Part part) {
    if (c.held == part && b.down) return b.down;
    if (c.hovered == part && b.hover) return b.hover;
    return b.normal;
  };
  if (int up = button(d.scrollUp, ScrollColumn::kUp))
    screen::DisplayTransparentSprite(up, w.wallWidth - screen::SpriteWidth(up), 0);
  if (int down = button(d.scrollDown, ScrollColumn::kDown))
    screen::DisplayTransparentSprite(down, w.wallWidth - screen::SpriteWidth(down),
                                     w.wallHeight - screen::SpriteHeight(down));
}

}  // namespace wall
