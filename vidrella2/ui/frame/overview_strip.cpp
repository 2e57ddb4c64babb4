#include "vidrella2/ui/frame/overview_strip.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/draw.h"
#include "vidrella2/ui/dispatch/dispatcher.h"
#include "vidrella2/ui/frame/frame_paint.h"
#include "vidrella2/ui/skin/skin_file.h"
#include "vidrella2/ui/frame/skin_gadgets.h"
#include "vidrella2/ui/wall/wall_scrollbar.h"

namespace v2::ui {

namespace {
int Nearest(double v) { return int(std::lround(v)); }
int FloorDiv(int a, int b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }
}  // namespace

void DrawOverviewStrip(bool force, const wall::ScrollBar& bar, const OverviewInput& in, OverviewMarks* marks) {
  FrameState& fs = Frame();
  // The frame's overview flag is this painter's repaint flag; RedrawAllViews clears it.
  (void)force;
  if (!in.wallSection) return;
  int picture = Gadgets().bottomImage;
  if (!picture || !gfx::StartDrawing(gfx::ImageOutput(picture))) return;
  fs.overviewMade = true;
  fs.overviewImage = picture;
  const skin::MainSkin& m = skin::Main();
  int bx = bar.barCurrent <= wall::kNotPlaced ? 0 : Nearest(bar.barCurrent);
  float turnCurrent = bar.turnCurrent <= wall::kNotPlaced ? 0 : bar.turnCurrent;
  if (fs.bottomStrip) gfx::DrawAlphaImage(fs.bottomStrip, -70, -5);
  if (bar.largest != 0) {
    double a = -bar.rangeStart * 5;
    double t = bar.turn / 270 * 10;
    gfx::DrawingMode(gfx::kModeTransparent);
    const std::vector<int>& counts = in.section == 1 ? bar.categoryCounts : bar.tabCounts;
    // One row per tab (or category), as far apart as the wall's rows; when more of them stand
    // than the picture holds at that pitch, they close up so that the last one still shows.
    double pitch = 10 * bar.rowHeight / 3;
    const int room = gfx::OutputHeight() - 4 - std::max(1, gfx::ImageHeight(m.scrollVideoVisible.image));
    if (counts.size() > 1 && pitch * double(counts.size() - 1) > room)
      pitch = double(std::max(0, room)) / double(counts.size() - 1);
    bool any = false;
    for (size_t j = 0; j < counts.size(); ++j) {
      int c = counts[j];
      if (c <= 0) continue;
      any = true;
      int y = Nearest(turnCurrent + double(j) * pitch + 4);
      // Only the marks that reach into the picture are drawn: a tab of thousands of results
      // costs a scroll no more than one of a hundred.
      const int markWidth = std::max(1, gfx::ImageWidth(m.scrollVideoVisible.image));
      const int firstK = std::max(1, FloorDiv(-bx - 7 - markWidth, 5) + 1);
      const int lastK = std::min((c + 1) / 2, FloorDiv(gfx::OutputWidth() - bx - 8, 5));
      for (int k = firstK; k <= lastK; ++k) {
        DrawImageAt(m.scrollVideoVisible, bx + 5 * k + 7, y);
        if (marks) marks->entries.push_back({bx + 5 * k + 7, y});
      }
    }
    if (any && m.scrollBackground) gfx::DrawImage(m.scrollBackground, bx, 0);
    if (marks) marks->background = any;
    int y = Nearest(turnCurrent - t + 4);
    for (int k = 0; k <= bar.columns; ++k) {
      int x = int(bx - a + 5 * k + 7);
      DrawImageAt(m.scrollAreaVisible, x, y);
      if (marks) marks->range.push_back({x, y});
    }
  }
  gfx::StopDrawing();
  // The bottom bar shows the new picture: its painter runs after this one.
  fs.flags.controlBar = true;
}

void InstallOverviewStrip() {
  FrameState& fs = Frame();
  if (fs.drawOverviewStrip) return;
  fs.drawOverviewStrip = [](bool force) {
    OverviewInput in;
    in.clientWidth = Frame().width;
    in.section = TheDispatcher().section == kSectionMyVideos ? 1 : 0;
    in.wallSection = Frame().overviewStripFlag;
    DrawOverviewStrip(force, wall::MainScrollBar(), in);
  };
}

}  // namespace v2::ui
