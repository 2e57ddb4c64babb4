/*
 * Shows how far the wall is scrolled, as a runner in a column at its right edge. The step call
 * works out the runner's place from the row labels' screen positions, keeps it in one shared
 * ScrollColumn and requests a redraw when the picture changes. The draw call takes that state as
 * the last step left it.
 */
#include "vidrella2/ui/wall_scroll_column.h"

#include <algorithm>
#include <cmath>

#include "platform/screen/sprite.h"
#include "vidrella2/ui/skin_file.h"
#include "vidrella2/ui/wall_model.h"
#include "vidrella2/ui/wall_zoom.h"

namespace wall {

namespace {

// The runner stays clear of the column's ends by this much.
constexpr int kColumnMargin = 15;

int RunnerHeight() {
  const int runner = v2::skin::Dialog().runner;
  return runner ? screen::SpriteHeight(runner) : 40;
}

}  // namespace

ScrollColumn& WallScrollColumn() {
  static ScrollColumn c;
  return c;
}

void StepWallScrollColumn() {
  WallState& w = Wall();
  ScrollColumn& c = WallScrollColumn();
  const auto& labels = w.view == 1 ? w.categoryLabels : w.portalLabels;
  float lastRow = -1;
  for (const RowLabel& l : labels) lastRow = std::max(lastRow, l.row);
  bool needed = false;
  float target = 0;
  const float travel = float(std::max(0, w.wallHeight - 2 * kColumnMargin - RunnerHeight()));
  if (lastRow >= 0) {
    // The rows' band on screen: from above the first label to below the last row group.
    const float top = LabelRowY(0) - 60;
    const float bottom = LabelRowY(lastRow + float(w.rowHeight)) + 40;
    const float overflow = (bottom - top) - float(w.wallHeight);
    needed = overflow > 0;
    // With top at -200 and an overflow of 800, the runner aims for a quarter of its travel.
    if (needed) target = std::clamp(-top / overflow, 0.0f, 1.0f) * travel;
  }
  if (needed != c.needed) w.redraw = 1;
  c.needed = needed;
  // Covers a fifth of the remaining way per call: from 0 towards 100 it reaches 20, then 36. The
  // snap below ends the approach.
  float next = (c.thumbY * 4 + target) / 5;
  if (std::fabs(next - target) < 0.5f) next = target;
  if (std::lround(next) != std::lround(c.thumbY)) w.redraw = 1;
  c.thumbY = next;
}

void DrawWallScrollColumn() {
  const WallState& w = Wall();
  if (!w.backdropSprite) return;
  // At least 1, because the loop divides by it.
  const int a = std::max(1, screen::SpriteHeight(w.backdropSprite));
  for (int i = 0; i <= w.wallHeight / a + 1; ++i) screen::DisplaySprite(w.backdropSprite, w.wallWidth - 14, a * i);
  const int runner = v2::skin::Dialog().runner;
  if (WallScrollColumn().needed && runner)
    screen::DisplayTransparentSprite(runner, w.wallWidth - 11, int(std::lround(WallScrollColumn().thumbY)) + kColumnMargin);
}

}  // namespace wall
