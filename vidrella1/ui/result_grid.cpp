/*
 * Draws one result tile and supplies shared fonts, colours and button pictures. LoadUiFonts must
 * have filled the font set before text is drawn with it. DrawListLine paints into a drawing its
 * caller has started, layer upon layer: frame, preview, the small labels over the preview, and
 * last the title. Settings switch the layers above the frame on and off, except that a highlighted
 * tile shows its title whatever the setting.
 */
#include <cmath>

#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "vidrella1/core/language.h"
#include "vidrella1/ui/ui_common.h"

namespace v1 {

Fonts& UiFonts() {
  static Fonts f;
  return f;
}

void LoadUiFonts() {
  Fonts& f = UiFonts();
  f.arial6 = gfx::LoadFont(gfx::kAny, u"Arial", 6);
  f.arial7 = gfx::LoadFont(gfx::kAny, u"Arial", 7);
  f.arial8 = gfx::LoadFont(gfx::kAny, u"Arial", 8);
  f.arial8Bold = gfx::LoadFont(gfx::kAny, u"Arial", 8, gfx::kFontBold);
  f.arial9 = gfx::LoadFont(gfx::kAny, u"Arial", 9);
  f.arial9Bold = gfx::LoadFont(gfx::kAny, u"Arial", 9, gfx::kFontBold);
  f.arial10Bold = gfx::LoadFont(gfx::kAny, u"Arial", 10, gfx::kFontBold);
}

const TileColours& Colours() {
  static TileColours c;
  return c;
}

// Returns 0 when no image could be made, and the plain red box without a caption when drawing on
// it could not start.
int ButtonImage(View caption, int width, int height) {
  int img = gfx::CreateImage(gfx::kAny, width, height, gfx::Rgb(150, 20, 20));
  if (!img || !gfx::StartDrawing(gfx::ImageOutput(img))) return img;
  gfx::OutlineBox(0, 0, width, height, gfx::Rgb(230, 230, 230));
  gfx::DrawingMode(gfx::kModeTransparent);
  gfx::DrawingFont(UiFonts().arial8Bold);
  gfx::DrawText((width - gfx::TextWidth(caption)) / 2, (height - gfx::TextHeight(caption)) / 2, caption,
                gfx::Rgb(255, 255, 255));
  gfx::StopDrawing();
  return img;
}

void DrawListLine(const ResultItem* item, int x, int y, bool highlighted) {
  if (!item) return;
  const Program& p = P();
  const TileColours& c = Colours();
  const Fonts& f = UiFonts();
  gfx::Box(x + 2, y + 2, 104, 99, c.background);
  if (highlighted) {
    gfx::OutlineBox(x + 2, y + 2, 104, 99, c.borderSel);
    gfx::OutlineBox(x + 1, y + 1, 106, 101, c.borderSel);
    gfx::OutlineBox(x, y, 108, 103, c.borderSel);
  } else {
    gfx::OutlineBox(x + 2, y + 2, 104, 99, c.border);
  }
  gfx::OutlineBox(x + 4, y + 4, 100, 75, c.border);
  gfx::DrawingMode(gfx::kModeTransparent);
  if (p.settings.showPreview) {
    // Read once, so the checks and the drawing below use the same values even if they change
    // meanwhile.
    const int state = item->previewState.load(), image = item->previewImage.load();
    Text stateText;
    if (state == 0 || state == 2 || state == -2 || state == -3) {
      stateText = T("VDL_Loading");
    } else if ((state == 1 || state == 200) && image > 0 && gfx::IsImage(image)) {
      gfx::Box(x + 5, y + 5, 98, 73, 0);
      const int w = gfx::ImageWidth(image), h = gfx::ImageHeight(image);
      // Centres the picture in the 100 x 75 frame: one of 80 x 60 is moved right by 10 and down by
      // 37.5 - 30 = 7.5, rounded to 8.
      gfx::DrawImage(image, x + 4 + static_cast<int>(std::lround(50 - w / 2.0)),
                     y + 4 + static_cast<int>(std::lround(37.5 - h / 2.0)));
    } else {
      stateText = T("VDL_No_Preview");
    }
    if (!stateText.empty()) {
      gfx::DrawingFont(f.arial7);
      gfx::DrawText(x + 54 - gfx::TextWidth(stateText) / 2, y + 24, stateText, c.infoText);
    }
  }
  if (p.settings.showLength) {
    const Text length = txt::Trim(item->text);
    if (!length.empty() && length[0] != u'-') {
      gfx::DrawingFont(f.arial7);
      const int w = gfx::TextWidth(length);
      // The box is w + 4 wide, so this centres it on x + 54: a text width of 20 covers 42 to 66.
      const int bx = x + static_cast<int>(std::lround(52 - w / 2.0));
      gfx::Box(bx, y + 5, w + 4, 11, c.lengthBack);
      gfx::OutlineBox(bx, y + 5, w + 4, 11, c.border);
      gfx::DrawText(bx + 2, y + 5, length, c.length);
    }
  }
  if (p.settings.showViewers && txt::Val(item->playCount) > 0) {
    gfx::DrawingFont(f.arial8);
    gfx::Box(x + 7, y + 67, 52, 10, c.viewersBack);
    gfx::OutlineBox(x + 6, y + 66, 54, 12, c.border);
    Text plays = item->playCount;
    // Cuts the last six characters without rounding: a count of 12500000 becomes 12 and the
    // million caption.
    if (gfx::TextWidth(plays) >= 43) plays = txt::Left(plays, static_cast<long>(plays.size()) - 6) + u" " + T("VDL_Million");
    gfx::DrawText(x + 60 - gfx::TextWidth(plays), y + 65, plays, c.viewers);
  }
  if (p.settings.showRating && item->number >= 1) {
    // A rating of 50 gives 17 pixels, 100 and above give 34. The full bar reaches the right edge
    // of the box, so the outline is drawn after it.
    const int bar = static_cast<int>(std::lround(std::min(item->number, 100) / 100.0 * 34));
    gfx::Box(x + 66, y + 68, 35, 7, c.ratingBack);
    gfx::Box(x + 67, y + 69, bar, 5, c.rating);
    gfx::OutlineBox(x + 66, y + 68, 35, 7, c.border);
  }
  if (p.settings.showRanking) {
    gfx::DrawingFont(f.arial6);
    const Text n = txt::Str(item->ordinal);
    gfx::DrawText(x + 95 - gfx::TextWidth(n), y + 9, n, c.position);
  }
  gfx::DrawingFont(f.arial10Bold);
  Text title = txt::Trim(item->title);
  if (p.settings.showName && !highlighted) {
    // Characters go one at a time until the title with its dots is under 101 pixels; trimming each
    // time leaves no blank before the dots.
    if (gfx::TextWidth(title) >= 101) {
      title = txt::ReplaceString(title, u"\u2605", u"");
      while (!title.empty() && gfx::TextWidth(title + u"...") >= 101) title = txt::Trim(txt::Left(title, long(title.size()) - 1));
      title += u"...";
    }
    gfx::DrawText(x + 54 - gfx::TextWidth(title) / 2, y + 81, title, c.name);
  } else if (highlighted && !title.empty()) {
    title = txt::ReplaceString(title, u"\u2605", u"");
    const int w = gfx::TextWidth(title);
    // A highlighted title is not shortened and may spread over neighbouring tiles, so those must
    // be drawn first. It is pushed back inside the output: x 500, width 200 and an output of 640
    // give 452, moved to 640 - 204 = 436. One wider than the output starts at 0.
    int left = std::max(0, static_cast<int>(std::lround(x - w / 2.0 + 52)));
    if (left + w + 4 > gfx::OutputWidth()) left = std::max(0, gfx::OutputWidth() - w - 4);
    gfx::Box(left, y + 81, w + 4, 18, c.nameSelBack);
    gfx::OutlineBox(left, y + 81, w + 4, 18, c.border);
    gfx::DrawText(left + 2, y + 82, title, c.nameSel);
  }
  gfx::DrawingMode(gfx::kModeDefault);
}

}  // namespace v1
