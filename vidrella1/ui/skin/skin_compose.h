// Skin pictures composed for the current window size: the main background (stretching only
// the parts of the head and bottom the skin marks as stretchable, so the ornaments stay at the
// edges), the banner box, the preview-strip scroll buttons, the player button captions and the
// bordered scaling of button faces.
#pragma once

#include <array>
#include <cstdint>

#include "platform/gfx/images.h"
#include "platform/text/text.h"

namespace v1 {

// "r,g,b" -> red + 256 x green + 65536 x blue; missing or non-numeric fields read as 0.
gfx::Colour ParseColourText(txt::View text);

// The main window's background picture and the size it was composed for.
struct MainBackgroundState {
  int image = 0;
  int32_t width = 0, height = 0;
  int32_t stripWidth = 0;    // preview strip: width - PanelItem_x - PanelItem_rightoffset
  int32_t tabWidth = 0;      // main tab button width: width / 6
  int previewStrip = 0;      // the preview strip picture the scroll buttons stand on
  txt::Text searchLabel;     // the label right-aligned before the search field
  int compositions = 0;      // how often it was drawn: a move of the window draws nothing
};
MainBackgroundState& MainBackground();

// The label font and the six fallback fonts tried in order when a text does not fit; the
// player caption font and its six fallbacks. Loaded on first use.
int LabelFont();
const std::array<int, 6>& LabelFallbackFonts();
int CaptionFont();
const std::array<int, 6>& CaptionFallbackFonts();
// The first of `fonts` in which the text is narrower than `maxWidthExclusive`, else the last.
int FirstFittingFont(const std::array<int, 6>& fonts, txt::View text, int maxWidthExclusive);

// Recomposes MainBackground().image for a w x h window; nothing when the size is the cached one
// and `force` is 0. A window narrower than the design width is composed at the design width's
// scale (no stretch factor at or below 0).
void ComposeMainBackground(int32_t w, int32_t h, int force);
// Draws the banner box on the main background with the banner shown now in it.
void DrawBannerBox();
// The same on the window: after a change of the banner shown.
void RedrawBannerBox();
// Preview strip width for the current window, and the strip images of the eight preview
// scroll buttons drawn on the preview strip picture (-1: the one given last).
void RebuildStripImages(int previewStripImage);
// The preview strip picture for an enlarged view of width x height: the skin's preview area
// on its background colour, as the view shows it behind its paging buttons. Kept in
// MainBackground().previewStrip and redrawn on every call.
int PreviewStripPicture(int width, int height);
// The nine player button pictures (three buttons x three faces) with their captions.
void RenderButtonCaptions(txt::View favourite, txt::View download, txt::View copyAddress);
// Resizes `image` in place to w x h, its 6-pixel border kept unscaled (call it outside
// drawing: it draws on the image itself). The same number.
int ScaleBorderedImage(int image, int w, int h);
// A new w x h image of the slot's picture scaled that way (0 when the slot is empty).
int BorderedCopy(int image, int w, int h);

}  // namespace v1
