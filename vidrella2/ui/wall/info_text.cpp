/*
 * Wraps a text into a limited number of lines and paints it on a framed card, with an optional
 * picture at the right. ShortenText remembers the key and sprite it last drew and skips a repeat;
 * otherwise it paints the card and has WrapInfoText break the text using the drawing font's
 * widths.
 */
#include "vidrella2/ui/wall/info_text.h"

#include <algorithm>

#include "platform/gfx/draw.h"
#include "platform/screen/sprite.h"

namespace v2::ui {

using txt::Text;
using txt::View;

std::vector<Text> WrapInfoText(View text, const std::function<int(View)>& measure) {
  std::vector<Text> lines;
  std::vector<Text> words;
  for (const Text& w : txt::Split(text, u" "))
    if (!w.empty()) words.push_back(w);
  Text line;
  for (size_t i = 0; i < words.size(); ++i) {
    Text longer = line.empty() ? words[i] : line + u" " + words[i];
    // An empty line takes any word, so a word wider than the limit stands uncut on its own line.
    if (line.empty() || measure(longer) < kInfoLineWidth) {
      line = std::move(longer);
      continue;
    }
    // Only the last permitted line is cut, character by character, until it fits together with the
    // "...".
    if (int(lines.size()) + 1 == kInfoLines) {
      // The last line takes what still follows, cut to fit with the ellipsis.
      Text rest = longer;
      while (!rest.empty() && measure(rest + u"...") >= kInfoLineWidth) rest.pop_back();
      lines.push_back(rest + u"...");
      return lines;
    }
    lines.push_back(line);
    line = words[i];
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

bool ShortenText(View text, View key, int sprite, bool force, const InfoPictureStyle& style) {
  static Text drawnFor;
  static int drawnInto = 0;
  // New text under an unchanged key is not drawn unless force is set.
  if (!force && key == drawnFor && sprite == drawnInto) return false;
  if (!sprite || !gfx::StartDrawing(screen::SpriteOutput(sprite))) return false;
  // Noted only once drawing has started, so a failed attempt is tried again on the next call.
  drawnFor = Text(key);
  drawnInto = sprite;
  gfx::Box(0, 0, kInfoImageWidth, kInfoImageHeight, style.clear);
  // A dark card over the tile, so that the text reads over any picture of the dimmed wall.
  gfx::Box(50, 50, 1000, 750, gfx::Rgb(24, 24, 28));
  for (int i = 0; i < 6; ++i) gfx::OutlineBox(50 + i, 50 + i, 1000 - 2 * i, 750 - 2 * i, gfx::Rgb(200, 200, 200));
  if (style.infoImage) {
    const int w = gfx::ImageWidth(style.infoImage), h = gfx::ImageHeight(style.infoImage);
    const int room = 1050 - 730;  // the band right of the player
    if (w > 0 && h > 0) {
      // The picture is never enlarged. One of 600 x 400 becomes 300 x 200 and starts at x 740.
      const int dw = std::min(w, room - 20), dh = h * dw / w;
      gfx::DrawAlphaImage(style.infoImage, 730 + (room - dw) / 2, 70, dw, dh, 255);
    }
  }
  // Chosen before wrapping, because TextWidth measures with the current drawing font.
  if (style.font) gfx::DrawingFont(style.font);
  gfx::DrawingMode(gfx::kModeTransparent);
  int y = kInfoTextY;
  for (const Text& line : WrapInfoText(text, [](View t) { return gfx::TextWidth(t); })) {
    gfx::DrawText(kInfoTextX, y, line, style.text);
    y += gfx::TextHeight(line) + 6;
  }
  gfx::StopDrawing();
  return true;
}

}  // namespace v2::ui
