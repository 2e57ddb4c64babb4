#include "vidrella2/ui/wall/wall_zoom.h"

#include <algorithm>
#include <cmath>

#include "platform/screen/screen.h"
#include "platform/screen/sprite.h"
#include "platform/screen/sprite3d.h"
#include "platform/sys/sys.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/plugin_host.h"
#include "vidrella2/ui/wall/tabs_categories.h"
#include "vidrella2/ui/wall/wall_favourites.h"
#include "vidrella2/ui/wall/wall_geometry.h"
#include "vidrella2/ui/wall/wall_mouse.h"

namespace wall {

using txt::Text;

namespace {

int Nearest(double v) { return int(std::lround(v)); }

int g_turnDepth = 0;

void SendZoomReady(WallCamera& cam, const std::function<void(txt::View)>& send) {
  cam.resolution = false;
  if (send) send(u"zoomready" + Text(1, v2::kWordSeparator));
}

// The focused tile's projected size as the frame that follows it measured it.
int TileWidth() { return Wall().focusRect[2]; }
int TileHeight() { return Wall().focusRect[3]; }

void PlaceFocused() {
  WallState& w = Wall();
  PositionTile(w.focused);
  PlaceTile();
}

// Step 2: the zoom answers the video size that the main process reported.
void AnswerResolution(WallCamera& cam, const std::function<void(txt::View)>& send) {
  WallState& w = Wall();
  const int viewW = w.centringTerm;
  if (cam.manualZoom) {
    cam.arrivedSize = 1;
    if (cam.resolution) SendZoomReady(cam, send);
    double gap = std::min(0.8 * viewW - TileWidth(), 0.8 * w.wallHeight - TileHeight());
    if (gap < 0 && w.zoomTarget < w.zoomDepth) w.zoomTarget = float(w.zoomDepth - gap * 0.3);
    return;
  }
  w.zoomDepth = w.zoomTarget;
  if (!cam.resolution) return;
  w.redraw = 1;
  if (cam.zoomComplete == 0) {
    if (cam.storedVideoWidth == 0) {
      cam.storedVideoWidth = cam.reportedWidth;
      cam.storedVideoHeight = cam.reportedHeight;
      SendZoomReady(cam, send);
    }
    return;
  }
  if (cam.storedVideoWidth != 0 && std::abs(cam.reportedWidth - cam.storedVideoWidth) <= 200) {
    SendZoomReady(cam, send);
    return;
  }
  const int wanted = std::min(cam.reportedWidth, Nearest(0.8 * viewW));
  auto gapW = [&] { return double(wanted - TileWidth()); };
  auto gapH = [&] { return 0.8 * w.wallHeight - TileHeight(); };
  if (TileWidth() >= wanted || !(gapW() > 0 && gapH() > 0)) {
    SendZoomReady(cam, send);
    return;
  }
  w.zoomTarget += float((TileWidth() - wanted) * 0.04 - 0.4);
  w.zoomDepth = w.zoomTarget;
  PlaceFocused();
  cam.arrivedSize = 1;
  if (TileWidth() < wanted) return;  // again next frame
  // Back off in small steps until the tile fits, then one step forward again.
  for (int step = 0; step < 10000 && std::min(gapW(), gapH()) < 0; ++step) {
    w.zoomTarget += 0.1f;
    w.zoomDepth = w.zoomTarget;
    PlaceFocused();
  }
  w.zoomTarget -= 0.1f;
  w.zoomDepth = w.zoomTarget;
  SendZoomReady(cam, send);
}

// Labels of the current view with the rows they stand for.
float LabelRow(const RowLabel& l) { return l.row; }

// Step 8: labels settle on their rows, follow a drag (swapping rows as they pass), hover and
// start drags; step 9: crowded labels fade.
void LabelStep(const WallInput& in, const std::function<void(txt::View)>& send) {
  WallState& w = Wall();
  WallCamera& cam = Camera();
  std::vector<RowLabel*> labels = LabelsInRowOrder();
  const bool categories = w.view == 1;
  // A label list that changed under the drag (a category added or removed, the view switched)
  // ends it: the dragged label may be gone.
  if (cam.dragged && std::find(labels.begin(), labels.end(), cam.dragged) == labels.end()) {
    cam.dragged = nullptr;
    w.draggedCategory = w.draggedPortal = nullptr;
  }
  // 8.1 The drag ends with the button.
  if (cam.dragged && !in.leftDown) {
    cam.dragged->settled = 0;
    cam.dragged = nullptr;
    w.draggedCategory = w.draggedPortal = nullptr;
    w.redraw = 1;
  }
  // 8.2 Dragging.
  if (RowLabel* d = cam.dragged) {
    const float top = labels.empty() ? 0 : LabelRowY(LabelRow(*labels.front())) - 20;
    const float bottom = labels.empty() ? 0 : LabelRowY(LabelRow(*labels.back()));
    d->labelY = std::clamp(float(in.mouseY) - cam.grabOffset, top, std::max(top, bottom));
    const double cameraDistance = double(w.zoomDepth) + w.nearDepth;
    const float step = float(cameraDistance * 40 / kProjection);
    if (d->labelY > w.wallHeight) cam.targetY -= step;
    else if (d->labelY < 28) cam.targetY += step;
    const auto at = std::find(labels.begin(), labels.end(), d);
    const int i = at == labels.end() ? -1 : int(at - labels.begin());
    const float near = 0.4f * cam.labelSpacing;
    auto swapWith = [&](int j) {
      const int a = categories ? int(d - w.categoryLabels.data()) : int(d - w.portalLabels.data());
      const int b = categories ? int(labels[size_t(j)] - w.categoryLabels.data())
                               : int(labels[size_t(j)] - w.portalLabels.data());
      if (categories) {
        SwapCategoryRows(a, b);
        cam.dragged = &w.categoryLabels[size_t(b)];  // the dragged category moved with its label
        w.draggedCategory = cam.dragged;
        if (send) v2::SendCategoryList(tabs::CategoryNames());
      } else {
        SwapPortalRows(a, b);
      }
    };
    if (i >= 0 && near > 0) {
      if (i + 1 < int(labels.size()) && std::fabs(LabelRowY(LabelRow(*labels[size_t(i) + 1])) - d->labelY) < near) {
        swapWith(i + 1);
      } else if (i > 0 && std::fabs(LabelRowY(LabelRow(*labels[size_t(i) - 1])) - d->labelY) < near) {
        swapWith(i - 1);
      }
    }
    w.redraw = 1;
    labels = LabelsInRowOrder();
  }
  // 8.3 Every label approaches the projected y of its row.
  for (RowLabel* l : labels) {
    const float target = LabelRowY(LabelRow(*l));
    if (l == cam.dragged) continue;
    if (l->settled && l->labelY == target) continue;
    const float y = l->labelY - w.centreY, t = target - w.centreY;
    if (std::fabs(y - t) > 0.5f) {
      float next = (y * 2 + t) / 3 + 2.0f * float(SignOf(t - y));
      if ((t - y) * (t - next) <= 0) {
        next = t;
        l->settled = 1;
      } else {
        l->settled = 0;
      }
      l->labelY = next + w.centreY;
      w.redraw = 1;
    } else {
      l->labelY = target;
      l->settled = 1;
    }
  }
  cam.labelSpacing = labels.size() >= 2 ? std::fabs(LabelRowY(LabelRow(*labels[1])) - LabelRowY(LabelRow(*labels[0]))) : 0;
  // 8.4 Hover.
  cam.labelHover = 0;
  const bool active = !w.focused && cam.overlayMode == 0 && w.labelAlpha > 30;
  RowLabel* hovered = nullptr;
  for (RowLabel* l : labels) {
    int bx = 40, by, bw, bh;
    if (categories) {
      by = Nearest(l->labelY) - 28;
      bw = l->width < 100 ? 150 : l->width + 50;
      bh = 28;
    } else {
      by = Nearest(l->labelY) - l->height - 1;
      bw = l->width + 2;
      bh = l->height + 2;
    }
    const bool inside = active && in.inside && in.mouseX >= bx && in.mouseX < bx + bw && in.mouseY >= by &&
                        in.mouseY < by + bh;
    const int before = l->hoverAlpha;
    if (inside) {
      l->hoverAlpha = (l->hoverAlpha * 10 + 255) / 11;
      cam.labelHover = 1;
      if (!hovered) hovered = l;
    } else {
      l->hoverAlpha = int(l->hoverAlpha * 0.8);
    }
    if (l->hoverAlpha != before) w.redraw = 1;
  }
  // 8.5 A press on a hovered label starts its drag, when there is another row to pass.
  if (hovered && in.leftPressed && !cam.dragged && labels.size() >= 2) {
    cam.dragged = hovered;
    cam.grabOffset = float(in.mouseY) - hovered->labelY;
    if (categories) w.draggedCategory = hovered;
    else w.draggedPortal = hovered;
  }
  // 8.6 A right click opens the label's menu.
  if (hovered && in.rightPressed && !cam.dragged) {
    const int index = categories ? int(hovered - w.categoryLabels.data()) : int(hovered - w.portalLabels.data());
    LabelMenu menu;
    if (categories) {
      const auto& cats = tabs::Categories();
      const bool fixed = size_t(index) < cats.size() && cats[size_t(index)].record.fixed;
      menu = LabelMenuFor(true, index, fixed, true, false);
    } else {
      const auto& records = v2::Portals().records;
      const v2::PortalHostRecord* p = size_t(index) < records.size() ? records[size_t(index)].get() : nullptr;
      const bool canLogIn = p && sys::LibrarySymbol(p->library, "SetLoginData") != nullptr;
      menu = LabelMenuFor(false, index, false, !p || p->enabled, canLogIn);
    }
    if (ShowLabelMenu) ShowLabelMenu(menu);
    for (RowLabel* l : labels) l->hoverAlpha = 0;
  }
  // 9. Crowded labels fade.
  const float height = labels.empty() ? 0 : float(labels[0]->height);
  float alpha = 255;
  if (labels.size() >= 2 && cam.labelSpacing < height && !cam.dragged) {
    alpha = std::max(0.0f, (w.labelAlpha * 2 + (255 - (height - cam.labelSpacing) * 20)) / 3);
  }
  if (std::fabs(alpha - w.labelAlpha) > 0.5f) w.redraw = 1;
  w.labelAlpha = alpha;
}

}  // namespace

WallCamera& Camera() {
  static WallCamera cam;
  return cam;
}

void ResetCamera() {
  Camera() = WallCamera{};
  g_turnDepth = 0;
}

ZoomSize WantedZoomSize(const WallCamera& cam, int viewWidth, int wallHeight) {
  const int capW = Nearest(0.8 * viewWidth), capH = Nearest(0.8 * wallHeight);
  if (cam.zoomToWindow != 1.0f) return {capW, capH};
  int w = cam.storedVideoWidth, h = cam.storedVideoHeight;
  if (w == 0 || h == 0 || w < 480) {
    w = 480;
    h = 360;
  }
  return {std::min(w, capW), std::min(h, capH)};
}

std::function<void(const LabelMenu&)> ShowLabelMenu;

LabelMenu LabelMenuFor(bool category, int index, bool fixed, bool portalEnabled, bool canLogIn) {
  LabelMenu m;
  m.row = index;
  if (category) {
    m.kind = 5;
    if (fixed) m.disabled = {115, 116};
  } else if (portalEnabled) {
    m.kind = 6;
    if (!canLogIn) m.disabled = {127};
  } else {
    m.kind = 7;
  }
  return m;
}

float MinimumZoom() { return float(60 - Wall().nearDepth); }

bool DispatchWallCommand(const Text& word, const Text& argument, int desktopMouseX, int& playState) {
  WallState& w = Wall();
  WallCamera& cam = Camera();
  if (word == u"scrollz") {
    const double notches = txt::ValF(argument) / 120.0;
    if (w.focused) cam.manualZoom = true;
    w.zoomTarget = ClampZoomValue(float(w.zoomTarget - notches * 100), MinimumZoom());
    w.redraw = 1;
    return true;
  }
  if (word == u"scrollview") {
    // The wall leaves the play view and follows the scroll bar.
    playState = 0;
    if (w.focused) DropFocus();
    w.hover = nullptr;
    cam.dragMode = 2;
    cam.dragStartMouseX = desktopMouseX;
    cam.dragOriginX = cam.targetX;
    w.redraw = 1;
    return true;
  }
  return false;
}

void StepWallDrag(int desktopMouseX, bool leftDown) {
  WallState& w = Wall();
  WallCamera& cam = Camera();
  if (cam.dragMode != 2) return;
  constexpr float kWallUnitsPerBarPixel = 150.0f / 5.0f;
  if (leftDown) {
    cam.targetX = cam.dragOriginX - float(desktopMouseX - cam.dragStartMouseX) * kWallUnitsPerBarPixel;
  } else {
    cam.dragMode = 0;
    cam.targetX = ScrollStep(cam.targetX, w.wallWidth, w.zoomDepth + float(w.nearDepth), w.centreX, w.largestColumn,
                             float(w.centringTerm) * w.centringFactor);
  }
  w.redraw = 1;
}

void ReportVideoResolution(int width, int height) {
  WallCamera& cam = Camera();
  cam.resolution = true;
  cam.reportedWidth = width;
  cam.reportedHeight = height;
}

void WallZoomAndMouse(const WallInput& in, const std::function<void(txt::View)>& send) {
  WallState& w = Wall();
  WallCamera& cam = Camera();
  if (!cam.placed) {
    cam.placed = true;
    cam.targetX = w.scrollX;
    cam.targetY = w.scrollY;
    // The rows of a start without a search stand as a search shows them, from their top with
    // the first row's label whole, from the first frame on.
    if (w.view == 0) {
      ShowRowsFromTop();
      w.scrollY = cam.targetY;
    }
  }
  WallItem* f = w.focused;
  if (f != cam.zoomFor) {
    // A new focus flies afresh; a dropped one gives the camera back its place.
    if (!cam.zoomFor) cam.savedZoomTarget = w.zoomTarget;
    if (!f) {
      cam.targetX = w.savedScrollX;
      cam.targetY = w.savedScrollY;
      w.zoomTarget = cam.savedZoomTarget;
    }
    cam.zoomFor = f;
    cam.arrivedX = cam.arrivedY = cam.arrivedSize = 0;
    cam.zoomComplete = 0;
    cam.manualZoom = false;
  }
  // A resized wall moves its centre and with it every tile: the camera, and the player laid over
  // the focused tile, would stay where the tile was. It flies to the tile's new place, and sizes
  // the tile for the new wall as for a fresh play, so that a wall grown too small for it does
  // not cut it.
  if (f && (w.wallWidth != cam.flownWidth || w.wallHeight != cam.flownHeight)) {
    cam.arrivedX = cam.arrivedY = 0;
    cam.arrivedSize = 0;
  }
  cam.flownWidth = w.wallWidth;
  cam.flownHeight = w.wallHeight;
  const float oldZoom = w.zoomDepth;
  const double oldSwing = w.swingAngle;
  // 1. Fly to the focused tile.
  if (f && !(cam.arrivedX == 1 && cam.arrivedY == 1 && cam.arrivedSize == 1)) {
    const float oldX = cam.targetX, oldY = cam.targetY;
    cam.targetX = (cam.targetX - (50 + f->column * 150 - w.centringTerm * w.centringFactor)) / 2;
    cam.targetY = (cam.targetY - (f->row * 90 + 153 - w.wallHeight * 0.81f)) / 2;
    const float dx = cam.targetX - oldX, dy = cam.targetY - oldY;
    if (std::fabs(dx) < 0.01f) cam.arrivedX = 1;
    if (std::fabs(dy) < 0.01f) cam.arrivedY = 1;
    if (cam.arrivedSize != 1) {
      const ZoomSize want = WantedZoomSize(cam, w.centringTerm, w.wallHeight);
      const int gap = std::min(want.width - TileWidth(), want.height - TileHeight());
      const double cameraDistance = double(w.zoomDepth) + w.nearDepth;
      if (gap > 0) {
        const double distance = std::max(3.0, std::pow(double(dx) * dx + double(dy) * dy, 0.2));
        if (cam.arrivedSize == -2) cam.arrivedSize = -1;
        w.zoomTarget = float(w.zoomTarget - gap / 1000.0 / distance * cameraDistance);
      } else if (gap == 0) {
        cam.arrivedSize = -1;
      } else if (cam.arrivedSize != -1) {
        w.zoomTarget = float(w.zoomTarget - gap * 0.02);
        cam.arrivedSize = -2;
      }
    }
    if (cam.arrivedX == 1 && cam.arrivedY == 1 && cam.arrivedSize == 1 && cam.zoomComplete == 0) cam.zoomComplete = 2;
  }
  // Without a focused tile nothing else holds the camera: whatever zoom and scroll bar left, the
  // wall stays in the view, measured at the depth the zoom is heading for.
  if (!f && cam.dragMode != 2 && w.wallCount > 0) {
    cam.targetX = ScrollStep(cam.targetX, w.wallWidth, w.zoomTarget + float(w.nearDepth), w.centreX, w.largestColumn,
                             float(w.centringTerm) * w.centringFactor);
  }
  // Up and down likewise: zooming or a label dragged past the edge moves the rows, and nothing
  // else brings them back. A focused tile holds the camera itself.
  if (!f && w.wallCount > 0) {
    float lastRow = 0;
    for (const WallElement& e : w.list)
      if (e.item) lastRow = std::max(lastRow, e.item->targetRow);
    for (const RowLabel& l : w.view == 1 ? w.categoryLabels : w.portalLabels) lastRow = std::max(lastRow, l.row);
    cam.targetY = float(UpdateScrollPositions(WallScrollGeometry(w.zoomTarget, lastRow), cam.targetY, false));
  }
  // 2.
  if (f) AnswerResolution(cam, send);
  // 3. Easing.
  w.zoomDepth = (w.zoomDepth * 5 + w.zoomTarget) / 6;
  const float oldX = w.scrollX, oldY = w.scrollY;
  if (f) {
    w.scrollX = (w.scrollX * 5 + cam.targetX) / 6;
    w.scrollY = (w.scrollY * 5 + cam.targetY) / 6;
  } else {
    w.scrollX = (w.scrollX * 10 + cam.targetX) / 11;
    w.scrollY = (w.scrollY * 10 + cam.targetY) / 11;
  }
  cam.speedX = w.scrollX - oldX;
  const float speedY = w.scrollY - oldY;
  // 4. Swing.
  const double cameraDistance = double(w.zoomDepth) + w.nearDepth;
  double target = f ? -cam.speedX * 0.03
                    : (cameraDistance != 0 ? -cam.speedX / cameraDistance * (cam.dragMode == 2 ? 30 : 40) : 0);
  if (target != w.swingAngle) {
    const double old = w.swingAngle;
    double s = f ? (w.swingAngle * 40 + target) / 41 : (w.swingAngle * 12 + target) / 13;
    s *= 0.85;
    if (std::fabs(s) < std::fabs(old) && SignOf(s) == SignOf(old) && SignOf(target) == SignOf(old)) s = (s + old) / 2;
    w.swingAngle = s;
  }
  // 5.
  if (std::fabs(w.zoomDepth - oldZoom) > 0.001f) w.redraw = 1;
  else if (cam.arrivedSize == -1) cam.arrivedSize = 1;
  if (std::fabs(w.swingAngle - oldSwing) > 0.0001) w.redraw = 1;
  // 6.
  const float moveX = std::fabs(cam.speedX), moveY = std::fabs(speedY);
  cam.moving = moveX > 0.005f || moveY > 0.005f;
  cam.fastMove = moveX > 0.1f || moveY > 0.1f;
  if (cam.moving) {
    w.redraw = 1;
  } else {
    w.scrollX = cam.targetX;
    w.scrollY = cam.targetY;
  }
  if (cam.dragMode != 2) {
    cam.dragOriginX = w.scrollX;
    cam.dragOriginY = w.scrollY;
  }
  // 7.
  if (f && !cam.fastMove && cam.arrivedX == 1 && cam.arrivedY == 1 && TileWidth() > 0 && TileHeight() > 0 &&
      TileWidth() < w.wallWidth && TileHeight() < w.wallHeight && cam.zoomComplete == 0) {
    cam.zoomComplete = 1;
    w.redraw = 1;
  }
  // 8, 9. Row labels.
  LabelStep(in, send);
  // 10.
  StepFocusFades();
}

float LabelRowY(float row) {
  const WallState& w = Wall();
  const double origin = w.scrollY - w.wallHeight * 0.81;
  const double depth = double(w.zoomDepth) + w.nearDepth;
  if (depth == 0) return float(w.centreY);
  return float(std::floor((origin + row * 90) * kProjection / depth) + w.centreY);
}

std::vector<RowLabel*> LabelsInRowOrder() {
  WallState& w = Wall();
  std::vector<RowLabel*> out;
  auto& labels = w.view == 1 ? w.categoryLabels : w.portalLabels;
  for (RowLabel& l : labels) out.push_back(&l);
  std::stable_sort(out.begin(), out.end(), [](const RowLabel* a, const RowLabel* b) { return a->row < b->row; });
  return out;
}

namespace {

// Every tile of row group `from` flies by `delta` rows.
void MoveTiles(bool clips, int group, float delta) {
  for (auto& up : clips ? Clips() : Results()) {
    WallItem* it = up.get();
    if ((clips ? it->category : it->portal) != group) continue;
    it->MoveRows(delta);
  }
}

}  // namespace

void SwapCategoryRows(int a, int b) {
  WallState& w = Wall();
  auto& cats = tabs::Categories();
  if (a == b || a < 0 || b < 0 || size_t(a) >= cats.size() || size_t(b) >= cats.size() ||
      cats.size() != w.categoryLabels.size()) {
    return;
  }
  const float rowA = float(cats[size_t(a)].rowIndex * w.rowHeight), rowB = float(cats[size_t(b)].rowIndex * w.rowHeight);
  MoveTiles(true, a, rowB - rowA);
  MoveTiles(true, b, rowA - rowB);
  // The clips name their category by its place in the list.
  for (auto& up : Clips()) {
    WallItem* it = up.get();
    if (it->category == a) it->category = b;
    else if (it->category == b) it->category = a;
    it->stored.category = it->category;
  }
  for (int* special : {&tabs::DownloadCategory(), &tabs::PlaylistCategory()}) {
    if (*special == a) *special = b;
    else if (*special == b) *special = a;
  }
  std::swap(cats[size_t(a)], cats[size_t(b)]);
  std::swap(cats[size_t(a)].rowIndex, cats[size_t(b)].rowIndex);
  std::swap(cats[size_t(a)].labelRow, cats[size_t(b)].labelRow);
  std::swap(w.categoryLabels[size_t(a)], w.categoryLabels[size_t(b)]);
  std::swap(w.categoryLabels[size_t(a)].row, w.categoryLabels[size_t(b)].row);
  w.categoryLabels[size_t(a)].settled = w.categoryLabels[size_t(b)].settled = 0;
  RebuildWallList();
  w.redraw = 1;
}

void SwapPortalRows(int a, int b) {
  WallState& w = Wall();
  auto& records = v2::Portals().records;
  if (a == b || a < 0 || b < 0 || size_t(a) >= records.size() || size_t(b) >= records.size() || !records[size_t(a)] ||
      !records[size_t(b)]) {
    return;
  }
  v2::PortalHostRecord& pa = *records[size_t(a)];
  v2::PortalHostRecord& pb = *records[size_t(b)];
  const float rowHeight = float(v2::Portals().rowHeight > 0 ? v2::Portals().rowHeight : w.rowHeight);
  const float delta = float(pb.portalIndex - pa.portalIndex) * rowHeight;
  // Tiles name their portal by id.
  MoveTiles(false, pa.portalId, delta);
  MoveTiles(false, pb.portalId, -delta);
  std::swap(pa.portalIndex, pb.portalIndex);
  std::swap(pa.wallRow, pb.wallRow);
  if (size_t(a) < w.portalLabels.size() && size_t(b) < w.portalLabels.size()) {
    std::swap(w.portalLabels[size_t(a)].row, w.portalLabels[size_t(b)].row);
    w.portalLabels[size_t(a)].settled = w.portalLabels[size_t(b)].settled = 0;
  }
  w.redraw = 1;
}

void StartViewTurn(float startAngle) {
  WallState& w = Wall();
  if (!screen::IsScreenOpen()) return;
  const int width = std::min(screen::ScreenWidth(), w.wallWidth), height = std::min(screen::ScreenHeight(), w.wallHeight);
  if (width <= 0 || height <= 0) return;
  if (w.turnSprite3d) screen::FreeSprite3D(w.turnSprite3d);
  if (w.turnSprite) screen::FreeSprite(w.turnSprite);
  w.turnSprite3d = 0;
  w.turnSprite = screen::GrabSprite(gfx::kAny, 0, 0, width, height, screen::kSpriteTexture);
  if (!w.turnSprite) return;
  w.turnSprite3d = screen::CreateSprite3D(gfx::kAny, w.turnSprite);
  // Sized so that at the depth the turn starts from the page covers the view exactly; its
  // centre is moved up by the height the turn places it at, so it starts where the view was.
  constexpr double kStartDepth = 1990 - 180 * 8, kPageY = 95;
  const double hw = width * 0.5 * kStartDepth / kProjection, hh = height * 0.5 * kStartDepth / kProjection;
  const double dy = (w.centreY - height * 0.5) * kStartDepth / kProjection;
  QuadRecord* q = w.turnQuads[0] ? w.turnQuads[0] : (w.turnQuads[0] = NewQuad3D(w.turnSprite3d, 1, 1));
  SetItemPosition(q, w.turnSprite3d, int(std::lround(hw)), int(std::lround(hh)));
  const double cornerX[4] = {-hw, hw, hw, -hw}, cornerY[4] = {-hh, -hh, hh, hh};
  for (int c = 0; c < 4; ++c) {
    q->corner[c][0] = cornerX[c];
    q->corner[c][1] = cornerY[c] - kPageY - dy;
    q->corner[c][2] = 0;
  }
  w.turnAngle = 0;
  w.turnTarget = startAngle;
  w.turnMode = 0;
  w.turnFrames = 0;
  g_turnDepth = 0;
  w.redraw = 1;
}

void StepViewTurn() {
  WallState& w = Wall();
  if (w.turnAngle == w.turnTarget && w.turnMode != 1) return;
  ++w.turnFrames;
  const float diff = w.turnTarget - w.turnAngle;
  int step = w.turnMode == 0 ? Nearest(std::fabs(180 - diff) / 2) : Nearest(std::fabs(diff) / 4);
  step = std::min(step, 10);
  float next = w.turnAngle + float(step) + 0.5f;
  if (next > w.turnTarget) next = w.turnTarget;
  w.turnAngle = next;
  int depth;
  if (w.turnMode == 0) {
    depth = int(w.turnTarget - w.turnAngle) + g_turnDepth;
  } else {
    depth = int(180 - (w.turnTarget - w.turnAngle));
    g_turnDepth = int(w.turnAngle);
  }
  depth *= 8;
  const float ys[2] = {95, -110};
  for (int i = 0; i < 2; ++i) {
    QuadRecord* q = w.turnQuads[i];
    if (!q) continue;
    SetTilePosition(q, w.turnAngle * 2, ys[i], float(1990 - depth));
    SetTileRotation(q, 0, w.turnAngle, 0);
    TransformTile(q);
  }
  if (w.turnAngle == w.turnTarget) {
    w.turnMode = 0;
    // At rest the angle reads 0 again: the overview strip of the main window follows it.
    w.turnAngle = w.turnTarget = 0;
  }
  w.redraw = 1;
}

void StepFocusFades() {
  WallState& w = Wall();
  WallCamera& cam = Camera();
  if (w.focused) {
    if (w.playState == 2 && w.focusFade < 200) {
      w.focusFade = std::min(200.0f, (w.focusFade * 15 + 200) / 16 + 0.5f);
      w.redraw = 1;
    }
    return;
  }
  const int before = w.overlayAlpha;
  int a = w.overlayAlpha;
  const int t = cam.overlayTarget;
  if (cam.overlayMode == 0) {
    if (a > 0) a = std::max(0, int(a * 0.8 - 0.5));
  } else if (a < t) {
    a = cam.overlayMode == 1 ? int((t + a * 5) / 6.0 + 0.5) : int((t + a * 10) / 11.0 + 0.5);
    a = std::min(a, t);
  } else if (a > t) {
    a = std::max(t, int((t + a * 5) / 6.0 + 0.5));
  }
  w.overlayAlpha = a;
  if (a != before) w.redraw = 1;
}

void AbandonTilePlay() { Camera().playFailed = true; }

void StepTilePlayer(int& playState, const std::function<void(txt::View)>& send) {
  WallState& w = Wall();
  WallCamera& cam = Camera();
  const Text word(1, v2::kWordSeparator), field(1, v2::kFieldSeparator);
  auto out = [&](const Text& record) {
    if (send) send(record);
  };
  WallItem* f = w.focused;
  if (cam.loadedItem && f != cam.loadedItem) {
    // The focus went or moved on: the player lets the old clip go.
    if (cam.playSent) out(u"stopclip" + word);
    cam.loadedItem = nullptr;
    cam.playSent = false;
    w.playerShown = false;
    w.focusFade = 0;
    playState = 0;
  }
  if (!f || f->pageUrl.empty()) return;
  if (cam.playFailed && f == cam.loadedItem && !cam.playSent) {
    // The look-up failed before the zoom asked for the play: no play will come to leave.
    cam.playFailed = false;
    out(u"stopclip" + word);
    cam.loadedItem = nullptr;
    w.playerShown = false;
    playState = 0;
    DropFocus();
    return;
  }
  cam.playFailed = false;
  if (cam.playSent && playState == 0) {
    // The play view was left (the user's stop, a failed clip or another tab). A stop asked for
    // on the player window only tells us: the main process's player goes with this "stopclip".
    out(u"stopclip" + word);
    cam.loadedItem = nullptr;
    cam.playSent = false;
    w.playerShown = false;
    DropFocus();
    return;
  }
  if (f != cam.loadedItem) {
    cam.loadedItem = f;
    cam.playSent = false;
    cam.storedVideoWidth = cam.storedVideoHeight = 0;
    const Text kind = f->advert ? u"loadad" : u"loadclip";
    out(kind + word + f->pageUrl + field + f->Title() + field + f->preview.url);
    return;
  }
  auto rectText = [&] {
    return txt::Str(int64_t(w.focusRect[0])) + field + txt::Str(int64_t(w.focusRect[1])) + field +
           txt::Str(int64_t(w.focusRect[2])) + field + txt::Str(int64_t(w.focusRect[3]));
  };
  if (!cam.playSent) {
    if (cam.zoomComplete == 0) return;
    cam.playSent = true;
    std::copy(w.focusRect, w.focusRect + 4, cam.sentRect);
    playState = 2;
    const Text kind = f->advert ? u"playad" : u"playclip";
    out(kind + word + f->pageUrl + field + f->Title() + field + rectText());
    return;
  }
  // While the camera still flies, every frame's place goes out: the player lies on its tile
  // all the way instead of jumping there once the camera stops.
  if (!std::equal(w.focusRect, w.focusRect + 4, cam.sentRect)) {
    std::copy(w.focusRect, w.focusRect + 4, cam.sentRect);
    out(u"resizeclip" + word + f->pageUrl + field + f->Title() + field + rectText());
  }
}

}  // namespace wall
