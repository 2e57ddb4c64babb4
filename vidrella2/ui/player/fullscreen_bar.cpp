/*
 * Lays out, hit-tests and paints the full-screen player's bar from the skin's measures and the
 * main window's live button records. LayoutFullScreenBar turns them into places relative to the
 * bar's own corner, and both the hit test and the painter read those places, so one layout has to
 * serve both or clicks land beside the picture. Whether a button shows or reacts is not part of
 * the layout: it is read from Buttons() at each call. A skin change calls for a new layout, since
 * sizes and offsets are copied into it.
 */
#include "vidrella2/ui/player/fullscreen_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/gfx/draw.h"
#include "platform/gfx/images.h"
#include "platform/screen/sprite.h"
#include "vidrella2/ui/frame/frame_paint.h"
#include "vidrella2/ui/skin/nine_slice.h"
#include "vidrella2/ui/skin/skin_file.h"
#include "vidrella2/ui/frame/skin_gadgets.h"

namespace v2::ui {

namespace {

constexpr int kMinBarWidth = 550;

// A look without a sprite of its own falls back to the normal one. The result is still 0 when that
// is missing too, so callers test it.
int SpriteOf(const SkinButton& b, int state) {
  int s = b.sprites[size_t(std::clamp(state, 0, 3))];
  return s ? s : b.sprites[0];
}

// A skin sprite onto an image: the sprite's transparent colour leaves the image as it was; the
// rest is laid over it with `alpha`.
void BlitKeyed(int image, int sprite, int x, int y, int alpha) {
  cairo_surface_t* src = screen::SpriteSurface(sprite);
  cairo_surface_t* dst = gfx::ImageOutput(image).surface;
  if (!src || !dst) return;
  cairo_surface_flush(src);
  cairo_surface_flush(dst);
  const int sw = gfx::BitmapWidth(src), sh = gfx::BitmapHeight(src);
  const int dw = gfx::BitmapWidth(dst), dh = gfx::BitmapHeight(dst);
  // The pitch counts bytes and a row may be longer than the picture is wide, so rows are stepped
  // by pitch / 4 pixels.
  const int sp = gfx::BitmapPitch(src) / 4, dp = gfx::BitmapPitch(dst) / 4;
  const uint32_t* s = gfx::BitmapPixels(src);
  uint32_t* d = gfx::BitmapPixels(dst);
  const gfx::Colour keyColour = screen::SpriteKey(sprite);
  const uint32_t key = 0xFF000000u | uint32_t(gfx::Red(keyColour)) << 16 | uint32_t(gfx::Green(keyColour)) << 8 |
                       uint32_t(gfx::Blue(keyColour));
  const uint32_t a = uint32_t(std::clamp(alpha, 0, 255));
  for (int j = 0; j < sh; ++j) {
    const int dy = y + j;
    if (dy < 0 || dy >= dh) continue;
    for (int i = 0; i < sw; ++i) {
      const int dx = x + i;
      if (dx < 0 || dx >= dw) continue;
      const uint32_t p = s[size_t(j) * size_t(sp) + size_t(i)];
      // The key carries full alpha, so only an opaque pixel of exactly that colour is left out,
      // besides wholly transparent ones.
      if (p == key || (p >> 24) == 0) continue;
      uint32_t& q = d[size_t(dy) * size_t(dp) + size_t(dx)];
      if (a == 255) {
        q = p;
        continue;
      }
      // Each of the four bytes, alpha included, is mixed alone: with a = 110, 200 over 50 gives
      // (200 * 110 + 50 * 145) / 255 = 114.
      uint32_t out = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t c = ((p >> shift & 255) * a + (q >> shift & 255) * (255 - a)) / 255;
        out |= c << shift;
      }
      q = out;
    }
  }
  cairo_surface_mark_dirty(dst);
}

}  // namespace

FullScreenBarLayout LayoutFullScreenBar() {
  const skin::MainSkin& m = skin::Main();
  FullScreenBarLayout l;
  l.height = std::max(1, m.bottomBarHeight);
  // The icons lie around the middle by their offsets; the bar reaches a little past the
  // outermost one on either side.
  int half = kMinBarWidth / 2;
  for (int i = 0; i < skin::kPlayerIconCount; ++i) {
    const int w = m.playerIconWidth[size_t(i)], off = m.playerIconOffset[size_t(i)];
    // An icon 60 wide at offset -250 reaches 280 to the left, so half becomes 286 and the bar 572
    // wide.
    half = std::max({half, -(off - w / 2) + 6, off + w - w / 2 + 6});
  }
  l.width = half * 2;
  const auto& buttons = Buttons();
  for (int i = 0; i < skin::kPlayerIconCount; ++i) {
    const int slot = kButtonIcon0 + i;
    const int sprite = SpriteOf(buttons[size_t(slot)], 0);
    // The offset moves the icon's middle from the bar's middle: 550 wide, icon 40, offset -100
    // gives x = 255 - 100 = 155. A missing sprite leaves a place of size 0, which no point can
    // hit.
    const int x = int((l.width - m.playerIconWidth[size_t(i)]) * 0.5) + m.playerIconOffset[size_t(i)];
    l.buttons.push_back({slot, x, l.height - 52, sprite ? screen::SpriteWidth(sprite) : 0,
                         sprite ? screen::SpriteHeight(sprite) : 0});
  }
  for (int slot : {int(kButtonPlay), int(kButtonPause)}) {
    const int sprite = SpriteOf(buttons[size_t(slot)], 0);
    // Play and pause share one spot; the value of each button decides at paint and click time
    // which of them counts.
    l.buttons.push_back({slot, int(l.width * 0.5 - 168), l.height - 62, sprite ? screen::SpriteWidth(sprite) : 0,
                         sprite ? screen::SpriteHeight(sprite) : 0});
  }
  return l;
}

int FullScreenBarButtonAt(const FullScreenBarLayout& layout, int x, int y) {
  const auto& buttons = Buttons();
  for (const FullScreenBarLayout::Place& p : layout.buttons) {
    const SkinButton& b = buttons[size_t(p.slot)];
    if (!b.made || b.value != 0 || b.state == 3) continue;
    if (x >= p.x && y >= p.y && x < p.x + p.width && y < p.y + p.height) return p.slot;
  }
  return -1;
}

void PaintFullScreenBar(int& image, const FullScreenBarLayout& layout, int hovered, int held) {
  const skin::MainSkin& m = skin::Main();
  // The caller's handle is replaced when the layout's size has changed, so copies of the old
  // number must not be kept.
  if (image && (gfx::ImageWidth(image) != layout.width || gfx::ImageHeight(image) != layout.height)) {
    gfx::FreeImage(image);
    image = 0;
  }
  if (!image) image = gfx::CreateImage(gfx::kAny, layout.width, layout.height, m.background);
  if (!image || !gfx::StartDrawing(gfx::ImageOutput(image))) return;
  gfx::Box(0, 0, layout.width, layout.height, m.background);
  if (m.backgroundBottom) {
    DrawThreeSlice(m.backgroundBottom, 0, 0, layout.width, m.bottomResize.a, m.bottomResize.b, m.bottomTransition != 0);
  }
  DrawPlayerControlBarIn(layout.width, layout.height);
  // The buttons are written straight into the image's pixels, so drawing on it is closed first.
  gfx::StopDrawing();
  const auto& buttons = Buttons();
  for (const FullScreenBarLayout::Place& p : layout.buttons) {
    const SkinButton& b = buttons[size_t(p.slot)];
    if (!b.made || b.value != 0) continue;
    int state = 0;
    // The pressed look needs the mouse on the held button itself; dragged off to another, the held
    // one looks normal and the other merely hovered.
    if (b.state == 3) state = 3;
    else if (p.slot == hovered) state = held == p.slot ? 2 : 1;
    const int sprite = SpriteOf(b, state);
    if (!sprite) continue;
    // A button without a disabled picture shows its normal one, dimmed.
    const bool dim = state == 3 && !b.sprites[3];
    BlitKeyed(image, sprite, p.x, p.y, dim ? 110 : 255);
  }
}

}  // namespace v2::ui
