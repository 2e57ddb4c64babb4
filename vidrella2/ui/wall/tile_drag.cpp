/*
 * Carries a tile drag from the press to the release and moves a small preview window along with
 * it. StepTileDrag advances the TileDrag state; UpdateDragPreview only reads it and keeps window,
 * picture and alpha in a DragPreview of its own. Called after StepTileDrag in the same frame, it
 * hides the preview as soon as the drag has ended.
 */
#include "vidrella2/ui/wall/tile_drag.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/gfx/images.h"
#include "platform/gui/gui.h"

namespace wall {

namespace {

constexpr int kPreviewWidth = 100, kPreviewHeight = 75;

// Compares addresses only, so it can be asked about a tile that has already been freed.
bool OnWall(const WallItem* item) {
  for (auto* list : {&Results(), &Clips()}) {
    for (const auto& up : *list)
      if (up.get() == item) return true;
  }
  return false;
}

// A fitted copy of the tile's decoded picture, 0 when it has none (the window keeps its colour).
int FittedPicture(const WallItem& item) {
  // The source belongs to the item; the resized copy belongs to the caller, who must free it.
  const int source = item.decodedImage.load();
  if (source <= 0 || !gfx::IsImage(source)) return 0;
  const PreviewSize s = FitDragPreview(gfx::ImageWidth(source), gfx::ImageHeight(source));
  const int copy = gfx::CopyImage(source, gfx::kAny);
  if (copy && !gfx::ResizeImage(copy, s.width, s.height)) {
    gfx::FreeImage(copy);
    return 0;
  }
  return copy;
}

}  // namespace

TileDrag& CurrentTileDrag() {
  static TileDrag d;
  return d;
}

WallItem* StepTileDrag(TileDrag& d, WallItem* hover, bool leftPressed, bool leftDown, int desktopX, int desktopY) {
  if (leftPressed && !d.item && hover) {
    d = TileDrag{hover, desktopX, desktopY, false};
    return nullptr;
  }
  if (!d.item) return nullptr;
  // Checked before anything else is done with the tile, since it may have been removed since the
  // press.
  if (!OnWall(d.item)) {
    d = TileDrag{};
    return nullptr;
  }
  // The longer axis decides: from (100, 100) to (103, 105) is a distance of 5 and starts the drag.
  // Once running, it stays so even if the pointer comes back.
  const bool travelled = std::max(std::abs(desktopX - d.startX), std::abs(desktopY - d.startY)) >= kDragStartDistance;
  if (leftDown) {
    if (travelled) d.running = true;
    return nullptr;
  }
  // A pass that comes late may find the button already up with the pointer far from the press:
  // that was a drag all the same, dropped where the pointer is.
  WallItem* ended = d.running || travelled ? d.item : nullptr;
  d = TileDrag{};
  return ended;
}

// 1920 x 1080 is wider than the box (144000 > 108000) and becomes 100 x 56. The products are
// 64-bit to avoid overflow, and a very thin picture keeps at least 1 pixel.
PreviewSize FitDragPreview(int w, int h) {
  if (w <= 0 || h <= 0) return {kPreviewWidth, kPreviewHeight};
  if (int64_t(w) * kPreviewHeight > int64_t(h) * kPreviewWidth)
    return {kPreviewWidth, std::max(1, int(std::lround(double(h) * kPreviewWidth / w)))};
  return {std::max(1, int(std::lround(double(w) * kPreviewHeight / h))), kPreviewHeight};
}

// From 0 the alpha reaches 150 after ten frames; a negative value counts as 0.
int NextDragPreviewAlpha(int alpha) { return std::min(kDragPreviewAlpha, std::max(0, alpha) + kDragPreviewAlphaStep); }

DragPreview& CurrentDragPreview() {
  static DragPreview p;
  return p;
}

void UpdateDragPreview(const TileDrag& d, int desktopX, int desktopY) {
  DragPreview& p = CurrentDragPreview();
  const bool wanted = d.running && d.item && (desktopX != d.startX || desktopY != d.startY);
  if (!wanted) {
    if (p.shown && p.window) gui::HideWindow(p.window, true);
    p.shown = false;
    p.alpha = 0;
    // Forgotten at the end, so the next drag fits its picture afresh even for the same tile. The
    // hidden window itself is kept and reused.
    p.shownFor = nullptr;
    return;
  }
  if (!p.window || !gui::IsWindow(p.window)) {
    p.window = gui::OpenWindow(gui::kAny, desktopX - 50, desktopY - 37, kPreviewWidth, kPreviewHeight, u"",
                               gui::kWindowBorderless | gui::kWindowNoTaskbar | gui::kWindowTopmost |
                                   gui::kWindowInvisible);
    if (!p.window) return;
    gui::SetWindowColor(p.window, gfx::Rgb(0, 0, 0));
  }
  if (p.shownFor != d.item) {
    if (p.picture) gfx::FreeImage(p.picture);
    p.picture = FittedPicture(*d.item);
    if (p.picture) gui::SetWindowBackground(p.window, p.picture, true);
    // Set even when there was no picture, so that the fitting is not tried again on each frame.
    p.shownFor = d.item;
  }
  gui::ResizeWindow(p.window, desktopX - 50, desktopY - 37, kPreviewWidth, kPreviewHeight);
  p.alpha = NextDragPreviewAlpha(p.alpha);
  gui::SetWindowOpacity(p.window, p.alpha);
  // Made visible only after position and alpha are set, so it does not flash up with old values.
  if (!p.shown) {
    gui::HideWindow(p.window, false);
    p.shown = true;
  }
}

// Resetting the state makes a repeated call harmless and lets a later drag open a new window.
void CloseDragPreview() {
  DragPreview& p = CurrentDragPreview();
  if (p.window && gui::IsWindow(p.window)) gui::CloseWindow(p.window);
  if (p.picture) gfx::FreeImage(p.picture);
  p = DragPreview{};
}

}  // namespace wall
