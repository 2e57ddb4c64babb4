#include "vidrella2/ui/wall/wall_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "platform/screen/sprite.h"
#include "platform/screen/sprite3d.h"
#include "vidrella2/ui/wall/preview_images.h"
#include "vidrella2/ui/wall/tabs_categories.h"
#include "vidrella2/ui/wall/wall_draw.h"

namespace wall {

namespace {

constexpr double kPi = 3.14159265358979323846;

long Round(double v) { return std::lround(v); }

// Caption of the hover tile: the sprite's pixel size and its quad in wall units (under the tile).
constexpr int kCaptionW = 2048, kCaptionH = 64;
constexpr int kCaptionQuadW = 896, kCaptionQuadH = 28;

// The hover caption keeps this far from the wall's edges, in screen pixels.
constexpr int kCaptionEdge = 4;

// `room`: the widest the title may be drawn, in sprite pixels; a longer one is cut with an
// ellipsis at its end (at its start when it reads from right to left).
void RenderHoverCaption(WallState& w, const WallItem* item, int room = kCaptionW - 2 * kCaptionEdge) {
  if (!w.captionSprite || !screen::IsSprite(w.captionSprite)) {
    w.captionSprite = screen::CreateSprite(gfx::kAny, kCaptionW, kCaptionH, screen::kSpriteTexture);
    if (!w.captionSprite) return;
    w.caption3d = screen::CreateSprite3D(gfx::kAny, w.captionSprite);
  }
  if (!w.captionQuad) w.captionQuad = NewQuad3D(w.caption3d, kCaptionQuadW / 2, kCaptionQuadH / 2);
  SetItemPosition(w.captionQuad, w.caption3d, kCaptionQuadW, kCaptionQuadH);
  if (!gfx::StartDrawing(screen::SpriteOutput(w.captionSprite))) return;
  gfx::Box(0, 0, kCaptionW, kCaptionH, w.skin.captionBackground);
  gfx::DrawingMode(gfx::kModeTransparent);
  if (w.skin.wallFont) gfx::DrawingFont(w.skin.wallFont);
  const Text& title = item->Title();
  const Text shown = txt::FitWithEllipsis(title, room, [](txt::View t) { return gfx::TextWidth(t); },
                                          txt::ReadsRightToLeft(title));
  const int width = gfx::TextWidth(shown);
  const int x = std::max(0, int(Round(kCaptionW / 2 - width * 0.5)));
  gfx::DrawText(x, 0, shown, item->advert ? gfx::Rgb(255, 255, 100) : w.skin.captionColour);
  gfx::StopDrawing();
  screen::TransparentSpriteColour(w.captionSprite, w.skin.captionBackground);
  w.captionText = title;
  w.captionLeft = x;
  w.captionRight = x + width;
  w.captionRoom = room;
  w.captionCut = shown != title;
}

// The quad's left and right on the screen.
std::pair<double, double> ScreenSpan(const QuadRecord& q) {
  const auto& s = q.screen;
  return {std::min({s[0][0], s[1][0], s[2][0], s[3][0]}), std::max({s[0][0], s[1][0], s[2][0], s[3][0]})};
}

// Places the hover caption under its tile, then keeps its text on the wall: a title longer
// than the wall is wide at this zoom is cut to that width, and one that would reach past an
// edge of the wall is moved in.
void PlaceHoverCaption(WallState& w, const WallItem* it, float turn) {
  auto place = [&](float dx) {
    SetTilePosition(w.captionQuad, it->finalX + dx, it->finalY + 51, it->finalZ);
    SetTileRotation(w.captionQuad, 0, turn, 0);
    TransformTile(w.captionQuad);
  };
  place(0);
  const auto [left, right] = ScreenSpan(*w.captionQuad);
  if (right - left < 1) return;
  const double scale = (right - left) / kCaptionW;  // screen pixels per sprite pixel
  const int room = int(std::min<double>(kCaptionW - 2 * kCaptionEdge, (w.wallWidth - 2 * kCaptionEdge) / scale));
  // Drawn again only when the room changed noticeably and the title is, or was, cut.
  const bool tooWide = w.captionRight - w.captionLeft > room;
  if ((tooWide || w.captionCut) && std::abs(room - w.captionRoom) > 8) RenderHoverCaption(w, it, room);
  const double textLeft = left + w.captionLeft * scale, textRight = left + w.captionRight * scale;
  double shift = 0;
  if (textLeft < kCaptionEdge) shift = kCaptionEdge - textLeft;
  else if (textRight > w.wallWidth - kCaptionEdge) shift = w.wallWidth - kCaptionEdge - textRight;
  if (shift != 0) place(float(shift * kCaptionQuadW / (right - left)));
}

bool Same(const WallItem* a, const WallItem* b) { return a == b; }

// Everything of the wall that places a tile on the screen and fades it.
struct Placement {
  float scrollX = 0, scrollY = 0, centringFactor = 0, zoomDepth = 0, farDepth = 0;
  int centringTerm = 0, wallWidth = 0, wallHeight = 0, centreX = 0, centreY = 0, nearDepth = 0, fadeDistance = 0;
  double swingAngle = 0;
  bool operator==(const Placement&) const = default;
};

// Raised whenever the placement differs from the last frame's: a resting tile's quad is current
// while it was placed in this placement.
unsigned CurrentPlacement(const WallState& w) {
  static Placement last;
  static unsigned epoch = 1;
  const Placement now{w.scrollX,      w.scrollY,    w.centringFactor, w.zoomDepth, w.farDepth,
                      w.centringTerm, w.wallWidth,  w.wallHeight,     w.centreX,   w.centreY,
                      w.nearDepth,    w.fadeDistance, w.swingAngle};
  if (!(now == last)) {
    last = now;
    ++epoch;
  }
  return epoch;
}

TileRest RestOf(const WallItem& it) {
  TileRest r;
  r.column = it.column;
  r.row = it.row;
  r.targetColumn = it.targetColumn;
  r.targetRow = it.targetRow;
  r.mirrorRow = it.mirrorRow;
  r.depth = it.depth;
  r.swing = it.swing;
  r.swingTarget = it.swingTarget;
  r.lift = it.lift;
  r.liftTarget = it.liftTarget;
  r.mirrorAlpha = it.mirrorAlpha;
  r.startDepth = it.startDepth;
  r.swingActive = it.swingActive;
  r.sprite = it.sprite;
  r.hasTexture = it.hasTexture;
  r.mirrorWanted = it.mirrorWanted;
  r.mirrorSprite = it.mirrorSprite;
  r.mirrorSprite3d = it.mirrorSprite3d;
  r.mirrorReady = it.mirrorReady;
  r.quad = it.quad;
  r.mirrorQuad = it.mirrorQuad;
  return r;
}

// Whether a resting tile stays off the wall in this frame's placement, told from its grid place
// and depth offset alone, without transforming its quad. The bounds are loose on purpose (the
// bend of the wall, the rounding of the tile's float fields, a few pixels of margin): a tile
// that may touch the screen goes through the whole step and is placed exactly.
class OffWallTest {
 public:
  explicit OffWallTest(const WallState& w)
      : cos_(std::cos(w.swingAngle)),
        sin_(std::sin(w.swingAngle)),
        baseX_(w.scrollX + 50 - double(w.centringTerm) * w.centringFactor),
        baseY_(w.scrollY + 150 - w.wallHeight * 0.81),
        zoom_(w.zoomDepth),
        left_((-w.centreX - kMargin) / kProjection),
        right_((w.wallWidth - w.centreX + kMargin) / kProjection),
        top_((-w.centreY - kMargin) / kProjection),
        bottom_((w.wallHeight - w.centreY + kMargin) / kProjection) {}

  bool StaysOff(const WallElement& e) const {
    const double x0 = baseX_ + double(e.restColumn) * 150;
    const double y = baseY_ + double(e.restRow) * 90;
    const double ax = std::fabs(x0);
    if (!(ax < 1e8)) return false;
    // The bend |x0|^1.0001 lies in [|x0| - 1e-4, 1.002 |x0|] below 1e8.
    const double k = sin_ * SignOf(x0), b1 = k * (ax - 1e-4), b2 = k * ax * 1.002;
    const double z = double(e.restDepth) + zoom_;
    const double slackZ = 1 + 1e-5 * (ax + std::fabs(z)), slackX = 1 + 1e-5 * ax, slackY = 1 + 1e-5 * std::fabs(y);
    const double zLo = z + std::min(b1, b2) - e.restReachX - slackZ;
    const double zHi = z + std::max(b1, b2) + e.restReachX + slackZ;
    if (!(zLo >= 1)) return false;  // a corner may lie near or behind the camera
    const double xc = x0 * cos_;
    const double xLo = xc - e.restReachX - slackX, xHi = xc + e.restReachX + slackX;
    const double yLo = y - e.restReachY - slackY, yHi = y + e.restReachY + slackY;
    // The largest and smallest value over / z that a corner can project to.
    auto most = [&](double v) { return v >= 0 ? v / zLo : v / zHi; };
    auto least = [&](double v) { return v <= 0 ? v / zLo : v / zHi; };
    return most(xHi) < left_ || least(xLo) > right_ || most(yHi) < top_ || least(yLo) > bottom_;
  }

 private:
  static constexpr double kMargin = 4;  // pixels
  double cos_, sin_, baseX_, baseY_, zoom_, left_, right_, top_, bottom_;
};

// What the test above needs of a tile that has come to rest.
void NoteRest(WallElement& e, const WallItem& it, unsigned placement) {
  e.restEpoch = placement;
  e.restColumn = it.column;
  e.restRow = it.row;
  e.restDepth = it.depth + (it.swing * 2 + it.lift);
  double reachX = 0, reachY = 0;
  for (const auto& c : it.quad->corner) {
    reachX = std::max(reachX, std::fabs(c[0]) + std::fabs(c[2]));
    reachY = std::max(reachY, std::fabs(c[1]));
  }
  e.restReachX = float(reachX + 1);
  e.restReachY = float(reachY + 1);
}

#ifndef NDEBUG
// A tile the frame passes by must still be as its step left it: a change that did not wake it
// would never reach the screen.
void CheckPassedBy(const WallItem& it) {
  if (RestOf(it) == it.rest && TileImagesSettled(it)) return;
  std::fprintf(stderr, "wall: a resting tile \"%s\" changed without waking\n", txt::ToUtf8(it.Title()).c_str());
  std::abort();
}
#endif

void PlaceMirror(WallItem* it, float r) {
  const WallState& w = Wall();
  QuadRecord* mq = it->mirrorQuad;
  float my = float(w.scrollY + ((it->mirrorRow * 2 - it->row) * 90 + 150) - w.wallHeight * 0.81 + 90);
  SetTilePosition(mq, it->finalX, my, it->finalZ);
  SetTileRotation(mq, 0, r, 0);
  TransformTile(mq);
}

bool MirrorShown(const WallItem* it) {
  return (it->mirrorWanted || it->mirrorAlpha > 0) && it->mirrorSprite && it->mirrorSprite3d && it->mirrorQuad;
}

}  // namespace

void SetTilePosition(QuadRecord* q, float x, float y, float z) {
  if (!q) return;
  q->tx = x;
  q->ty = y;
  q->tz = z;
}

void SetTileRotation(QuadRecord* q, float ax, float ay, float az) {
  if (!q) return;
  q->ax = ax * kPi / 180.0;
  q->ay = ay * kPi / 180.0;
  q->az = az * kPi / 180.0;
}

void SetTileCornerColours(int id, gfx::Colour c1, gfx::Colour c2, gfx::Colour c3, gfx::Colour c4) {
  screen::SetSprite3DVertexColour(id, screen::kTopLeft, c1);
  screen::SetSprite3DVertexColour(id, screen::kTopRight, c2);
  screen::SetSprite3DVertexColour(id, screen::kBottomLeft, c4);
  screen::SetSprite3DVertexColour(id, screen::kBottomRight, c3);
}

gfx::Colour MakeRGBA(int r, int g, int b, int alpha) { return gfx::Rgba(r, g, b, alpha); }

int SignOf(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

void TransformTile(QuadRecord* q) {
  if (!q) return;
  const double sx = std::sin(q->ax), cx = std::cos(q->ax);
  const double sy = std::sin(q->ay), cy = std::cos(q->ay);
  const double sz = std::sin(q->az), cz = std::cos(q->az);
  // Rotation rows (x about x, y about y, z about z, composed so that row 0 is
  // (cz cy, cy sz, -sy)); the translation sits in the fourth column.
  const double r[3][3] = {
      {cz * cy, cy * sz, -sy},
      {sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy},
      {cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy},
  };
  const double t[3] = {q->tx, q->ty, q->tz};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) q->matrix[i][j] = float(r[i][j]);
    q->matrix[i][3] = float(t[i]);
  }
  q->matrix[3][0] = q->matrix[3][1] = q->matrix[3][2] = 0;
  q->matrix[3][3] = 1;
  WallState& w = Wall();
  for (int c = 0; c < 4; ++c) {
    const double* p = q->corner[c];
    for (int i = 0; i < 3; ++i) q->camera[c][i] = r[i][0] * p[0] + r[i][1] * p[1] + r[i][2] * p[2] + t[i];
    double z = q->camera[c][2];
    if (z != 0) {
      q->screen[c][0] = q->camera[c][0] * kProjection / z + w.centreX;
      q->screen[c][1] = q->camera[c][1] * kProjection / z + w.centreY;
    }
  }
}

void StepSwingAngle() {
  WallState& w = Wall();
  double s = w.swingAngle;
  if (w.zoomDepth > -500) {
    if (std::fabs(s) > 1.4) s = 1.4 * SignOf(s);
  } else {
    s *= 0.8;
    if (std::fabs(s) > 1.0) s = SignOf(s);
  }
  w.swingAngle = s;
  w.rotationDegrees = float(s / kPi * 180.0);
}

void PositionTile(WallItem* item) {
  if (!item || !item->quad) return;
  WallState& w = Wall();
  const double s = w.swingAngle;
  double x0 = w.scrollX + (item->column * 150 + 50) - double(w.centringTerm) * w.centringFactor;
  double y = w.scrollY + (item->row * 90 + 150) - w.wallHeight * 0.81;
  item->wallX = float(x0);
  item->wallY = float(y);
  item->finalX = float(x0 * std::cos(s));
  item->finalY = float(y);
  item->finalZ = float(item->depth + (item->swing * 2 + item->lift + w.zoomDepth) +
                       std::pow(std::fabs(x0), 1.0001) * std::sin(s) * SignOf(x0));
  SetTilePosition(item->quad, item->finalX, item->finalY, item->finalZ);
  SetTileRotation(item->quad, 0, w.rotationDegrees, 0);
  TransformTile(item->quad);
  const auto& sc = item->quad->screen;
  item->screenX = int(Round((sc[0][0] + sc[1][0]) * 0.5));
  item->screenTop = int(Round((sc[0][1] + sc[3][1]) * 0.5));
  item->screenBottom = int(Round((sc[2][1] + sc[3][1]) * 0.5));
}

int PointInTriangle(double px, double py, double x1, double y1, double x2, double y2, double x3, double y3) {
  double d = (y1 - y3) * (x1 - x2) - (y1 - y2) * (x1 - x3);
  if (d == 0) {
    double xs[3] = {double(Round(x1)), double(Round(x2)), double(Round(x3))};
    double ys[3] = {double(Round(y1)), double(Round(y2)), double(Round(y3))};
    int lo = 0, hi = 0;
    for (int i = 1; i < 3; ++i) {
      if (xs[i] < xs[lo]) lo = i;
      if (xs[i] > xs[hi]) hi = i;
    }
    if (lo == hi) {
      // All three share one x: a vertical segment (a tile seen exactly edge-on) answers along
      // its length, a single point only at itself.
      double ylo = std::min({ys[0], ys[1], ys[2]}), yhi = std::max({ys[0], ys[1], ys[2]});
      return (px == xs[lo] && py >= ylo && py <= yhi) ? 1 : 0;
    }
    if (px < xs[lo] || px > xs[hi]) return 0;
    return (xs[hi] - xs[lo]) * (py - ys[lo]) == (ys[hi] - ys[lo]) * (px - xs[lo]) ? 1 : 0;
  }
  double u = -((y1 - py) * (x1 - x3) - (y1 - y3) * (x1 - px)) / d;
  double v = ((y1 - py) * (x1 - x2) - (y1 - y2) * (x1 - px)) / d;
  return (u >= 0 && u <= 1 && v >= 0 && v <= 1 && std::fabs(u) + std::fabs(v) <= 1) ? 1 : 0;
}

int PointInQuad(double x, double y, const WallItem* item) {
  if (!item || !item->quad) return 0;
  const auto& s = item->quad->screen;
  if (x < s[0][0] || x > s[1][0]) return 0;
  if (PointInTriangle(x, y, s[0][0], s[0][1], s[1][0], s[1][1], s[2][0], s[2][1])) return 1;
  return PointInTriangle(x, y, s[0][0], s[0][1], s[2][0], s[2][1], s[3][0], s[3][1]);
}

int ItemNeedsRedraw(const WallItem* item) {
  if (!item || !item->quad) return 0;
  const auto& s = item->quad->screen;
  const WallState& w = Wall();
  return s[1][0] > 0 && s[0][0] < w.wallWidth && (s[2][1] > 0 || s[3][1] > 0) &&
                 (s[0][1] < w.wallHeight || s[1][1] < w.wallHeight) && item->finalZ > 0
             ? 1
             : 0;
}

float ClampSpeedFactor(float measured) { return std::clamp(measured, 0.1f, 10.0f); }

void SetWallSize(int width, int height) {
  WallState& w = Wall();
  w.wallWidth = std::max(1, width);
  w.wallHeight = std::max(1, height);
  w.centreX = w.wallWidth / 2;
  w.centreY = w.wallHeight / 2;
  w.centringTerm = w.wallWidth;
  w.redraw = 1;
}

void PlaceTile() {
  WallState& w = Wall();
  WallItem* f = w.focused;
  if (!f || !f->quad) return;
  const QuadRecord* q = f->quad;
  for (QuadRecord* frame : {w.skin.selectedQuad, w.skin.selectedAdQuad}) {
    if (!frame) continue;
    frame->tx = q->tx;
    frame->ty = q->ty;
    frame->tz = q->tz;
    frame->ax = q->ax;
    frame->ay = q->ay;
    frame->az = q->az;
    TransformTile(frame);
  }
  if (w.glowOption) ShowInformationPicture(false);
  if (w.glowOption && w.glowQuad) {
    if (w.glowAlpha < 255) {
      w.glowAlpha = std::min(255, (w.glowAlpha * 10 + 255) / 11 + 3);
      w.redraw = 1;
    }
    double lift = std::pow((255 - w.glowAlpha) * 0.03, 3) * 0.1;
    SetTilePosition(w.glowQuad, float(q->tx), float(q->ty), float(q->tz + lift));
    w.glowQuad->ax = q->ax;
    w.glowQuad->ay = q->ay;
    w.glowQuad->az = q->az;
    TransformTile(w.glowQuad);
  }
  if (!w.playerPlaced && w.loadingQuad && !w.skin.loadingSprites3d.empty()) {
    int n = int(w.skin.loadingSprites3d.size());
    int frame = f->loadingFrame < 0 ? 0 : f->loadingFrame % n;
    w.loadingQuad->sprite3d = w.skin.loadingSprites3d[size_t(frame)];
    w.loadingQuad->tx = q->tx;
    w.loadingQuad->ty = q->ty;
    w.loadingQuad->tz = q->tz;
    w.loadingQuad->ax = q->ax;
    w.loadingQuad->ay = q->ay;
    w.loadingQuad->az = q->az;
    TransformTile(w.loadingQuad);
  }
  const auto& s = q->screen;
  int rect[4] = {int(Round(s[0][0])), int(Round(s[0][1])), int(Round(s[1][0] - s[0][0])),
                 int(Round(((s[2][1] - s[0][1]) + (s[3][1] - s[1][1])) * 0.5))};
  if (!std::equal(rect, rect + 4, w.focusRect)) {
    w.focusDirection = rect[2] < w.focusRect[2] ? 2 : (rect[2] > w.focusRect[2] ? 3 : 1);
    std::copy(rect, rect + 4, w.focusRect);
    w.overlayRedraw = true;
  }
}

void PlacePassedTile(WallElement& e) {
  WallItem* it = e.item;
  const unsigned placement = CurrentPlacement(Wall());
  if (!it || !e.restEpoch || e.restEpoch == placement || !it->quad) return;
  const float r = Wall().rotationDegrees;
  it->rotation = r;
  PositionTile(it);
  if (MirrorShown(it)) PlaceMirror(it, r);
  e.restEpoch = placement;
}

void UpdateVideoWall(const WallInput& in) {
  WallState& w = Wall();
  const int64_t now = WallClock();
  // 1.
  w.texturesThisFrame = 0;
  WallItem* oldHover = w.hover;
  WallItem* oldFocus = w.focused;
  w.hover = nullptr;
  w.hoverGlowTarget = 0;
  w.animatingTiles = 0;
  w.focusDropped = false;
  StepSwingAngle();
  const float r = w.rotationDegrees;
  const bool mouseInWall = in.inside && in.mouseX >= 0;
  const unsigned placement = CurrentPlacement(w);
  // 2.
  if (WallItem* f = w.focused) {
    if (mouseInWall && PointInQuad(in.mouseX, in.mouseY, f)) {
      w.hover = f;
      w.hoverGlowTarget = 0;
    }
    if (f->info.infoState == 2 || (f->info.infoState == 1 && !w.pendingClick)) {
      // The facts of the focused tile, on their first arrival, make its information picture.
      if (v2::ParseSearchResultRecord(f->info, w.announcement, [] { ShowInformationPicture(true); }) &&
          w.onInfosAvailable)
        w.onInfosAvailable();
    }
  }
  // 3. The playlist's first entry: an entry of its own (an address typed in) has no tile on
  // the wall that would load its picture.
  if (!tabs::PlaylistEntries().empty()) {
    tabs::PlaylistEntry& first = tabs::PlaylistEntries().front();
    LoadTileImages(first.tile ? first.tile.get() : first.item, 0);
  }
  // 4. A tile at rest off the wall would come out of this step unchanged but for its place: in
  // an unchanged placement it is passed by, in a new one (a scroll) it is passed by while it
  // clearly stays off the wall. A large wall costs what its visible tiles cost. Whatever
  // changes a tile itself wakes it (see WallItem::Wake).
  WakeDueRetries(now);
  const OffWallTest offWall(w);
  // The workers the tiles ask for start after the loop, in the order the user sees the tiles.
  w.picturesWanted.clear();
  w.collectPictureStarts = true;
  for (size_t i = w.list.size(); i-- > 0;) {
    WallElement& e = w.list[i];
    WallItem* it = e.item;
    if (!it) continue;
    if (e.restEpoch && it != w.focused && (e.restEpoch == placement || offWall.StaysOff(e))) {
#ifndef NDEBUG
      CheckPassedBy(*it);
#endif
      continue;
    }
    e.restEpoch = 0;
    const TileRest before = RestOf(*it);
    it->rotation = r;
    LoadTileImagesVisible(it, 1, e.visible != 0);
    // 4.2 rows.
    float k = it->row - it->targetRow;
    if (std::fabs(k) > 0.01f) {
      it->row -= k / 5;
      if (it->swingActive) it->swingTarget = -std::fabs(k) * 50;
      w.redraw = 1;
    } else {
      it->row = it->targetRow;
      if (it->swingActive) {
        it->swingActive = 0;
        it->swingTarget = 0;
      }
    }
    // 4.3
    it->swing = (it->swing * 5 + it->swingTarget) / 6;
    float oldColumn = it->column;
    it->column = (it->targetColumn + it->column * 5) / 6;
    if (std::fabs(it->column - oldColumn) > 0.001f) w.redraw = 1;
    // 4.4
    if (it->quad) {
      if (e.visible) {
        if (it->sprite) {
          if (it->depth > w.nearDepth) {
            float before = it->depth;
            it->depth = (it->depth * 10 + float(w.nearDepth - 60)) / 11;
            if (int(before) != int(it->depth)) w.redraw = 1;
            if (it->depth == float(w.nearDepth)) it->depth = float(w.nearDepth - 1);
          }
          if (it->depth < w.nearDepth) {
            it->depth = float(w.nearDepth);
            it->arrived = 1;
          }
        }
        if (it->lift != it->liftTarget) {
          it->lift = (it->lift * 4 + it->liftTarget) / 5;
          if (std::fabs(it->lift - it->liftTarget) < 0.5f) it->lift = it->liftTarget;
          w.redraw = 1;
        }
      }
      it->brightness = 0;
      PositionTile(it);
    }
    // 4.5 mirror.
    if (MirrorShown(it)) {
      PlaceMirror(it, r);
      if (it->mirrorWanted) {
        float a = std::clamp(150 - (it->targetRow - it->row) * 150, 0.0f, 150.0f);
        if (int(a) != int(it->mirrorAlpha)) {
          it->mirrorAlpha = a;
          w.redraw = 1;
        }
      } else {
        it->mirrorAlpha = std::max(0.0f, it->mirrorAlpha * 0.6f - 30);
        w.redraw = 1;
      }
      gfx::Colour top = MakeRGBA(255, 255, 255, int(it->mirrorAlpha));
      SetTileCornerColours(it->mirrorSprite3d, top, top, w.skin.mirrorBase, w.skin.mirrorBase);
    }
    // 4.6
    if (it == w.focused) PlaceTile();
    // 4.7 visibility.
    const bool wasVisible = e.visible != 0;
    e.visible = 0;
    if (it->quad && ItemNeedsRedraw(it)) {
      it->brightness = v2::ItemFadeAlpha(it->finalZ, it->startDepth, w.farDepth, w.zoomDepth, w.fadeDistance);
      e.visible = (it->brightness > 0 || it->depth > w.nearDepth) ? 1 : 0;
    }
    if (e.visible && !wasVisible) RetryPictureNow(it);
    // 4.8 loading animation: one frame at most per update, every 30 ms.
    if (e.visible && w.overlayAlpha == 0 && w.loadingFrameCount > 0) {
      int64_t byTime = (now - it->startTick) / 30;
      int64_t next = std::min<int64_t>(byTime, int64_t(it->loadingFrame) + 1);
      it->loadingFrame = int(next % w.loadingFrameCount);
      if (it->loadingFrame < 0) it->loadingFrame = 0;
      ++w.animatingTiles;
    }
    // 4.9 hover.
    if (!in.menuOpen && !in.dragRan && mouseInWall && it->quad && !w.hover && PointInQuad(in.mouseX, in.mouseY, it)) {
      w.hover = it;
      w.hoverGlowTarget = 255;
      if (it != w.lastHover && it->Title() != w.captionText) RenderHoverCaption(w, it);
      w.lastHover = it;
    }
    // 4.10
    if (it == w.hover && w.captionQuad) PlaceHoverCaption(w, it, r);
    it->resting = !e.visible && it != w.focused && it->quad && !ItemNeedsRedraw(it) && it->finalZ > 0 &&
                  RestOf(*it) == before && TileImagesSettled(*it);
    if (it->resting) {
      it->rest = before;
      NoteRest(e, *it, placement);
    }
  }
  w.collectPictureStarts = false;
  StartWantedPictures();
  // 5. Zoom modes.
  if (w.zoomMode == 1 && w.zoomQuad) {
    double x0 = w.scrollX + (w.zoomColumn * 150 + 50) - double(w.centringTerm) * w.centringFactor;
    double y = w.scrollY + (w.zoomRow * 90 + 150) - w.wallHeight * 0.81;
    SetTilePosition(w.zoomQuad, float(x0 * std::cos(w.swingAngle)), float(y), float(w.nearDepth + w.zoomDepth));
    SetTileRotation(w.zoomQuad, 0, r, 0);
    TransformTile(w.zoomQuad);
    PlaceTile();
  } else if (w.zoomMode == 2 && w.focused) {
    PositionTile(w.focused);
    if (w.loadingFrameCount > 0) w.focused->loadingFrame = int(((now - w.focused->startTick) / 30) % w.loadingFrameCount);
    PlaceTile();
    w.focused->brightness = std::min(255.0f, (w.focused->brightness * 10 + 255) / 11);
  }
  // 6. A left press.
  if (in.leftPressed) {
    if (!w.hover || in.mouseX > w.wallWidth - 15) {
      if (!w.showPlaylistPanel && w.focused) DropFocus();
    } else if (w.hover != w.focused) {
      if (w.focused) {
        w.focused->SetLiftTarget(0);
      } else {
        w.savedScrollX = w.scrollX;
        w.savedScrollY = w.scrollY;
      }
      w.pendingClick = w.hover;
      w.clickX = in.mouseX;
      w.clickY = in.mouseY;
    }
  }
  // 7. Release: the pending click becomes the focus.
  if (!in.leftDown) {
    if (!in.dragRan && w.pendingClick && w.pendingClick == w.hover) {
      WallItem* it = w.pendingClick;
      if (!it->advert && w.adverts && w.random100) {
        int ad = v2::PickPreviewAd(*w.adverts, it->portalKey, w.random100);
        it->advertRecord = ad >= 0 ? &(*w.adverts)[size_t(ad)] : nullptr;
        // Counted as shown, so that a show-once advert is offered once.
        if (ad >= 0) ++(*w.adverts)[size_t(ad)].shown;
      }
      if (w.focused && w.focused != it) w.focused->SetLiftTarget(0);
      w.focused = it;
      it->SetLiftTarget(-w.zoomLift);
      it->SetDepth(float(w.nearDepth));
      w.zoomMode = 0;
      PlaceTile();
      if (w.onFocus) w.onFocus(it);
    }
    w.pendingClick = nullptr;
  }
  // 8.
  if ((in.rightPressed || in.middlePressed) && w.focused && !w.showPlaylistPanel) DropFocus();
  // 9.
  w.hoverGlow = (w.hoverGlow * 2 + w.hoverGlowTarget) / 3;
  if (std::fabs(w.hoverGlow - w.hoverGlowTarget) < 5) w.hoverGlow = w.hoverGlowTarget;
  else w.redraw = 1;
  // 10.
  if (!Same(oldHover, w.hover) || !Same(oldFocus, w.focused)) w.redraw = 1;
  if (w.focusDropped) {
    w.scrollX = w.savedScrollX;
    w.scrollY = w.savedScrollY;
  }
  // 11.
  if (w.focused && w.playState == 2 && w.focusAlpha < 255) {
    w.focusAlpha = std::min(255.0f, w.focusAlpha + 5);
    w.redraw = 1;
  }
  // 12.
  int n = int(Round(w.focusFade * 0.215686 + 200));
  if (w.brightnessRamp != n) {
    w.brightnessRamp += 20;
    if (w.brightnessRamp > n) w.brightnessRamp = n;
    w.redraw = 1;
  }
}

bool HoverCaptionOnScreen(int& left, int& right, bool& cut) {
  const WallState& w = Wall();
  if (!w.hover || !w.captionQuad) return false;
  const auto [l, r] = ScreenSpan(*w.captionQuad);
  const double scale = (r - l) / kCaptionW;
  left = int(Round(l + w.captionLeft * scale));
  right = int(Round(l + w.captionRight * scale));
  cut = w.captionCut;
  return true;
}

}  // namespace wall
