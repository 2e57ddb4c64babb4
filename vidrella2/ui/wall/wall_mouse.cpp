#include "vidrella2/ui/wall/wall_mouse.h"

#include <algorithm>
#include <cmath>

#include "vidrella2/core/command_channel.h"
#include "vidrella2/ui/wall/tabs_categories.h"
#include "vidrella2/ui/wall/wall_geometry.h"
#include "vidrella2/ui/wall/wall_zoom.h"

namespace wall {

using txt::Text;

namespace {

long Nearest(double v) { return std::lround(v); }

WallItem* Nearest(const WallItem* from, int dx, int dy, int& distance) {
  WallItem* found = nullptr;
  int best = -1;
  for (const WallElement& e : Wall().list) {
    int d = ComputeItemLayout(from, e.item, dx, dy, best);
    if (d < 0) continue;
    best = d;
    found = e.item;
  }
  distance = best;
  return found;
}

// The first tile of category c on the wall whose enlarged hit box holds the point.
WallItem* DropTarget(int c, int x, int y) {
  for (WallElement& e : Wall().list) {
    const WallItem* it = e.item;
    if (!it || it->category != c || !it->quad) continue;
    PlacePassedTile(e);
    const auto& s = it->quad->screen;
    const long x0 = Nearest(s[0][0] - 10), y0 = Nearest(s[0][1] - 10);
    const double w = s[1][0] - double(x0), h = s[2][1] - double(y0);
    const long bw = Nearest(1.5 * w), bh = Nearest(1.2 * h);
    const double bx = double(x0) - (1.5 * w - w) / 2, by = double(y0) - (1.2 * h - h) / 2;
    if (x >= bx && y >= by && x < bx + double(bw) && y < by + double(bh)) return e.item;
  }
  return nullptr;
}

int ClipIndex(const WallItem* clip) {
  const auto& clips = Clips();
  for (size_t i = 0; i < clips.size(); ++i)
    if (clips[i].get() == clip) return int(i);
  return -1;
}

}  // namespace

int ComputeItemLayout(const WallItem* from, const WallItem* c, int dx, int dy, int best) {
  if (!from || !c || c == from || !c->quad) return -1;
  long d = -1;
  if (dy == 0) {
    if (dx == 0 || c->targetRow != from->targetRow) return -1;
    d = dx > 0 ? Nearest(c->targetColumn - from->targetColumn) : Nearest(from->targetColumn - c->targetColumn);
  } else {
    if (dx != 0 || c->targetColumn != from->targetColumn) return -1;
    d = dy > 0 ? Nearest(c->targetRow - from->targetRow) : Nearest(from->targetRow - c->targetRow);
  }
  if (d < 0) return -1;
  if (best != -1 && d >= best) return -1;
  return int(d);
}

bool HandleArrowKeys(ArrowKeys& keys, const bool down[4], bool inputFocus, bool programInFront) {
  bool pressed[4];
  for (int k = 0; k < 4; ++k) {
    pressed[k] = down[k] && !keys.held[k];
    keys.held[k] = down[k];
  }
  WallState& w = Wall();
  if (!w.focused || inputFocus || !programInFront) return false;
  static const int dir[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  WallItem* found = nullptr;
  int distance = -1;
  for (int k = 0; k < 4; ++k) {
    if (!pressed[k]) continue;
    int d = -1;
    if (WallItem* t = Nearest(w.focused, dir[k][0], dir[k][1], d)) {
      found = t;
      distance = d;
    }
  }
  if (!found || !found->quad) return false;
  if (distance >= 4) w.zoomTarget += float(distance) * 100;
  FocusTile(found, true);
  return true;
}

float ClampZoomValue(float zoom, float minimum) { return std::clamp(zoom, minimum, std::max(minimum, kMaxZoom)); }

float ClampScrollOffset(float offset, int viewHeight, int contentHeight) {
  return std::clamp(offset, float(std::min(0, viewHeight - contentHeight)), 0.0f);
}

float ScrollStep(float cam, int wallWidth, float depth, int cx, float largestColumn, float centring) {
  if (depth == 0) return cam;
  const long a = Nearest(wallWidth * 0.7), b = Nearest(wallWidth * 0.3);
  const double first = double(long((cam - a + 150) * kProjection)) / depth + cx;
  const double last = double(long((cam - b + largestColumn * 150) * kProjection)) / depth + cx;
  if (a < first) cam = float((a - cx) * depth / kProjection - 150 + a);
  else if (b > last) cam = float((b - cx) * depth / kProjection - largestColumn * 150 + b);
  // The rule above measures the columns by offsets that match the tiles' own places only near
  // the usual zoom; close in it lets the wall slip out of the view. Measured where the tiles
  // stand, the first column stays left of the right edge and the last right of the left edge.
  const double realFirst = (cam + 50 - centring) * kProjection / depth + cx;
  const double realLast = (cam + largestColumn * 150 + 50 - centring) * kProjection / depth + cx;
  if (realFirst > wallWidth) cam = float((wallWidth - cx) * depth / kProjection - 50 + centring);
  else if (realLast < 0) cam = float(-cx * depth / kProjection - largestColumn * 150 - 50 + centring);
  return cam;
}

double UpdateScrollPositions(const v2::ScrollGeometry& g, double value, bool tileFocused) {
  const double h = double(Nearest(g.windowHeight * 0.5));
  const double t = tileFocused ? h : 100;
  const double top = v2::ScrollCurrentValue(g, value);
  if (top > t) return v2::ScrollEaseIn(g, tileFocused);
  if (v2::ScrollTargetValue(g, value, 0) >= h) return value;
  const double out = v2::ScrollEaseOut(g), in = v2::ScrollEaseIn(g, tileFocused);
  // Rows shorter than the space from t to the middle cannot reach both: they keep their place
  // while it shows them, so a short wall at rest stays where it was laid out.
  if (out <= in) return out;
  return top < 0 ? in : value;
}

void ShowRowsFromTop() {
  WallCamera& cam = Camera();
  // A search can come before the wall's first frame, where the camera takes the wall's place:
  // it takes it now, so that the first frame keeps the rows' top.
  if (!cam.placed) {
    cam.placed = true;
    cam.targetX = Wall().scrollX;
  }
  // The last row does not count for the top's place.
  cam.targetY = float(v2::ScrollEaseIn(WallScrollGeometry(Wall().zoomTarget, 0), false));
}

v2::ScrollGeometry WallScrollGeometry(float zoom, float lastRow) {
  const WallState& w = Wall();
  v2::ScrollGeometry g;
  g.windowHeight = w.wallHeight;
  g.rowPitch = double(zoom) + w.nearDepth;
  g.firstRow = w.centreY;
  // A row's tiles stand 150 below its line and reach 37.5 below their centre: the target row
  // ((index - 0.3) x factor + 1) lies on that edge with a factor of 1.
  g.zoomFactor = 1;
  g.scrollIndex = double(lastRow) + 0.3 - 1 + (150 + 37.5) / 90;
  return g;
}

DropPlace DragAndHoverTracking(WallItem* item, const DropContext& at) {
  if (!item) return kDropNowhere;
  WallState& w = Wall();
  // 1. On the main window: the main process offers the clip to the download manager.
  if (at.overMainWindow) {
    const Text sep(1, v2::kFieldSeparator);
    if (at.sendMain) {
      at.sendMain(u"manageclip" + Text(1, v2::kWordSeparator) + item->pageUrl + sep + item->Title() + sep +
                  item->preview.url);
    }
    return kDropMainWindow;
  }
  // 2. On the playlist panel: before the entry under the mouse, else after the last one.
  if (at.playlistOpen && at.mouseInPlaylist) {
    auto& entries = tabs::PlaylistEntries();
    size_t place = entries.size();
    for (size_t i = 0; i < entries.size(); ++i) {
      int y = int(i) * 105 + at.panelScroll + 40;
      if (at.playlistX >= 11 && at.playlistX < 111 && at.playlistY >= y && at.playlistY < y + 105) {
        place = i;
        break;
      }
    }
    tabs::OpenTabView(item, -1);
    if (place < entries.size() - 1) {
      tabs::PlaylistEntry e = std::move(entries.back());
      entries.pop_back();
      entries.insert(entries.begin() + long(place), std::move(e));
    }
    tabs::PlaylistRedraw() = true;
    return kDropPlaylist;
  }
  // 3. On a category row of the category view.
  if (w.view != 1) return kDropNowhere;
  int c = -1;
  for (size_t i = 0; i < w.categoryLabels.size(); ++i) {
    const RowLabel& l = w.categoryLabels[i];
    if (at.wallY >= l.labelY && at.wallY < l.labelY + float(l.height) && at.wallX >= 0 && at.wallX < w.wallWidth) {
      c = int(i);
      break;
    }
  }
  if (c < 0 || item->kind != kClipItem) return kDropNowhere;
  const bool moved = item->category != c;
  WallItem* target = DropTarget(c, at.wallX, at.wallY);
  if (target == item) target = nullptr;
  bool before = true;
  if (target) before = moved || ClipIndex(item) > ClipIndex(target);
  MoveClip(item, c, target, before);
  return kDropCategory;
}

void MoveClip(WallItem* clip, int c, WallItem* target, bool before) {
  auto& clips = Clips();
  const int from = ClipIndex(clip);
  if (from < 0) return;
  std::unique_ptr<WallItem> owned = std::move(clips[size_t(from)]);
  clips.erase(clips.begin() + from);
  owned->category = c;
  owned->stored.category = c;
  int at = target ? ClipIndex(target) : -1;
  if (at < 0) clips.push_back(std::move(owned));
  else clips.insert(clips.begin() + at + (before ? 0 : 1), std::move(owned));
  for (size_t i = 0; i < tabs::Categories().size(); ++i) tabs::CountClipsInCategory(int(i));
  RebuildWallList();
}

FocusState& MainFocusState() {
  static FocusState s;
  return s;
}

Text SendFocusState(FocusState& s, int mouseX, int mouseY, bool searchFocused, bool connected,
                    const std::function<void(txt::View)>& send) {
  s.lastX = s.desktopX;
  s.lastY = s.desktopY;
  s.desktopX = mouseX;
  s.desktopY = mouseY;
  s.dx = s.desktopX - s.lastX;
  s.dy = s.desktopY - s.lastY;
  if (std::abs(s.dx) > 1 || std::abs(s.dy) > 1) s.idle = 0;
  else ++s.idle;
  if (!connected) return Text();
  Text word;
  if (searchFocused && s.sent != 1) {
    s.sent = 1;
    word = u"focus";
  } else if (!searchFocused && s.sent != 0) {
    s.sent = 0;
    word = u"nofocus";
  }
  if (!word.empty() && send) send(word + Text(1, v2::kWordSeparator));
  return word;
}

bool DrawCellFrame(DeviceCheck& c, uint64_t foregroundRoot, int64_t now) {
  if (!c.ok) return false;
  if (foregroundRoot != c.lastRoot) {
    c.lastRoot = foregroundRoot;
    if (c.timerStart == 0) c.timerStart = now;
  }
  if (c.timerStart != 0 && now - c.timerStart > 2000) {
    c.timerStart = 0;
    if (c.probe && !c.probe()) c.ok = false;
  }
  return c.ok;
}

}  // namespace wall
