/*
 * Draws the wall from Wall()'s shared state, using flat 3D sprites for labels and notices and
 * quads with four transformed corners for tiles, frames and pictures. DrawWallFrame runs
 * EnsureWallSkin, then calls the other drawing functions between Start3D and Stop3D; as nothing
 * sorts by depth here, the call order decides what covers what. TakeDialogSkin borrows picture
 * handles from the loaded skin, while BuiltInSprite makes pictures the wall owns and lists them
 * for freeing. ReleaseWallSkinPictures drops both kinds and clears builtIn, so the next frame
 * fills the gaps again.
 */
#include "vidrella2/ui/wall/wall_draw.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "platform/screen/screen.h"
#include "platform/screen/sprite.h"
#include "platform/screen/sprite3d.h"
#include "vidrella2/ui/wall/info_text.h"
#include "vidrella2/ui/wall/preview_images.h"
#include "vidrella2/ui/skin/skin_file.h"
#include "vidrella2/ui/wall/wall_geometry.h"

namespace wall {

namespace {

// lround takes halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int Round(double v) { return int(std::lround(v)); }

// Handle 0 means no picture and draws nothing. Clamping here lets callers pass computed alphas
// without checking their range.
void Show(int sprite3d, int x, int y, int alpha) {
  if (sprite3d) screen::DisplaySprite3D(sprite3d, x, y, std::clamp(alpha, 0, 255));
}

// A sprite of w x h drawn by `paint`, its 3D sprite zoomed to the same size. Both belong to
// the wall, which frees them when it gives them up.
int BuiltInSprite(int w, int h, void (*paint)(int w, int h), int* sprite3d) {
  // On failure the result is 0 and *sprite3d is left untouched, so callers set it to 0 beforehand.
  int s = screen::CreateSprite(gfx::kAny, w, h, screen::kSpriteTexture);
  if (!s) return 0;
  if (gfx::StartDrawing(screen::SpriteOutput(s))) {
    paint(w, h);
    gfx::StopDrawing();
  }
  // Pixels painted in kTileKey turn transparent, so a paint function fills with that colour
  // wherever the wall should show through.
  screen::TransparentSpriteColour(s, kTileKey);
  *sprite3d = screen::CreateSprite3D(gfx::kAny, s);
  screen::ZoomSprite3D(*sprite3d, w, h);
  WallSkin& k = Wall().skin;
  // Both handles are listed here because ReleaseWallSkinPictures frees only what it finds in these
  // lists; skin handles must never be added to them.
  k.ownSprites.push_back(s);
  k.ownSprites3d.push_back(*sprite3d);
  return s;
}

// Three nested outlines make a border three pixels thick: for 110 x 85 they measure 110 x 85, 108
// x 83 and 106 x 81. The middle keeps the key colour and stays see-through.
void PaintFrame(int w, int h, gfx::Colour c) {
  gfx::Box(0, 0, w, h, kTileKey);
  for (int i = 0; i < 3; ++i) gfx::OutlineBox(i, i, w - 2 * i, h - 2 * i, c);
}

// A quad of w x h wall units around its centre showing `sprite3d`.
QuadRecord* QuadOf(int sprite3d, int w, int h) {
  // A missing sprite gives a null quad, which LayoutColumns accepts. NewQuad3D takes integer
  // halves, so 110 x 85 passes 55 and 42, while SetItemPosition gets the full size.
  if (!sprite3d) return nullptr;
  return SetItemPosition(NewQuad3D(sprite3d, w / 2, h / 2), sprite3d, w, h);
}

QuadRecord* BuiltInQuad(int w, int h, void (*paint)(int w, int h)) {
  int s3d = 0;
  if (!BuiltInSprite(w, h, paint, &s3d)) return nullptr;
  return QuadOf(s3d, w, h);
}

}  // namespace

// The old pictures go first, so loading a skin twice neither leaks quads nor keeps handles of the
// earlier skin. Handles copied below stay the skin's property.
void TakeDialogSkin() {
  WallState& w = Wall();
  WallSkin& k = w.skin;
  ReleaseWallSkinPictures();
  const v2::skin::DialogSkin& d = v2::skin::Dialog();
  if (d.name.empty()) return;  // not read: the built-in pictures stand in
  k.selectedQuad = QuadOf(d.selected3D, 110, 85);
  k.selectedAdQuad = QuadOf(d.selectedAd3D, 110, 85);
  k.aboutQuad = QuadOf(d.aboutSprite3D, d.aboutQuadW, d.aboutQuadH);
  k.horizontalLine3d = d.horizontalLine3D;
  k.labelBackground3d = d.portalBackground3D;
  // Frames without a sprite are skipped, so loadingFrameCount is the number of usable frames:
  // eight loaded with one missing gives 7.
  for (int i = 0; i < d.loadCount; ++i) {
    if (d.loadFrames3D[size_t(i)]) k.loadingSprites3d.push_back(d.loadFrames3D[size_t(i)]);
  }
  if (!k.loadingSprites3d.empty()) {
    // A size of 0 or less in the skin becomes 1, so the quad never gets an empty side.
    const int qw = std::max(1, d.loadQuadW), qh = std::max(1, d.loadQuadH);
    w.loadingQuad = QuadOf(k.loadingSprites3d[0], qw, qh);
    w.loadingFrameCount = int(k.loadingSprites3d.size());
  }
  k.captionColour = d.videoName;
  k.labelNameColour = d.categoryName;
  k.labelCountColour = d.clipNumbers;
  w.redraw = 1;
}

void ReleaseWallSkinPictures() {
  WallState& w = Wall();
  WallSkin& k = w.skin;
  // The loop walks addresses of the pointers, so each one is cleared as well as freed and no later
  // draw meets a freed quad.
  for (QuadRecord** q : {&k.selectedQuad, &k.selectedAdQuad, &k.aboutQuad, &w.loadingQuad, &w.glowQuad}) {
    FreeQuad(*q);
    *q = nullptr;
  }
  // The 3D sprites go before the 2D sprites they were made from.
  for (int s : k.ownSprites3d) {
    if (s) screen::FreeSprite3D(s);
  }
  for (int s : k.ownSprites) {
    if (s) screen::FreeSprite(s);
  }
  k.ownSprites.clear();
  k.ownSprites3d.clear();
  // These handles belong either to the skin or to the lists just freed, so they are only
  // forgotten; freeing them here would free them twice.
  k.horizontalLine3d = k.labelBackground3d = 0;
  w.infoSprite = 0;
  k.loadingSprites3d.clear();
  k.builtIn = false;
}

void EnsureWallSkin() {
  WallState& w = Wall();
  WallSkin& k = w.skin;
  // This check runs on each call, ahead of the builtIn test, so a backdrop sprite that is no
  // longer valid is replaced even when the rest of the skin is complete. Its 16 x 16 pixels
  // suffice because it holds one plain colour and is stretched.
  if (!w.backdropSprite || !screen::IsSprite(w.backdropSprite)) {
    w.backdropSprite = screen::CreateSprite(gfx::kAny, 16, 16, screen::kSpriteTexture);
    w.backdrop3d = screen::CreateSprite3D(gfx::kAny, w.backdropSprite);
  }
  if (k.builtIn) return;
  // The flag is set before the work, so a picture that cannot be created is not tried again every
  // frame, only after the next release.
  k.builtIn = true;
  // Stand-ins for what the skin did not give.
  if (!k.selectedQuad) k.selectedQuad = BuiltInQuad(110, 85, [](int w, int h) { PaintFrame(w, h, gfx::Rgb(235, 235, 235)); });
  if (!k.selectedAdQuad)
    k.selectedAdQuad = BuiltInQuad(110, 85, [](int w, int h) { PaintFrame(w, h, gfx::Rgb(255, 255, 100)); });
  // Line and label background need no quad: labels are drawn flat through Show, without
  // perspective.
  if (!k.horizontalLine3d)
    BuiltInSprite(500, 1, [](int w, int h) { gfx::Box(0, 0, w, h, gfx::Rgb(120, 120, 120)); }, &k.horizontalLine3d);
  if (!k.labelBackground3d)
    BuiltInSprite(500, 40, [](int w, int h) { gfx::Box(0, 0, w, h, gfx::Rgb(60, 60, 70)); }, &k.labelBackground3d);
  if (k.loadingSprites3d.empty()) {
    // BuiltInSprite takes a plain function pointer, so the lambda below cannot capture. A static
    // variable is visible to it without a capture.
    static int frame = 0;
    for (frame = 0; frame < 8; ++frame) {
      int s3d = 0;
      BuiltInSprite(32, 32, [](int w, int h) {
        gfx::Box(0, 0, w, h, kTileKey);
        // A dot going round: one position per frame.
        double a = frame * 3.14159265358979 / 4;
        // Eight steps of 45 degrees at radius 11 around (16, 16): frame 0 puts the dot at (27,
        // 16), frame 2 at (16, 27). The 6 x 6 box reaches at most 30, inside the 32 pixels.
        int x = int(std::lround(16 + 11 * std::cos(a))), y = int(std::lround(16 + 11 * std::sin(a)));
        gfx::Box(x - 3, y - 3, 6, 6, gfx::Rgb(255, 255, 255));
      }, &s3d);
      k.loadingSprites3d.push_back(s3d);
    }
    w.loadingFrameCount = int(k.loadingSprites3d.size());
    FreeQuad(w.loadingQuad);
    w.loadingQuad = nullptr;
  }
  // A quad made by TakeDialogSkin keeps the skin's size; only a missing one is made here, from the
  // first frame.
  if (!w.loadingQuad && !k.loadingSprites3d.empty()) w.loadingQuad = QuadOf(k.loadingSprites3d[0], 32, 32);
  if (!k.wallFont) k.wallFont = gfx::LoadFont(gfx::kAny, u"Arial", 28, gfx::kFontBold);
  if (!k.nameFont) k.nameFont = gfx::LoadFont(gfx::kAny, u"Arial", 14, gfx::kFontBold);
  if (!k.smallFont) k.smallFont = gfx::LoadFont(gfx::kAny, u"Arial", 9);
}

// Needs a focused tile and does nothing without one. Sprite and quad are made on first use, and
// later calls redraw the same sprite.
void ShowInformationPicture(bool force) {
  WallState& w = Wall();
  const WallItem* f = w.focused;
  if (!f) return;
  // The picture (1,100 x 850, some 4 MB) is made when a tile first shows it, not with the
  // skin: a wall that never plays with its clip information on never needs it.
  if (!w.glowQuad && w.skin.builtIn) {
    int s3d = 0;
    w.infoSprite = BuiltInSprite(v2::ui::kInfoImageWidth, v2::ui::kInfoImageHeight,
                                 [](int w, int h) { gfx::Box(0, 0, w, h, kTileKey); }, &s3d);
    // The quad has the size of the selection frames, 110 x 85 units, so with the picture's 1,100 x
    // 850 pixels each unit gets ten pixels each way.
    w.glowQuad = QuadOf(s3d, 110, 85);
    // The new sprite holds no text yet, so it must be drawn even if the same clip was shown
    // before.
    force = true;
  }
  if (!w.infoSprite) return;
  // A description made only of blanks counts as empty, and the title is shown instead.
  const Text& text = txt::Trim(f->info.description).empty() ? f->info.title : f->info.description;
  v2::ui::InfoPictureStyle style;
  style.font = w.skin.wallFont;
  style.text = w.skin.captionColour;
  style.infoImage = v2::skin::Dialog().info;
  style.clear = kTileKey;
  // Address, title and description joined by line breaks identify the content, so a change in any
  // of them counts as new. The redraw flag is raised only when the call returns true.
  if (v2::ui::ShortenText(text, f->pageUrl + u"\n" + f->info.title + u"\n" + f->info.description, w.infoSprite,
                          force, style))
    w.redraw = 1;
}

void LayoutColumns(const QuadRecord* q, int alpha, bool transformFirst) {
  if (!q) return;
  // TransformTile needs a writable quad, hence the cast. The calls in this file leave
  // transformFirst false and rely on corners that were transformed earlier.
  if (transformFirst) TransformTile(const_cast<QuadRecord*>(q));
  if (!q->sprite3d) return;
  // One corner at or behind the camera drops the whole quad, as there is no clipping: depths 5, 5,
  // -1, -1 draw nothing.
  for (int i = 0; i < 4; ++i) {
    if (q->camera[i][2] <= 0) return;
  }
  const auto& s = q->screen;
  const auto& c = q->camera;
  // Each corner goes in as x, y and depth. The corners are already screen positions, so the sprite
  // is then shown at (0, 0); another offset would shift it twice.
  screen::TransformSprite3D(q->sprite3d, float(s[0][0]), float(s[0][1]), float(c[0][2]), float(s[1][0]),
                            float(s[1][1]), float(c[1][2]), float(s[2][0]), float(s[2][1]), float(c[2][2]),
                            float(s[3][0]), float(s[3][1]), float(c[3][2]));
  screen::DisplaySprite3D(q->sprite3d, 0, 0, std::clamp(alpha, 0, 255));
}

void DrawScreenWash(int alpha) {
  WallState& w = Wall();
  if (alpha <= 0 || !w.backdrop3d) return;
  // The zoom is set at each call, so the wash follows a change of the wall's size. The point
  // filter set next stays on afterwards, and callers that draw scaled pictures must choose their
  // own again.
  screen::ZoomSprite3D(w.backdrop3d, w.wallWidth, w.wallHeight);
  screen::Sprite3DQuality(screen::kFilterPoint);
  screen::DisplaySprite3D(w.backdrop3d, 0, 0, std::min(alpha, 255));
}

namespace {

bool MirrorDrawable(const WallItem* it) {
  return (it->mirrorWanted || it->mirrorAlpha > 0) && it->mirrorSprite3d && it->mirrorSprite && it->mirrorQuad;
}

void DrawTile(const WallItem* it) {
  screen::Sprite3DQuality(it->arrived ? screen::kFilterBilinear : screen::kFilterPoint);
  LayoutColumns(it->quad, Round(it->brightness));
  if (MirrorDrawable(it)) LayoutColumns(it->mirrorQuad, 0);
}

}  // namespace

// Resting tiles are drawn in pass 0 and swinging ones in pass 1, so a swinging tile lies over its
// neighbours. The hovered tile follows on top; the focused one is left to DrawFocusedTile.
void DrawWallTiles() {
  WallState& w = Wall();
  bool leftOver = false;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1 && !leftOver) break;
    for (const WallElement& e : w.list) {
      WallItem* it = e.item;
      // Tiles off the wall are not touched: a frame costs what the visible tiles cost.
      if (!it || !e.visible || it == w.hover || it == w.focused) continue;
      // The counter is raised for as long as the tile is in use here and lowered at the end. A
      // continue or return between the two would leave it raised for good.
      it->removed.fetch_add(1);
      bool swinging = it->swingActive != 0;
      if (pass == 0 && swinging) leftOver = true;
      // A tile with swingActive 0 passes this test only in pass 0, a swinging one only in pass 1,
      // so none is drawn twice.
      if (swinging == (pass == 1) && it->hasTexture == 1 && it->sprite && e.visible) DrawTile(it);
      it->removed.fetch_sub(1);
    }
  }
  WallItem* h = w.hover;
  if (h && h != w.focused && h->sprite) {
    screen::Sprite3DQuality(h->arrived ? screen::kFilterBilinear : screen::kFilterPoint);
    LayoutColumns(h->quad, Round(h->brightness));
    if (h->mirrorWanted && h->mirrorSprite3d && h->mirrorSprite && h->mirrorQuad) LayoutColumns(h->mirrorQuad, 0);
    screen::Sprite3DQuality(screen::kFilterBilinear);
    LayoutColumns(w.captionQuad, Round(w.hoverGlow));
  }
}

void DrawFocusedTile() {
  WallState& w = Wall();
  WallItem* f = w.focused;
  if (!f) return;
  screen::Sprite3DQuality(screen::kFilterBilinear);
  // The frame is drawn first and the pictures go over it. The advert frame serves both a tile that
  // is an advert and an advert playing in an ordinary tile.
  LayoutColumns((f->advertRecord || w.playingAdvert) ? w.skin.selectedAdQuad : w.skin.selectedQuad, w.brightnessRamp);
  if (w.playState == 2 && w.glowOption && w.glowQuad) LayoutColumns(w.glowQuad, w.glowAlpha);
  if (f->quad && f->quad->sprite3d) {
    // The tile's own picture is left out once the player is shown, or whenever glowOption is on.
    if (!w.playerShown && !w.glowOption && f->sprite) LayoutColumns(f->quad, Round(f->brightness));
    if (f->mirrorSprite && (f->mirrorWanted || f->mirrorAlpha > 0) && f->mirrorSprite3d) LayoutColumns(f->mirrorQuad, 0);
  }
  if (w.playState == 2 && w.focusCaption3d && f->quad) {
    // The caption hangs 5 pixels left of and 23 below corner 3 of the tile: a corner at (200, 400)
    // puts it at (195, 423).
    const auto& s = f->quad->screen;
    Show(w.focusCaption3d, Round(s[3][0] - 5), Round(s[3][1] + 23), Round(w.focusAlpha));
  }
  // With glowOption on, the loading picture is drawn at 100 of 255, so what lies beneath shows
  // through.
  if (!w.playerShown) LayoutColumns(w.loadingQuad, w.glowOption ? 100 : 255);
}

void DrawPlayNotice() {
  WallState& w = Wall();
  // Only zero or non-zero counts here; the time is not compared, so the notice stays until
  // playNoticeUntil is reset to 0. On a 1600 x 900 wall its corner is at (300, 430).
  if (w.playNoticeUntil) Show(w.playNotice3d, w.wallWidth / 2 - 500, w.wallHeight / 2 - 20, 255);
}

void DrawWallDimmer() {
  WallState& w = Wall();
  // The wash uses the backdrop, so tiles fade towards the wall's own colour. It must come before
  // DrawFocusedTile, or it would cover the focused tile too.
  if (w.focused && w.playState == 2) DrawScreenWash(Round(w.focusFade));
  else if (!w.focused && w.overlayAlpha != 0) DrawScreenWash(w.overlayAlpha);
}

namespace {

// All parts are placed upwards from labelY: the logo by the row's height, line and caption by 28
// pixels. Below full alpha the parts scale with la: 127.5 with hoverAlpha 200 gives the background
// 100.
void DrawPortalLabel(const RowLabel& l, float la) {
  const int y = Round(l.labelY);
  const int H = l.height;
  const WallSkin& k = Wall().skin;
  if (l.enabled) {
    if (la > 254) {
      Show(k.labelBackground3d, 40, y - H, l.hoverAlpha);
      Show(k.horizontalLine3d, 40, y - 28, 255);
      Show(l.caption3d, 40, y - 28, 255);
      Show(l.logo3d, 40, y - H, 255);
    } else {
      Show(k.labelBackground3d, 40, y - H, Round(la * l.hoverAlpha / 255.0));
      Show(k.horizontalLine3d, 40, y - 28, Round(la));
      Show(l.caption3d, 40, y - 28, Round(la));
      Show(l.logo3d, 40, y - H, Round(la));
    }
  } else {
    // A disabled portal gets no background or caption and 30 per cent strength: la 200 draws the
    // line at 60, and with hoverAlpha 51 the logo at 12.
    Show(k.horizontalLine3d, 40, y - 28, Round(la * 0.3));
    Show(l.logo3d, 40, y - H, Round(la * 0.3 * l.hoverAlpha / 255.0));
  }
}

void DrawCategoryLabel(const RowLabel& l, float la) {
  const int y = Round(l.labelY);
  const WallSkin& k = Wall().skin;
  if (la > 254) {
    Show(k.labelBackground3d, 40, y - 39, l.hoverAlpha);
    Show(k.horizontalLine3d, 40, y - 28, 255);
    Show(l.caption3d, 40, y - 28, 255);
  } else {
    Show(k.labelBackground3d, 40, y - 39, Round(la * l.hoverAlpha / 255.0));
    Show(k.horizontalLine3d, 40, y - 28, Round(la));
    Show(l.caption3d, 40, y - 28, Round(la));
  }
}

}  // namespace

void DrawRowLabels() {
  WallState& w = Wall();
  const bool categories = w.view == 1;
  const auto& labels = categories ? w.categoryLabels : w.portalLabels;
  const RowLabel* dragged = categories ? w.draggedCategory : w.draggedPortal;
  if (w.labelAlpha <= 0) return;
  for (const RowLabel& l : labels) {
    // Labels reach upwards from labelY, so one slightly below the wall can still show: on a wall
    // 600 high, labelY 630 puts the background's top at 591. The dragged label is recognised by
    // address, so the pointer must refer to an element of this list.
    if (!(l.labelY > -60 && l.labelY < w.wallHeight + 40) || &l == dragged) continue;
    if (categories) DrawCategoryLabel(l, w.labelAlpha);
    else DrawPortalLabel(l, w.labelAlpha);
  }
}

void DrawDraggedLabels() {
  WallState& w = Wall();
  const WallSkin& k = w.skin;
  if (const RowLabel* l = w.draggedPortal) {
    const int y = Round(l->labelY), H = l->height;
    // The background is opaque whatever hoverAlpha says, so the dragged row covers what it passes
    // over.
    Show(k.labelBackground3d, 40, y - H, 255);
    int a = l->enabled ? 255 : Round(w.labelAlpha * 0.3);
    Show(k.horizontalLine3d, 40, y - 28, a);
    Show(l->logo3d, 40, y - H, a);
  }
  if (const RowLabel* l = w.draggedCategory) {
    const int y = Round(l->labelY);
    Show(k.labelBackground3d, 40, y - 39, 255);
    Show(k.horizontalLine3d, 40, y - 28, 255);
    Show(l->caption3d, 40, y - 28, 255);
  }
}

void DrawWallFrame() {
  WallState& w = Wall();
  if (w.redraw.load() != 1) return;
  // This must come before the backdrop is painted, since it creates that sprite, and before
  // Start3D, since it draws into sprites.
  EnsureWallSkin();
  // 1.
  if (gfx::StartDrawing(screen::SpriteOutput(w.backdropSprite))) {
    // Painting the colour anew each frame lets a changed skin background take effect at once.
    gfx::Box(0, 0, 16, 16, w.skin.background);
    gfx::StopDrawing();
  }
  // 2.
  if (!screen::Start3D()) return;
  screen::Sprite3DQuality(screen::kFilterPoint);
  // At full alpha the wash covers the whole wall and so wipes the previous frame.
  DrawScreenWash(255);
  DrawWallTiles();
  screen::Sprite3DQuality(screen::kFilterBilinear);
  // 3.-5.
  DrawRowLabels();
  DrawWallDimmer();
  DrawFocusedTile();
  DrawDraggedLabels();
  DrawPlayNotice();
  // 6.
  if (w.turnAngle != w.turnTarget || w.turnMode == 1) {
    screen::Sprite3DQuality(screen::kFilterBilinear);
    LayoutColumns(w.turnQuads[0], 255);
    LayoutColumns(w.turnQuads[1] ? w.turnQuads[1] : w.skin.aboutQuad, 255);
  }
  // 7.
  if (w.settingsAlpha > 0 && w.drawSettingsPage) {
    // The page stands on the wall's own colour: what the section before it left on the wall
    // fades out as the page fades in.
    DrawScreenWash(w.settingsAlpha);
    screen::Sprite3DQuality(screen::kFilterBilinear);
    // The callback runs inside the open 3D pass and must leave it open, because Stop3D follows.
    w.drawSettingsPage();
  }
  // 8.
  screen::Stop3D();
}

}  // namespace wall
