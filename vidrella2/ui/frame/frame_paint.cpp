/*
 * Paints the main window region by region, straight onto the screen, from pictures cut to the
 * window's size. DrawWindowFrame takes a new size, rebuilds those pictures and raises the redraw
 * flags; RedrawAllViews then runs the painters from the background up to the buttons. A painter
 * clears its own flag before it draws, and all of them share one FrameState with the hooks, the
 * player's values and deviceOk. When the screen cannot be drawn on, deviceOk goes false and later
 * passes stop at once until it is set again.
 */
#include "vidrella2/ui/frame/frame_paint.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "platform/screen/screen.h"
#include "platform/screen/sprite.h"
#include "vidrella2/ui/skin/nine_slice.h"
#include "vidrella2/ui/skin/skin_file.h"
#include "vidrella2/ui/frame/skin_gadgets.h"

namespace v2::ui {

namespace {

FrameState g_frame;

int Nearest(double v) { return int(std::lround(v)); }

// A name is recorded once a painter has passed its flag, before it tries the screen, so the list
// shows the order of attempts and not what was really drawn.
void Trace(const char* name) {
  if (g_frame.trace) g_frame.trace->push_back(name);
}

// On true the screen's drawing is open and the caller has to end it with StopDrawing. On false
// deviceOk stays down, which ReportDirectXFail takes as a failure even if its own probe succeeds.
bool StartScreen() {
  if (gfx::StartDrawing(screen::ScreenOutput())) return true;
  g_frame.deviceOk = false;
  return false;
}

// The handle goes to 0, so a second call does no harm and DrawWindowFrame can see that a strip has
// to be made again.
void Free(int& image) {
  if (image) gfx::FreeImage(image);
  image = 0;
}

// The strip keeps the picture's height and starts fully transparent, so its see-through parts
// survive. If drawing on it cannot start, the empty image is still returned, and the caller owns
// it.
int MakeStrip(int picture, int w, const skin::Pair& area, int transition) {
  if (!picture || w < 1) return 0;
  int h = gfx::ImageHeight(picture);
  int img = gfx::CreateImage(gfx::kAny, w, h, gfx::Rgba(0, 0, 0, 0));
  if (!img || !gfx::StartDrawing(gfx::ImageOutput(img))) return img;
  DrawThreeSlice(picture, 0, 0, w, area.a, area.b, transition != 0);
  gfx::StopDrawing();
  return img;
}

// Only the height is stretched; the border stays as wide as the skin's picture.
int MakeBorder(int picture, int h) {
  if (!picture || h < 1) return 0;
  int w = gfx::ImageWidth(picture);
  int img = gfx::CreateImage(gfx::kAny, w, h);
  if (!img || !gfx::StartDrawing(gfx::ImageOutput(img))) return img;
  gfx::DrawImage(picture, 0, 0, w, h);
  gfx::StopDrawing();
  return img;
}

// Drawing clipped to a rectangle given by its edges; removed after each use.
void ClipEdges(int left, int top, int right, int bottom) { gfx::ClipOutput(left, top, right - left, bottom - top); }

}  // namespace

void DrawImageAt(const gfx::SkinImage& si, int x, int y) {
  if (!si.image) return;
  if (si.has_alpha) gfx::DrawAlphaImage(si.image, x, y);
  else gfx::DrawImage(si.image, x, y);
}

FrameState& Frame() { return g_frame; }

void DrawClippedImageAt(int image, int x, int y, int w, int h, int cx, int cy, int cw, int ch) {
  if (!image) return;
  gfx::ClipOutput(cx, cy, cw, ch);
  if (gfx::ImageWidth(image) == w && gfx::ImageHeight(image) == h) gfx::DrawAlphaImage(image, x, y);
  else gfx::DrawAlphaImage(image, x, y, w, h, 255);
  gfx::UnclipOutput();
}

int DrawClippedImage(int image, int x, int y, int w, int h, int cx, int /*cy*/, int cw, int /*ch*/) {
  int pw = image ? gfx::ImageWidth(image) : 0;
  if (pw <= 0 || w <= 0) return 0;
  // The step is the width of picture used per copy. With a picture 100 wide, w 200 and cw 150, f
  // is 2 and the step 100 - 50 / 2 = 75, so two copies fill the 150.
  double f = double(w) / pw;
  double step = pw - (w - cw) / f;
  if (step <= 0) return 0;  // nothing of the picture is left to repeat
  int n = Nearest(cw / step);
  int copies = 0;
  // The count is rounded, so the loop runs one further: at 2.4 copies n is 2 and the copy with k =
  // 2 fills the rest; at 2.6 n is 3 and the last one starts past the edge and is skipped.
  for (int k = 0; k <= n; ++k) {
    int left = Nearest(cx + k * step);
    if (left >= cx + cw) continue;
    int right = std::min(Nearest(cx + (k + 1) * step), cx + cw);
    ClipEdges(left, y, right, y + h);
    gfx::DrawAlphaImage(image, left - cx, y);
    gfx::UnclipOutput();
    ++copies;
  }
  (void)x;
  return copies;
}

// The shadow has a tenth of the text's brightness (200 becomes 20) and is drawn one pixel above
// and below first, so that the text itself ends up on top.
void DrawShadowedText(float x, float y, txt::View text, int r, int g, int b) {
  gfx::Colour shadow = gfx::Rgb(Nearest(r * 0.1), Nearest(g * 0.1), Nearest(b * 0.1));
  int ix = Nearest(x), iy = Nearest(y);
  gfx::DrawText(ix, iy - 1, text, shadow);
  gfx::DrawText(ix, iy + 1, text, shadow);
  gfx::DrawText(ix, iy, text, gfx::Rgb(r, g, b));
}

void DrawTopShadowedText(float x, float y, txt::View text, int r, int g, int b) {
  int ix = Nearest(x), iy = Nearest(y);
  gfx::DrawText(ix, iy - 1, text, gfx::Rgb(Nearest(r * 0.1), Nearest(g * 0.1), Nearest(b * 0.1)));
  gfx::DrawText(ix, iy, text, gfx::Rgb(r, g, b));
}

void SetAllRedrawFlags() {
  RedrawFlags& f = g_frame.flags;
  f.frame = f.tabStrip = f.overview = f.preview = f.header = f.controlBar = f.button = f.sectionButton = true;
}

// After this the next DrawWindowFrame makes the strips again because headerStrip is 0, but the
// side borders come back only with a changed height or `force`.
void FreeFramePictures() {
  FrameState& fs = g_frame;
  for (int* i : {&fs.headerStrip, &fs.bottomStrip, &fs.searchStrip, &fs.leftBorder, &fs.rightBorder}) Free(*i);
}

void DrawWindowFrame(int width, int height, bool force, bool redraw) {
  FrameState& fs = g_frame;
  const skin::MainSkin& m = skin::Main();
  if (width == kKeepSize) width = fs.width;
  if (height == kKeepSize) height = fs.height;
  // Compared before the new size is stored, since the choice of what to rebuild rests on the
  // difference.
  bool widthChanged = width != fs.width, heightChanged = height != fs.height;
  fs.width = width;
  fs.height = height;
  // The three strips depend on the width alone and are made together, so headerStrip stands for
  // all of them.
  if (widthChanged || force || !fs.headerStrip) {
    Free(fs.headerStrip);
    Free(fs.bottomStrip);
    Free(fs.searchStrip);
    fs.headerStrip = MakeStrip(m.backgroundTop, width, m.topResize, m.topTransition);
    fs.bottomStrip = MakeStrip(m.backgroundBottom, width, m.bottomResize, m.bottomTransition);
    fs.searchStrip = MakeStrip(m.searchField, width, m.searchResize, m.searchTransition);
  }
  // A window 600 high gets borders of 487. At 113 or less no border could be made, and the old
  // ones are kept.
  if ((heightChanged || force) && height > 113) {
    Free(fs.leftBorder);
    Free(fs.rightBorder);
    fs.leftBorder = MakeBorder(m.backgroundLeft, height - 113);
    fs.rightBorder = MakeBorder(m.backgroundRight, height - 113);
  }
  if (widthChanged || heightChanged || force) SetAllRedrawFlags();
  if (redraw) RedrawAllViews();
}

// With the device down the flags stay raised, so the regions waiting are painted by the first pass
// after it is usable again.
int RedrawAllViews() {
  FrameState& fs = g_frame;
  if (!fs.flags.Any() || !fs.deviceOk) return 0;
  // The skin buttons lie on the header, the bottom bar and its overview strip, and the section
  // buttons on the header's band: a painter that covers them brings them back on top, or they
  // would show only while the pointer's hover repaints them.
  if (fs.flags.frame || fs.flags.header || fs.flags.controlBar || fs.flags.overview) fs.flags.button = true;
  if (fs.flags.frame || fs.flags.header) fs.flags.sectionButton = true;
  // The background covers the tab strip's band: the strip comes back over it.
  if (fs.flags.frame) fs.flags.tabStrip = true;
  // The order matters from here on: the background fill covers what lies in its area, and the
  // buttons come last because they lie on the other regions.
  DrawFrameBackground();
  if (fs.flags.tabStrip) {
    fs.flags.tabStrip = false;
    Trace("tabstrip");
    if (fs.drawTabStrip) fs.drawTabStrip();
  }
  if (fs.flags.overview) {
    fs.flags.overview = false;
    Trace("overview");
    if (fs.drawOverviewStrip) fs.drawOverviewStrip(false);
  }
  DrawPreviewField(false);
  DrawWindowHeader();
  RedrawPlayerControls();
  DrawButtonSprites();
  DrawSectionButtons();
  // An installed event pump takes the place of the flip here; without one the buffers are flipped
  // only while a screen is open.
  if (fs.pumpWindowEvents) fs.pumpWindowEvents();
  else if (screen::IsScreenOpen()) screen::FlipBuffers();
  if (fs.playerState == 2 && fs.afterFrame) fs.afterFrame();
  return 0;
}

bool DrawFrameBackground() {
  FrameState& fs = g_frame;
  if (!fs.flags.frame) return false;
  fs.flags.frame = false;
  Trace("background");
  if (!StartScreen()) return false;
  const skin::MainSkin& m = skin::Main();
  int top = m.sectionButtonsY;
  // One column is left free at each side, and the fill ends where the bottom bar begins.
  gfx::Box(1, top, fs.width - 2, fs.height - m.bottomBarHeight - top, m.background);
  gfx::StopDrawing();
  return true;
}

bool DrawPreviewField(bool force) {
  FrameState& fs = g_frame;
  if (!fs.flags.preview && !force) return false;
  fs.flags.preview = false;
  Trace("preview");
  if (fs.playerState == 0) return false;
  const skin::MainSkin& m = skin::Main();
  int image = Gadgets().previewFieldImage;
  if (!image || !m.previewField) return false;
  // The field's image is filled before the screen is opened, so the two drawings never overlap. If
  // it cannot be opened, the image is shown as it stands.
  if (gfx::StartDrawing(gfx::ImageOutput(image))) {
    gfx::DrawImage(m.previewField, 0, 0);
    gfx::StopDrawing();
    fs.previewFieldMade = true;
  }
  if (!StartScreen()) return false;
  gfx::DrawImage(image, fs.width - 230, fs.height - m.bottomBarHeight + 10);
  gfx::StopDrawing();
  return true;
}

bool DrawWindowHeader() {
  FrameState& fs = g_frame;
  if (!fs.flags.header) return false;
  fs.flags.header = false;
  Trace("header");
  if (!StartScreen()) return false;
  const skin::MainSkin& m = skin::Main();
  int W = fs.width;
  gfx::Box(0, 68, W, 31, m.background);
  if (fs.leftBorder) gfx::DrawImage(fs.leftBorder, 0, 68);
  if (fs.rightBorder) gfx::DrawImage(fs.rightBorder, W - gfx::ImageWidth(fs.rightBorder), 68);
  if (fs.headerStrip) gfx::DrawAlphaImage(fs.headerStrip, 0, 0);
  if (fs.searchStrip) {
    // The strip is as wide as the window, so the clip decides what shows: at a width of 1000 it
    // runs from 310 to 860.
    gfx::ClipOutput(310, 22, W - 450, 24);
    gfx::DrawAlphaImage(fs.searchStrip, 310, 22);
    gfx::UnclipOutput();
  }
  gfx::StopDrawing();
  // The side borders reach from 68 down to 45 above the window's bottom and can run into the
  // bottom bar, so the bar is painted over them. If its flag is already up, RedrawAllViews paints
  // it next.
  if (!fs.flags.controlBar) {
    fs.flags.controlBar = true;
    RedrawPlayerControls();
  }
  return true;
}

int RedrawPlayerControls() {
  FrameState& fs = g_frame;
  if (!fs.flags.controlBar) return 0;
  fs.flags.controlBar = false;
  Trace("controlbar");
  if (!StartScreen()) return 0;
  const skin::MainSkin& m = skin::Main();
  int top = fs.height - m.bottomBarHeight;
  if (fs.bottomStrip) gfx::DrawAlphaImage(fs.bottomStrip, 0, top);
  if (fs.overviewStripFlag) {
    if (!fs.overviewMade) {
      // The screen's drawing is closed around the hook and opened again afterwards; if that fails,
      // the rest of the bar is left out.
      gfx::StopDrawing();
      if (fs.drawOverviewStrip) fs.drawOverviewStrip(true);
      if (!StartScreen()) return 0;
    }
    if (fs.overviewImage) gfx::DrawImage(fs.overviewImage, 70, top + 5);
  }
  if (fs.playerState != 0) DrawPlayerControlBar();
  gfx::StopDrawing();
  return 0;
}

// Computes places only and draws nothing. At W 1000, with start 0 and position 40 of 120, x is
// 332, p is 101, the played part ends at 458 and the knob stands at 454.
ControlBarGeometry ComputeControlBar(const PlayerBar& bar, int W, int /*H*/) {
  ControlBarGeometry g;
  g.x = Nearest(W * 0.5 - 168);
  g.x0 = Nearest(W * 0.5 + 38);
  double s = bar.start;
  g.a = int(g.x + s + 25);
  int e = 0;
  if (bar.totalAmount > 0) {
    // Loading counts from the start offset: with s 30 and a third loaded, e is 273 / 3 + 30 = 121;
    // fully loaded it is 303.
    e = Nearest((303 - s) * bar.loadedAmount / bar.totalAmount + s);
    g.loadedRight = g.x + e + 25;
  }
  int p = 0, k = 0;
  if (bar.duration > 0) {
    p = Nearest(bar.position * 303 / bar.duration);
    k = p;
    // During a drag the knob follows the position freely while the played part stops at the loaded
    // edge. Otherwise both are held at the start offset or beyond.
    if (bar.dragging) {
      if (p > e) p = e;
    } else if (p < Nearest(s)) {
      p = Nearest(s);
      k = p;
    }
    if (p > Nearest(s)) g.playedRight = g.x + p + 25;
  }
  g.newStart = s;
  // A known duration has already lifted p to the start, so this applies when there is none: p is
  // still 0 and the start returns to 0.
  if (bar.seekState == 0 && !bar.dragging && p < Nearest(s)) g.newStart = p;
  // The clamp keeps the knob on the track: k 0 gives 25, and k 303 gives 320 instead of 324.
  g.knobX = g.x + std::clamp(k + 21, 25, 320);
  if (!bar.muted) g.volumeRight = int(g.x0 + bar.volume + 23);
  return g;
}

void DrawPlayerControlBar() { DrawPlayerControlBarIn(g_frame.width, g_frame.height); }

// Needs the screen's drawing already open, as RedrawPlayerControls leaves it; it neither opens nor
// closes one.
void DrawPlayerControlBarIn(int W, int H) {
  FrameState& fs = g_frame;
  const skin::MainSkin& m = skin::Main();
  ControlBarGeometry g = ComputeControlBar(fs.bar, W, H);
  // The field's picture is mostly transparent: drawn plainly it leaves a black box.
  if (m.infoField) gfx::DrawAlphaImage(m.infoField, g.x, H - 20);
  if (m.statusField) gfx::DrawAlphaImage(m.statusField, g.x, H - 62);
  if (g.loadedRight >= 0 && m.loaded) {
    ClipEdges(g.a, H - 62, g.loadedRight, H - 37);
    gfx::DrawAlphaImage(m.loaded, g.x, H - 62);
    gfx::UnclipOutput();
  }
  if (g.playedRight >= 0 && m.time) {
    ClipEdges(g.a, H - 62, g.playedRight, H - 37);
    gfx::DrawAlphaImage(m.time, g.x, H - 62);
    gfx::UnclipOutput();
  }
  // Stored for the next frame; this one was computed with the old start.
  fs.bar.start = g.newStart;
  DrawImageAt(m.blop, g.knobX, H - 55);
  PlayerBar& bar = fs.bar;
  if (!bar.status.empty()) {
    gfx::DrawingMode(gfx::kModeTransparent);
    gfx::Colour colour = gfx::Rgb(37, 37, 37);
    int font = bar.statusIsTime ? fs.font10 : fs.font8;
    if (bar.statusIsTime && !bar.dragging) colour = gfx::Rgb(80, 80, 80);
    gfx::DrawingFont(font);
    // Measured after the font is chosen, because the width centres the text on g.x + 105: a text
    // 60 wide begins at g.x + 75.
    bar.statusWidth = gfx::TextWidth(bar.status);
    gfx::DrawText(Nearest(g.x - bar.statusWidth * 0.5 + 105), H - 31, bar.status, colour);
  }
  if (m.volumeField) gfx::DrawAlphaImage(m.volumeField, g.x0, H - 36);
  if (g.volumeRight >= 0 && m.volume) {
    ClipEdges(g.x0 + 21, H - 36, g.volumeRight, H + 10);
    gfx::DrawAlphaImage(m.volume, g.x0 + 21, H - 29);
    gfx::UnclipOutput();
  }
}

bool DrawButtonSprites() {
  FrameState& fs = g_frame;
  if (!fs.flags.button) return false;
  fs.flags.button = false;
  Trace("buttons");
  if (!fs.deviceOk || screen::IsDeviceLost()) {
    fs.deviceOk = false;
    return false;
  }
  for (const SkinButton& b : Buttons()) {
    if (!b.made || b.value != 0) continue;
    int x = Nearest(b.x), y = Nearest(b.y);
    int current = b.sprites[size_t(b.state)];
    // A button without a disabled picture shows its normal one, dimmed, rather than vanishing.
    if (!current && b.state == 3 && b.sprites[0]) {
      screen::DisplayTransparentSprite(b.sprites[0], x, y, std::min(b.alpha, 110));
      continue;
    }
    // At full alpha the current state is drawn solid and the other states fade over it by their
    // own alpha. A button that is itself translucent shows its current picture alone.
    if (b.alpha == 255) {
      if (current) screen::DisplayTransparentSprite(current, x, y, 255);
      for (int i = 0; i < 4; ++i) {
        if (i == b.state) continue;
        float a = b.stateAlpha[size_t(i)];
        if (a > 0 && a < 255 && b.sprites[size_t(i)]) screen::DisplayTransparentSprite(b.sprites[size_t(i)], x, y, Nearest(a));
      }
    } else if (current) {
      screen::DisplayTransparentSprite(current, x, y, b.alpha);
    }
  }
  return true;
}

bool DrawSectionButtons() {
  FrameState& fs = g_frame;
  if (!fs.flags.sectionButton) return false;
  fs.flags.sectionButton = false;
  Trace("sections");
  const GadgetState& g = Gadgets();
  int T = g.tabWidth;
  // Centres the six buttons: with a width of 1000 and T 120 the first stands at 140 and the last
  // at 740.
  int x0 = int((fs.width - 6 * T) * 0.5);
  // Header states 0 normal, 1 hover, 2 pressed; the tab pictures are normal, active, over.
  const int pictureOf[3] = {0, 2, 1};
  for (int i = 0; i < 6; ++i) {
    HeaderButton& b = fs.headerButtons[size_t(i)];
    b.x = int(x0 + T * i);
    const auto& sprites = g.tabSprites[size_t(i)];
    int current = sprites[size_t(pictureOf[std::clamp(b.state, 0, 2)])];
    if (current) screen::DisplayTransparentSprite(current, b.x, 68, 255);
    for (int s = 0; s < 3; ++s) {
      if (s == b.state) continue;
      float a = b.alpha[size_t(s)];
      int sprite = sprites[size_t(pictureOf[s])];
      if (a > 0 && a < 255 && sprite) screen::DisplayTransparentSprite(sprite, b.x, 68, int(a));
    }
  }
  return true;
}

}  // namespace v2::ui
