/*
 * Fills lines greedily with words and paints them in white onto a cleared, transparent image,
 * skipping the work while the key is unchanged.
 */
#include "vidrella2/ui/info_text.h"

#include "platform/gfx/draw.h"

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
    // A line's first word is taken whatever its width, so an overlong word stands alone; otherwise
    // 660 pixels fit and 661 wrap.
    if (line.empty() || measure(longer) < kInfoLineWidth) {
      line = std::move(longer);
      continue;
    }
    // With four lines stored this is the fifth; the cut may end inside the word that did not fit.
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

bool ShortenText(View text, View key, int image, bool force) {
  static Text drawnFor;
  if (!force && key == drawnFor) return false;
  if (!image || !gfx::StartDrawing(gfx::ImageOutput(image))) return false;
  // Stored only once drawing has started, so a failed call is tried again with the same key.
  drawnFor = Text(key);
  gfx::Box(0, 0, kInfoImageWidth, kInfoImageHeight, gfx::Rgba(0, 0, 0, 0));
  gfx::DrawingMode(gfx::kModeTransparent);
  int y = 0;
  for (const Text& line : WrapInfoText(text, [](View t) { return gfx::TextWidth(t); })) {
    gfx::DrawText(0, y, line, gfx::Rgb(255, 255, 255));
    y += gfx::TextHeight(line);
  }
  gfx::StopDrawing();
  return true;
}

}  // namespace v2::ui
