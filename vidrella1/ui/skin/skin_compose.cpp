/*
 * Draws the main window's background into one kept picture: head and bottom stretched to the
 * window's width, sides, search label, banner box and tab shadows. ComposeMainBackground records
 * the size and the picture in a shared state, and the banner box and the strip pictures are placed
 * from that state, so it has to run before them. The functions further down draw the strip, player
 * button and bordered pictures, mostly into images the skin record holds. Each stretch of drawing
 * is closed before another function opens its own.
 */
#include "vidrella1/ui/skin/skin_compose.h"

#include <algorithm>

#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "platform/gui/gui.h"
#include "vidrella1/core/adverts.h"
#include "vidrella1/core/language.h"
#include "vidrella1/core/program_state.h"
#include "vidrella1/ui/skin/skin_loader.h"
#include "vidrella2/core/settings_files.h"
#include "vidrella2/ui/skin/nine_slice.h"

namespace v1 {

namespace {

MainBackgroundState g_background;

// The fallback fonts are tried from index 0 on, so their order decides which one a long text gets.
struct FontSet {
  int main = 0;
  std::array<int, 6> fallback{};
};

// Falling sizes: the first is the one the layout was made for.
FontSet MakeFonts(int points, bool bold) {
  FontSet f;
  f.main = gfx::LoadFont(gfx::kAny, u"Arial", points, bold ? gfx::kFontBold : gfx::kFontNormal);
  // Pairs of point size and bold flag. Bold is given up before a point of size: 8 bold, 8 normal,
  // 7 bold and so on.
  static const int kSizes[6][2] = {{8, 1}, {8, 0}, {7, 1}, {7, 0}, {6, 1}, {6, 0}};
  for (int i = 0; i < 6; ++i)
    f.fallback[i] = gfx::LoadFont(gfx::kAny, u"Arial", kSizes[i][0], kSizes[i][1] ? gfx::kFontBold : gfx::kFontNormal);
  return f;
}

const FontSet& Labels() {
  // Loaded at the first call and kept for the rest of the run, so a skin change does not load them
  // again.
  static const FontSet f = MakeFonts(9, true);
  return f;
}
const FontSet& Captions() {
  static const FontSet f = MakeFonts(8, true);
  return f;
}

// One of head and bottom: [0, a) unchanged, [a, a + b) stretched to b + delta, the rest
// shifted by delta. Only the rows [y, y + rows) of the output are drawn.
void DrawStretchedBand(int image, int y, int rows, int a, int b, int delta, int W) {
  cairo_surface_t* s = gfx::ImageSurface(image);
  if (!s || rows <= 0) return;
  const int iw = gfx::BitmapWidth(s), ih = gfx::BitmapHeight(s);
  gfx::ClipOutput(0, y, std::min(a, W), rows);
  gfx::DrawImage(image, 0, y);
  // The whole picture is drawn shifted and the clip hides what lies left of the band's new end.
  // With a = 200, b = 300 and delta = 100, source column 500 lands on 600, just where the
  // stretched part stops.
  gfx::ClipOutput(a + b + delta, y, W - (a + b + delta), rows);
  gfx::DrawImage(image, delta, y);
  // A band without width, or a window so narrow that it would vanish, is left out.
  if (b > 0 && b + delta > 0 && a >= 0 && a + b <= iw) {
    gfx::ClipOutput(a, y, b + delta, rows);
    gfx::DrawSurface(s, a, 0, b, ih, a, y, b + delta, ih, false, 255, false);
  }
  gfx::UnclipOutput();
}

}  // namespace

gfx::Colour ParseColourText(txt::View text) { return v2::settings::ParseColourText(text); }

MainBackgroundState& MainBackground() { return g_background; }

int LabelFont() { return Labels().main; }
const std::array<int, 6>& LabelFallbackFonts() { return Labels().fallback; }
int CaptionFont() { return Captions().main; }
const std::array<int, 6>& CaptionFallbackFonts() { return Captions().fallback; }

// The limit is exclusive. When no font fits, the last one is returned all the same, so the text
// can still be too wide.
int FirstFittingFont(const std::array<int, 6>& fonts, txt::View text, int maxWidthExclusive) {
  for (int f : fonts)
    if (gfx::MeasureTextWidth(f, text) < maxWidthExclusive) return f;
  return fonts[5];
}

void ComposeMainBackground(int32_t W, int32_t H, int force) {
  MainBackgroundState& m = g_background;
  // A skin change keeps the size but needs new pixels, which is what `force` is for.
  if (W == m.width && H == m.height && !force) return;
  m.width = W;
  m.height = H;
  // The empty size is already recorded here, so going back to the earlier size counts as a change
  // and composes again.
  if (W <= 0 || H <= 0) return;
  ++m.compositions;
  // At an unchanged size the same image is drawn over, and its number stays good for whoever holds
  // it.
  if (!m.image || gfx::ImageWidth(m.image) != W || gfx::ImageHeight(m.image) != H) {
    if (m.image) gfx::FreeImage(m.image);
    m.image = gfx::CreateImage(gfx::kAny, W, H);
  }
  SkinRecord& s = Skin();
  const int delta = W - DesignWidth();
  // The six main tabs share the window's width.
  m.tabWidth = W / 6;
  // The division drops the remainder: a width of 1000 gives tabs of 166, which leaves 4 pixels
  // free at the right.
  s.tabButtonWidth = m.tabWidth;
  if (!m.image || !gfx::StartDrawing(gfx::ImageOutput(m.image))) return;
  gfx::Box(0, 0, W, H, s.backgroundColour);
  // The resize area's x and y are the band's start and width, not a point. Of a head taller than
  // 60 rows only the first 60 are drawn here.
  DrawStretchedBand(s.backgroundTop, 0, std::min(60, s.headHeight), s.topResizeArea.x, s.topResizeArea.y, delta, W);
  DrawStretchedBand(s.backgroundBottom, H - s.bottomHeight, s.bottomHeight, s.bottomResizeArea.x, s.bottomResizeArea.y,
                    delta, W);
  const int side = H - s.headHeight - s.bottomHeight;
  if (side > 0) {
    if (s.backgroundLeft) gfx::DrawImage(s.backgroundLeft, 0, s.headHeight, s.borderWidth, side);
    if (s.backgroundRight) gfx::DrawImage(s.backgroundRight, W - s.borderWidth, s.headHeight, s.borderWidth, side);
  }
  // Fetched only while empty, so a text in another language appears only after the label has been
  // cleared or replaced.
  if (m.searchLabel.empty()) m.searchLabel = T("VDL_SearchDP");
  int font = LabelFont();
  if (gfx::MeasureTextWidth(font, m.searchLabel) >= s.searchTextMaxWidth + delta)
    font = FirstFittingFont(LabelFallbackFonts(), m.searchLabel, s.searchTextMaxWidth + delta);
  gfx::DrawingMode(gfx::kModeTransparent);
  gfx::DrawingFont(font);
  // The label is right-aligned: with a position of 100, delta 50 and a text 60 wide it runs from
  // 166 to 226, whichever font was chosen.
  const int x = s.searchTextPos.x + 76 + delta - gfx::MeasureTextWidth(font, m.searchLabel);
  // A smaller font moves down by the difference in height, so the lower edge stays put.
  const int y = s.searchTextPos.y + gfx::MeasureTextHeight(LabelFont(), m.searchLabel) -
                gfx::MeasureTextHeight(font, m.searchLabel);
  gfx::DrawText(x, y, m.searchLabel, s.searchTextColour);
  gfx::DrawingMode(gfx::kModeDefault);
  // DrawBannerBox opens its own drawing on this same image; the shadows then start another.
  gfx::StopDrawing();
  DrawBannerBox();
  if (s.tabShadow.image && gfx::StartDrawing(gfx::ImageOutput(m.image))) {
    const int sh = gfx::ImageHeight(s.tabShadow.image);
    for (int i = 0; i < 6; ++i)
      gfx::DrawAlphaImage(s.tabShadow.image, i * m.tabWidth, s.tabButtonHeight + 60, m.tabWidth, sh, 255);
    gfx::StopDrawing();
  }
}

// Paints its box afresh each time, so it can run over a finished background and replace the banner
// shown before.
void DrawBannerBox() {
  MainBackgroundState& m = g_background;
  if (!m.image || !gfx::StartDrawing(gfx::ImageOutput(m.image))) return;
  const SkinRecord& s = Skin();
  const int x = s.bannerPos.x + m.width - DesignWidth();
  gfx::Box(x, s.bannerPos.y, 360, 1, gfx::Rgb(209, 209, 209));
  gfx::Box(x, s.bannerPos.y + 1, 350, 26, gfx::Rgb(255, 255, 255));
  // The banner shown now stands in the box: its picture once one came, else its text.
  if (const AdRecord* banner = Adverts().current) {
    const int picture = banner->image && gfx::IsImage(banner->image)             ? banner->image
                        : banner->secondImage && gfx::IsImage(banner->secondImage) ? banner->secondImage
                                                                                    : 0;
    if (picture) {
      const int pw = gfx::ImageWidth(picture), ph = gfx::ImageHeight(picture);
      // The 1.0 keeps small pictures from being enlarged. A 700 by 26 picture gets scale 0.5,
      // becomes 350 by 13 and starts 6 rows down in the box.
      const double scale = std::min({1.0, 350.0 / std::max(1, pw), 26.0 / std::max(1, ph)});
      const int w = std::max(1, static_cast<int>(pw * scale)), h = std::max(1, static_cast<int>(ph * scale));
      gfx::DrawImage(picture, x + (350 - w) / 2, s.bannerPos.y + 1 + (26 - h) / 2, w, h);
    } else if (!banner->ad.text.empty()) {
      gfx::DrawingMode(gfx::kModeTransparent);
      gfx::DrawingFont(LabelFont());
      // Shortened from the end in a copy; one character is left at the least. The font must be set
      // before, as the widths are measured with it.
      txt::Text text = banner->ad.text;
      while (text.size() > 1 && gfx::TextWidth(text) > 340) text.pop_back();
      gfx::DrawText(x + (350 - gfx::TextWidth(text)) / 2, s.bannerPos.y + 1 + (26 - gfx::TextHeight(text)) / 2, text,
                    gfx::Rgb(60, 60, 66));
      gfx::DrawingMode(gfx::kModeDefault);
    }
  }
  gfx::StopDrawing();
}

void RedrawBannerBox() {
  if (!g_background.image || !SkinLoaded()) return;
  DrawBannerBox();
  if (P().mainWindow && gui::IsWindow(P().mainWindow)) gui::RedrawWindow(P().mainWindow);
}

int PreviewStripPicture(int width, int height) {
  MainBackgroundState& m = g_background;
  const SkinRecord& s = Skin();
  width = std::max(1, width);
  height = std::max(1, height);
  // The kept number may no longer name an image; it is then only forgotten, not freed.
  if (m.previewStrip && (!gfx::IsImage(m.previewStrip) || gfx::ImageWidth(m.previewStrip) != width ||
                         gfx::ImageHeight(m.previewStrip) != height)) {
    if (gfx::IsImage(m.previewStrip)) gfx::FreeImage(m.previewStrip);
    m.previewStrip = 0;
  }
  if (!m.previewStrip) m.previewStrip = gfx::CreateImage(gfx::kAny, width, height, s.backgroundColour);
  if (m.previewStrip && gfx::StartDrawing(gfx::ImageOutput(m.previewStrip))) {
    // Drawn again on every call, even into a kept image, so that the present skin's picture shows.
    gfx::Box(0, 0, width, height, s.backgroundColour);
    if (gfx::IsImage(s.previewArea)) gfx::DrawImage(s.previewArea, 0, 0, width, height);
    gfx::StopDrawing();
  }
  return m.previewStrip;
}

void RebuildStripImages(int previewStripImage) {
  SkinRecord& s = Skin();
  MainBackgroundState& m = g_background;
  // Zero or more replaces the strip picture, with 0 meaning none; a negative number keeps the
  // present one.
  if (previewStripImage >= 0) m.previewStrip = previewStripImage;
  m.stripWidth = m.width - s.panelItemX - s.panelItemRightOffset;
  for (int i = 0; i < 8; ++i) {
    const int target = s.previewScrollStrip[i];
    if (!target || !gfx::StartDrawing(gfx::ImageOutput(target))) continue;
    // The negative offsets put the piece of the strip that lies behind the button into its
    // picture. For a strip 600 wide the last four are drawn at -523, so their left edge shows
    // strip column 523.
    if (m.previewStrip) gfx::DrawImage(m.previewStrip, i < 4 ? -2 : 77 - m.stripWidth, -174);
    DrawSkinSlot(s.previewScroll[i], 0, 0);
    gfx::StopDrawing();
  }
}

void RenderButtonCaptions(txt::View favourite, txt::View download, txt::View copyAddress) {
  SkinRecord& s = Skin();
  const int captionFont = CaptionFont();
  const int faceW = gfx::ImageWidth(s.playerFaces[0].image);
  // The copy caption's font is chosen once for all three faces.
  int copyFont = captionFont;
  // Both tests allow the same width, the + 1 making up for the exclusive limit: on a face 131 wide
  // a text of 100 still fits, one of 101 does not.
  if (gfx::MeasureTextWidth(captionFont, copyAddress) > faceW - 31)
    copyFont = FirstFittingFont(CaptionFallbackFonts(), copyAddress, faceW - 31 + 1);
  // Moves a smaller font down by six tenths of the height difference: heights of 14 and 11 give
  // 1.8, rounded to 2, so the text starts at row 5.
  const int copyY =
      3 + RoundEven(0.6 * (gfx::MeasureTextHeight(captionFont, copyAddress) - gfx::MeasureTextHeight(copyFont, copyAddress)));
  for (int f = 0; f < 3; ++f)
    for (int b = 0; b < 3; ++b) {
      const int target = s.playerButtons[f][b];
      if (!target || !gfx::StartDrawing(gfx::ImageOutput(target))) continue;
      // Painted from back to front: the piece of player background, the face, the icon, then the
      // caption.
      if (s.playerBottomMiddle) gfx::DrawImage(s.playerBottomMiddle, -16, -12);
      DrawSkinSlot(s.playerFaces[f], 0, 0);
      DrawSkinSlot(s.playerIcons[b], 4, 1);
      gfx::DrawingMode(gfx::kModeTransparent);
      if (b < 2) {
        gfx::DrawingFont(captionFont);
        gfx::DrawText(32, 3, b == 0 ? favourite : download, s.playerButtonText);
      } else {
        gfx::DrawingFont(copyFont);
        gfx::DrawText(29, copyY, copyAddress, s.playerButtonText);
      }
      gfx::DrawingMode(gfx::kModeDefault);
      gfx::StopDrawing();
    }
}

int ScaleBorderedImage(int image, int w, int h) {
  if (!gfx::IsImage(image) || w <= 0 || h <= 0) return image;
  // CreateImage below replaces the picture under the same number, so its old content must be
  // copied first to serve as the source.
  const int copy = gfx::CopyImage(image, gfx::kAny);
  if (!copy) return image;
  if (gfx::CreateImage(image, w, h, gfx::Rgb(255, 255, 255)) && gfx::StartDrawing(gfx::ImageOutput(image))) {
    v2::ui::DrawNineSliceBoxHere(copy, w, h, 6, 6);
    gfx::StopDrawing();
  }
  gfx::FreeImage(copy);
  return image;
}

// Leaves the given image as it was. The result is a new image that the caller has to free, or 0
// when there was nothing to copy or the copy failed.
int BorderedCopy(int image, int w, int h) {
  if (!image) return 0;
  const int copy = gfx::CopyImage(image, gfx::kAny);
  return copy ? ScaleBorderedImage(copy, w, h) : 0;
}

}  // namespace v1
