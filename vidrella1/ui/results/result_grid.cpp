#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/gfx/decode.h"
#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "platform/gui/gui.h"
#include "platform/sys/sys.h"
#include "vidrella1/core/language.h"
#include "vidrella1/core/play_requests.h"
#include "vidrella1/ui/myvideos/category_list.h"
#include "vidrella1/ui/results/ui_common.h"
#include "vidrella1/ui/skin/skin_buttons.h"
#include "vidrella1/ui/skin/skin_loader.h"
#include "vidrella1/ui/window/main_window.h"
#include "vidrella1/ui/window/window_chrome.h"

namespace v1 {

// One set for the whole program; the drawing code reads the font numbers from here, so LoadUiFonts
// or both parts of LoadStartFonts must have run first.
Fonts& UiFonts() {
  static Fonts f;
  return f;
}

namespace {

// Loads a font only when its slot is empty or its number no longer names a font, so a repeated
// call costs little and keeps valid numbers.
void Keep(int& font, int points, unsigned style = gfx::kFontNormal) {
  if (!font || !gfx::IsFont(font)) font = gfx::LoadFont(gfx::kAny, u"Arial", points, style);
}

}  // namespace

// Part 1 loads the four fonts in the block below and returns; another value loads just the rest,
// so both parts are needed for the full set.
void LoadStartFonts(int part) {
  Fonts& f = UiFonts();
  if (part == 1) {
    Keep(f.arial6, 6);
    Keep(f.arial7, 7);
    Keep(f.arial8, 8);
    Keep(f.arial9Bold, 9, gfx::kFontBold);
    return;
  }
  Keep(f.arial10, 10);
  Keep(f.arial9, 9);
  Keep(f.arial8Bold, 8, gfx::kFontBold);
  Keep(f.arial10Bold, 10, gfx::kFontBold);
  Keep(f.arial7Bold, 7, gfx::kFontBold);
  // The falling sets shrink by one point per index: fallingA runs from 7 points at index 1 to 3 at
  // index 5, fallingB from 8 at index 0 to 3, and the bold fallingC from 9 to 1.
  for (int i = 1; i <= 5; ++i) Keep(f.fallingA[i], 8 - i);
  for (int i = 0; i <= 5; ++i) Keep(f.fallingB[i], 8 - i);
  for (int i = 0; i <= 8; ++i) Keep(f.fallingC[i], 9 - i, gfx::kFontBold);
  // This size is given in pixels, unlike the point sizes of the fonts loaded through Keep, so it
  // cannot go through that helper.
  if (!f.turned || !gfx::IsFont(f.turned)) f.turned = gfx::LoadFontPixels(gfx::kAny, u"Arial", 13, gfx::kFontBold);
  // DrawListLine tries these in order when a state text is too wide, so the sizes must not grow
  // along the array.
  const int smaller[4] = {6, 5, 5, 4};
  for (int i = 0; i < 4; ++i) Keep(f.smaller[i], smaller[i]);
}

void LoadUiFonts() {
  LoadStartFonts(1);
  LoadStartFonts(2);
}

TilePictures& LocalFilePictures() {
  static TilePictures t;
  return t;
}

// The folder is joined to the file names as it stands, so it has to end with a separator. A
// picture that failed to load keeps 0 and is tried again at the next call.
void LoadTilePictures(View programFolder) {
  TilePictures& t = LocalFilePictures();
  if (!t.large) t.large = gfx::LoadImage(gfx::kAny, txt::ToUtf8(Text(programFolder) + u"images/FlashFilm.png"));
  if (!t.small) t.small = gfx::LoadImage(gfx::kAny, txt::ToUtf8(Text(programFolder) + u"images/FlashFilmSmall.png"));
}

// Returns the same static object each time, refilled on the spot. A reference kept by a caller
// changes its contents at the next call.
const TileColours& Colours() {
  // Without a skin the tiles keep the default skin's colours; a loaded skin (also a new one
  // chosen later) gives its own.
  static TileColours c;
  // Resetting the whole record drops colours left from a skin that was loaded earlier.
  if (!SkinLoaded()) {
    c = TileColours{};
    return c;
  }
  const SkinRecord& k = Skin();
  c.background = k.videoBackground;
  c.border = k.videoBorder;
  c.borderSel = k.videoBorderSel;
  c.infoText = k.videoInfoText;
  c.length = k.videoLength;
  c.lengthBack = k.videoLengthBack;
  c.viewers = k.videoViewers;
  c.viewersBack = k.videoViewersBack;
  c.rating = k.videoRating;
  c.ratingBack = k.videoRatingBack;
  c.position = k.videoPosition;
  c.name = k.videoName;
  c.nameSel = k.videoNameSel;
  c.nameSelBack = k.videoNameSelBack;
  return c;
}

// Gives back a new image that the caller has to keep or free: 0 if it could not be created, or a
// plain face without caption if drawing on it could not start.
int ButtonImage(View caption, int width, int height) {
  int img = gfx::CreateImage(gfx::kAny, width, height, gfx::Rgb(150, 20, 20));
  if (!img || !gfx::StartDrawing(gfx::ImageOutput(img))) return img;
  gfx::OutlineBox(0, 0, width, height, gfx::Rgb(230, 230, 230));
  gfx::DrawingMode(gfx::kModeTransparent);
  // The font is chosen before the caption is measured, since the centring below uses the widths
  // and heights of the current font.
  gfx::DrawingFont(UiFonts().arial8Bold);
  gfx::DrawText((width - gfx::TextWidth(caption)) / 2, (height - gfx::TextHeight(caption)) / 2, caption,
                gfx::Rgb(255, 255, 255));
  gfx::StopDrawing();
  return img;
}

// Compares image numbers, not contents: a picture repainted under the same number is not set on
// the control again by this function.
void ShowPicture(PictureControl& control, int image) {
  if (control.shown == image || !gui::IsGadget(control.gadget)) return;
  control.shown = image;
  gui::SetGadgetImage(control.gadget, image);
}

WindowPictures& Pictures() {
  static WindowPictures p;
  return p;
}

namespace {

// A flat stand-in for a picture the skin did not give: the mark on a face of the state's colour.
void PlainSet(PictureSet& set, View mark, int width, int height) {
  // The faces stand in the same order as the slots below: normal, hover, pressed, disabled. Index
  // 3 is therefore also the one that gets the grey mark.
  const gfx::Colour faces[4] = {gfx::Rgb(70, 70, 75), gfx::Rgb(110, 110, 118), gfx::Rgb(150, 20, 20), gfx::Rgb(50, 50, 50)};
  int* slots[4] = {&set.normal, &set.hover, &set.pressed, &set.disabled};
  for (int i = 0; i < 4; ++i) {
    // A valid picture in the slot stays, so a skin that gives just some of the four states is
    // completed instead of replaced.
    if (*slots[i] && gfx::IsImage(*slots[i])) continue;
    const int img = gfx::CreateImage(gfx::kAny, width, height, faces[i]);
    if (img && gfx::StartDrawing(gfx::ImageOutput(img))) {
      gfx::DrawingMode(gfx::kModeTransparent);
      gfx::DrawingFont(UiFonts().arial8Bold);
      gfx::DrawText((width - gfx::TextWidth(mark)) / 2, (height - gfx::TextHeight(mark)) / 2, mark,
                    i == 3 ? gfx::Rgb(120, 120, 120) : gfx::Rgb(255, 255, 255));
      gfx::StopDrawing();
    }
    *slots[i] = img;
  }
}

}  // namespace

// Fills gaps only, through PlainSet, so it can run again after pictures were dropped without
// making the remaining ones anew.
void PlainPictures() {
  WindowPictures& p = Pictures();
  PlainSet(p.close, u"x", 18, 18);
  PlainSet(p.minimize, u"_", 18, 18);
  PlainSet(p.maximize, u"\u25A1", 18, 18);
  PlainSet(p.restore, u"\u25A3", 18, 18);
  static const char* const keys[6] = {"VDL_Online_Videos", "VDL_My_Videos", "VDL_Settings", "VDL_Internet", "VDL_Help",
                                      "VDL_About"};
  for (int i = 0; i < 6; ++i) {
    // A tab without a translated caption still gets a dash, so its picture is not an empty face.
    const Text caption = T(keys[i]).empty() ? Text(u"-") : T(keys[i]);
    PlainSet(p.mainTabs[i], caption, 110, 20);
  }
}

// The width function measures in the caller's current font. From 43 pixels on, the last six
// characters are cut and the word for million is added: 12345678 becomes 12 and that word. The
// rest is cut off, not rounded, so 12999999 also gives 12.
Text ShortenPlayCount(View plays, const std::function<int(View)>& width) {
  Text text(plays);
  if (width(text) >= 43) text = txt::Left(text, static_cast<long>(text.size()) - 6) + u" " + T("VDL_Million");
  return text;
}

// A title under 101 pixels stays whole, stars included. A wider one loses its stars and then
// characters from the end until it fits together with the three dots; the trim in the loop keeps a
// space from standing before the dots.
Text FitTileTitle(View title, const std::function<int(View)>& width) {
  Text text = txt::Trim(title);
  if (width(text) < 101) return text;
  text = txt::ReplaceString(text, u"\u2605", u"");
  while (!text.empty() && width(text + u"...") >= 101) text = txt::Trim(txt::Left(text, static_cast<long>(text.size()) - 1));
  return text + u"...";
}

// The box is the text plus 4 pixels and is centred on the tile's middle, x + 54, hence the 52.
// With x 400, a text of 160 and a control of 500, the left edge would be 372, but 372 + 164 passes
// 500, so it becomes 336. The right limit is applied last and wins over the left one; a control
// width of 0 means no right limit.
int HoverBoxLeft(int x, int textWidth, int controlWidth) {
  int left = static_cast<int>(std::nearbyint(x - textWidth / 2.0 + 52));
  if (left < 0) left = 0;
  if (controlWidth > 0 && left + textWidth + 4 > controlWidth) left = controlWidth - textWidth - 4;
  return left;
}

// Ratings outside 0 to 100 are clamped first, so the bar stays within 34 pixels: 50 gives 17, and
// 250 gives the full 34.
int RatingBarWidth(int rating) { return static_cast<int>(std::nearbyint(std::clamp(rating, 0, 100) / 100.0 * 34)); }

// No results give an empty text, which clears the label instead of showing a zero.
Text ResultsStatusText(int count) {
  if (count <= 0) return Text();
  if (count == 1) return u"1 " + T("VDL_Clip");
  return txt::Str(count) + u" " + T("VDL_Clips");
}

// lastIndex counts from 0 within the page, so the last number is the first ordinal plus it:
// ordinal 21 with lastIndex 19 and 87 results reads 21 - 40 of 87.
Text ResultsHeaderText(View searchText, int firstOrdinal, int lastIndex, int count) {
  const Text head = T("VDL_Search_results_for") + u" \"" + Text(searchText) + u"\": ";
  if (count <= 0) return head + u"0 - 0 " + T("VDL_of") + u" 0";
  return head + txt::Str(firstOrdinal) + u" - " + txt::Str(firstOrdinal + lastIndex) + u" " + T("VDL_of") + u" " +
         txt::Str(count);
}

// Whole notches of 120 count 30 pixels apiece: 240 gives 60, -120 gives -30. The division drops a
// remainder, so a delta of 60 gives 0 and is not saved up.
int WheelStep(int delta) { return (delta / 120) * 30; }

// A positive step moves towards the top. The top is held at 0 here, while the lower end is left to
// the scroll area, so the position is read back for the result. A result of 0 can mean the top or
// that nothing was scrolled.
int ScrollAreaByWheel(int delta, int scrollArea) {
  const int step = WheelStep(delta);
  if (!step || !gui::IsGadget(scrollArea)) return 0;
  const int y = std::max(0, gui::ScrollAreaY(scrollArea) - step);
  gui::SetScrollAreaPosition(scrollArea, gui::ScrollAreaX(scrollArea), y);
  return gui::ScrollAreaY(scrollArea);
}

// Draws nothing itself: it forgets the hovered items and sets the redraw flags. The clip preview's
// own hover state is not touched, so OpenEnlargedView calls HideHoverWindow beside it.
void InvalidateAllResultItems() {
  Program& p = P();
  for (auto& portal : p.portals) {
    portal->hoverItem = nullptr;
    portal->redraw = 1;
  }
  p.gridRedraw = 1;
}

// The list sees 45 pixels less than the window height. With a list of 500 and a window of 345, 300
// are visible and the offset ends at 200: from 180 a step of -30 stops at 200, and the next one
// changes nothing. A list that fits does not scroll down.
float WheelCategoryScroll(float offset, int step, int listHeight, int windowHeight) {
  if (step > 0 && offset > 0) return std::max(0.0f, offset - static_cast<float>(step));
  const float bound = static_cast<float>(listHeight - (windowHeight - 45));
  if (step < 0 && listHeight - offset > windowHeight - 45) return std::min(bound, offset - static_cast<float>(step));
  return offset;
}

// On the My Videos tab the wheel moves the category list, and only while the mouse is over it. A
// delta below one notch falls through and has no effect there.
void ScrollResultsByWheel(int delta) {
  const MainWindow& m = Main();
  const int list = CategoryView().container;
  if (m.currentMainTab == kTabMyVideos && list && gui::IsGadget(list) && WheelStep(delta)) {
    const int page = m.pages[kTabMyVideos];
    // Desktop coordinates are brought into the list by taking off the window, the page and the
    // list's place within the page.
    const int mx = gui::DesktopMouseX() - gui::WindowX(m.window) - gui::GadgetX(page) - gui::GadgetX(list);
    const int my = gui::DesktopMouseY() - gui::WindowY(m.window) - gui::GadgetY(page) - gui::GadgetY(list);
    if (mx >= 0 && my >= 0 && mx < gui::GadgetWidth(list) && my < gui::GadgetHeight(list)) {
      FavouritesState& f = Favs();
      const float before = f.categoryScroll;
      f.categoryScroll = WheelCategoryScroll(before, WheelStep(delta), CategoryListHeight(), gui::GadgetHeight(list));
      // At either end the offset comes back unchanged and the list need not be drawn again.
      if (f.categoryScroll != before) RenderCategoryList(1);
      return;
    }
  }
  // The online tab has two scroll areas of which one is hidden, so the wheel goes to the one in
  // view.
  if (m.currentMainTab == kTabOnline) ScrollAreaByWheel(delta, EnlargedPortal() ? m.enlargedArea : m.onlinePage);
  else if (m.currentMainTab == kTabSettings) ScrollAreaByWheel(delta, m.settingsArea);
}

// Stretches a picture to the target size in nine parts, so that corners keep their size and edges
// stretch along one direction only. It opens its own drawing on the target, and an invalid image
// or an empty size leaves the target as it was.
void DrawBorderedImage(int target, int source, int width, int height, int borderX, int borderY) {
  if (!gfx::IsImage(target) || !gfx::IsImage(source) || width <= 0 || height <= 0) return;
  const int sw = gfx::ImageWidth(source), sh = gfx::ImageHeight(source);
  // Borders wider than half the picture (a skin's smaller picture) would leave no inside to
  // stretch: they shrink to what the picture and the target hold.
  borderX = std::max(0, std::min({borderX, (sw - 1) / 2, width / 2}));
  // The limit (sh - 1) / 2 leaves at least one source row inside: a border of 6 on a source 9 high
  // becomes 4, with 1 row left to stretch.
  borderY = std::max(0, std::min({borderY, (sh - 1) / 2, height / 2}));
  const int innerW = width - 2 * borderX, innerH = height - 2 * borderY;
  const int srcInnerW = sw - 2 * borderX, srcInnerH = sh - 2 * borderY;
  if (!gfx::StartDrawing(gfx::ImageOutput(target))) return;
  // A spot that none of the nine parts paints keeps this colour.
  gfx::Box(0, 0, width, height, gfx::Rgb(255, 0, 255));
  // Each part is drawn by stretching the whole source so that its inner part lands on the
  // target's inner part, clipped to the part's own rectangle.
  const double fx = innerW > 0 ? static_cast<double>(srcInnerW) / innerW : 1.0;
  const double fy = innerH > 0 ? static_cast<double>(srcInnerH) / innerH : 1.0;
  // With a source 20 wide, a border of 6 and a target of 100, the inner 8 pixels must fill 88, a
  // factor of 11. The source is drawn 220 wide at 6 - 66 = -60, so its inner part runs from 6 to
  // 94, exactly between the borders.
  const int stretchedW = fx > 0 ? static_cast<int>(std::lround(sw / fx)) : sw;
  const int stretchedH = fy > 0 ? static_cast<int>(std::lround(sh / fy)) : sh;
  const int stretchedX = borderX - static_cast<int>(std::lround(borderX / fx));
  const int stretchedY = borderY - static_cast<int>(std::lround(borderY / fy));
  // Start and size of the three columns, then of the three rows; a border of 0 gives parts of size
  // 0, which the loop skips.
  const int cols[3][2] = {{0, borderX}, {borderX, innerW}, {width - borderX, borderX}};
  const int rows[3][2] = {{0, borderY}, {borderY, innerH}, {height - borderY, borderY}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      if (cols[c][1] <= 0 || rows[r][1] <= 0) continue;
      // The whole source is drawn for each part, so without the clip it would paint over the
      // neighbouring parts.
      gfx::ClipOutput(cols[c][0], rows[r][0], cols[c][1], rows[r][1]);
      // Columns and rows of the border keep the source's scale; the inside is stretched.
      const int dx = c == 0 ? 0 : c == 2 ? width - sw : stretchedX;
      const int dw = c == 1 ? stretchedW : sw;
      const int dy = r == 0 ? 0 : r == 2 ? height - sh : stretchedY;
      const int dh = r == 1 ? stretchedH : sh;
      gfx::DrawImage(source, dx, dy, dw, dh);
      gfx::UnclipOutput();
    }
  gfx::StopDrawing();
}

// There is one overlay for the whole program. Its flag is 0 for none, 1 while it stands on a page
// picture, and -1 once its tile was drawn without it and StepPreviewOverlay still has to clear up.
PreviewOverlay& Overlay() {
  static PreviewOverlay o;
  return o;
}

// Draws a tile without a control behind it: a control of 0 switches off the hover start, the
// playing clip and the overlay in the full version.
void DrawListLine(ResultItem* item, int x, int y, bool highlighted) {
  DrawListLine(item, x, y, highlighted, 0, 0, 0, nullptr);
}

namespace {

// The first frame table turns while the preview loads; the second one shows a locked clip.
int OverlayFrame() {
  const SkinRecord& k = Skin();
  const PreviewOverlay& o = Overlay();
  const float notice = P().preview.lockedNotice.load();
  // The phase runs from 0 to 9 and is rounded, and the modulo keeps the index inside a shorter
  // frame table.
  if (notice != kLockedNotice) return k.loadPreviews[static_cast<size_t>(std::lround(o.phase1)) % k.loadPreviews.size()].image;
  return k.previewLocked[static_cast<size_t>(std::lround(o.phase2)) % k.previewLocked.size()].image;
}

// Draws into whatever drawing is open, so the caller must have opened one on the overlay's page.
void DrawOverlayFrame() {
  const PreviewOverlay& o = Overlay();
  const int frame = OverlayFrame();
  if (!frame || !gfx::IsImage(frame)) return;
  if (P().preview.lockedNotice.load() != kLockedNotice) gfx::DrawAlphaImage(frame, o.x, o.y);
  else gfx::DrawAlphaImage(frame, o.x - 5, o.y + 2);
}

// Puts the saved background back where an overlay stood; a page picture other than the one
// being drawn is set on its control again.
void RemoveOverlay(int drawingOn) {
  // drawingOn must be the picture open for drawing at the moment. For an overlay on another page
  // that drawing is closed, the other page restored, and a drawing on drawingOn opened again
  // before returning.
  PreviewOverlay& o = Overlay();
  if (o.saved && gfx::IsImage(o.saved)) {
    if (o.page == drawingOn) {
      gfx::DrawImage(o.saved, o.x - 7, o.y + 1);
    } else if (gfx::IsImage(o.page)) {
      gfx::StopDrawing();
      if (gfx::StartDrawing(gfx::ImageOutput(o.page))) {
        gfx::DrawImage(o.saved, o.x - 7, o.y + 1);
        gfx::StopDrawing();
        if (gui::IsGadget(o.control)) gui::SetGadgetImage(o.control, o.page);
      }
      gfx::StartDrawing(gfx::ImageOutput(drawingOn));
    }
    gfx::FreeImage(o.saved);
  }
  o.saved = 0;
  o.flag = 0;
}

// State 100 marks a picture taken while the clip plays, and it counts as not usable so that a
// later grab may replace it. From state 1 up a valid image is required as well.
bool UsablePreview(const ResultItem& item) {
  const int state = item.previewState.load();
  const int image = item.previewImage.load();
  return state != -1 && state != 100 && !(state >= 1 && (image <= 0 || !gfx::IsImage(image)));
}

// The playing clip preview seen through the control's window: the grab is shown on the tile
// and, while a capture is asked for, becomes the picture of an item that has none.
void DrawPlayingPreview(ResultItem& item, int control, int x, int y) {
  Program& p = P();
  HoverState& h = Hover();
  int gx = 0, gy = 0;
  if (!GadgetOrigin(control, gx, gy)) return;
  const int grab = GrabWindowImage(p.mainWindow, x + 4 + gx, y + 4 + gy, 100, 75);
  if (!grab) return;
  gfx::DrawImage(grab, x + 4, y + 4);
  const int state = item.previewState.load();
  // The grab is kept only for the hovered item, with the main window active, when a capture is due
  // and the item has no usable picture. The four excluded states are those the tile shows as
  // loading, where a picture may still arrive.
  const bool takes = (h.capture == 1 || h.capture == 2) && gui::GetActiveWindow() == p.mainWindow && h.item == &item &&
                     state != 0 && state != 2 && state != -2 && state != -3 && !UsablePreview(item);
  if (!takes) {
    gfx::FreeImage(grab);
    return;
  }
  const int old = item.previewImage.load();
  // An earlier grab of the same clip belongs to the item and is freed before its number is
  // overwritten, or it would leak.
  if (state == 100 && old > 0 && gfx::IsImage(old)) gfx::FreeImage(old);
  item.previewImage = grab;
  // HoverPreviewStep asks with 2 for the first five seconds and then with 1. The grab for 1 is
  // final, and -1 stops further requests; a grab for 2 stays replaceable, and 0 waits for the next
  // request.
  if (h.capture == 1) {
    item.previewState = 1;
    h.capture = -1;
  } else {
    item.previewState = 100;
    h.capture = 0;
  }
}

}  // namespace

// The page picture must already be open for drawing. Besides painting, a highlighted tile can
// start the hover and move the overlay, so the call changes shared state. hoverRect, if given, is
// filled for a highlighted tile only.
void DrawListLine(ResultItem* item, int x, int y, bool highlighted, int control, int page, int controlWidth,
                  int* hoverRect) {
  if (!item) return;
  const Program& p = P();
  const TileColours& c = Colours();
  const Fonts& f = UiFonts();
  auto width = [](View t) { return gfx::TextWidth(t); };
  const bool clipPreview = p.settings.showClipPreview == 1 && control;
  // A preview that failed under the resting pointer comes again once the pointer came back.
  if (control && !highlighted) item->previewEnded = 0;
  // Starts the hover once: an item already hovered in this control is left alone, as is one whose
  // preview has ended or whose control is hidden.
  if (clipPreview && highlighted && p.settings.showPreview == 1 && !item->previewEnded &&
      !(Hover().item == item && Hover().gadget == control) && gui::IsGadget(control) && !gui::GadgetHidden(control))
    SetHoverItem(item, control, x, y);
  const bool playing = clipPreview && highlighted && Hover().item == item && Hover().state == 1;
  gfx::Box(x + 2, y + 2, 104, 99, c.background);
  // The highlight reaches two pixels further out than the normal frame, which a normal drawing
  // does not paint over. Taking it away needs the background drawn anew, as DrawEnlargedPage does.
  if (highlighted) {
    gfx::OutlineBox(x + 2, y + 2, 104, 99, c.borderSel);
    gfx::OutlineBox(x + 1, y + 1, 106, 101, c.borderSel);
    gfx::OutlineBox(x, y, 108, 103, c.borderSel);
  } else {
    gfx::OutlineBox(x + 2, y + 2, 104, 99, c.border);
  }
  gfx::OutlineBox(x + 4, y + 4, 100, 75, c.border);
  gfx::DrawingMode(gfx::kModeTransparent);
  const bool localFile = item->status.load() == -3;
  if (playing) {
    DrawPlayingPreview(*item, control, x, y);
  } else if (p.settings.showPreview) {
    int state = item->previewState.load();
    // The clip no longer plays here, so the last grab taken during play becomes the item's lasting
    // picture.
    if (state == 100) {
      item->previewState = 1;
      state = 1;
    }
    const int image = item->previewImage.load();
    Text stateText;
    bool marked = false;
    if (state == 0 || state == 2 || state == -2 || state == -3) {
      stateText = T("VDL_Loading");
    } else if ((state == 1 || state == 100 || state == 200) && image > 0 && gfx::IsImage(image)) {
      gfx::Box(x + 4, y + 4, 100, 75, 0);
      const int w = gfx::ImageWidth(image), h = gfx::ImageHeight(image);
      // The picture is centred unscaled in the 100 x 75 area: one of 80 x 60 starts 10 pixels in
      // and 8 down.
      gfx::DrawImage(image, x + 4 + static_cast<int>(std::nearbyint(50 - w / 2.0)),
                     y + 4 + static_cast<int>(std::nearbyint(37.5 - h / 2.0)));
      marked = localFile;
    } else if (localFile && gfx::IsImage(LocalFilePictures().large)) {
      gfx::DrawImage(LocalFilePictures().large, x + 26, y + 20);
    } else {
      stateText = T("VDL_No_Preview");
    }
    if (!stateText.empty()) {
      // A state text too wide for the picture area takes the next smaller font.
      gfx::DrawingFont(f.arial7);
      // Stops at the first font that fits; if none does, the last and smallest one stays chosen.
      for (int i = 0; i < 4 && gfx::TextWidth(stateText) >= 99; ++i) gfx::DrawingFont(f.smaller[i]);
      gfx::DrawText(x + 54 - gfx::TextWidth(stateText) / 2, y + 24, stateText, c.infoText);
      marked = localFile;
    }
    if (marked && gfx::IsImage(LocalFilePictures().small)) gfx::DrawAlphaImage(LocalFilePictures().small, x + 78, y + 56);
  }
  if (item->lookupFailed && !playing) {
    // Across the picture, where the picture's own state texts stand.
    const Text failed = T("VDL_Video_not_exist");
    gfx::DrawingFont(f.arial7);
    for (int i = 0; i < 4 && gfx::TextWidth(failed) >= 97; ++i) gfx::DrawingFont(f.smaller[i]);
    gfx::Box(x + 4, y + 36, 100, 14, c.background);
    gfx::DrawText(x + 54 - gfx::TextWidth(failed) / 2, y + 37, failed, c.infoText);
  }
  if (p.settings.showLength) {
    const Text length = txt::Trim(item->text);
    // A length that is empty or starts with a minus sign draws no box.
    if (!length.empty() && length[0] != u'-') {
      gfx::DrawingFont(f.arial7);
      const int w = gfx::TextWidth(length);
      const int bx = x + static_cast<int>(std::nearbyint(52 - w / 2.0));
      gfx::Box(bx, y + 5, w + 4, 11, c.lengthBack);
      gfx::OutlineBox(bx, y + 5, w + 4, 11, c.border);
      gfx::DrawText(bx + 2, y + 5, length, c.length);
    }
  }
  if (p.settings.showViewers && txt::Val(item->playCount) > 0) {
    gfx::DrawingFont(f.arial8);
    gfx::Box(x + 7, y + 67, 52, 10, c.viewersBack);
    gfx::OutlineBox(x + 6, y + 66, 54, 12, c.border);
    // The font set above must be in force here, since the text is shortened by its measured width
    // and then set to end at x + 60.
    const Text plays = ShortenPlayCount(item->playCount, width);
    gfx::DrawText(x + 60 - gfx::TextWidth(plays), y + 65, plays, c.viewers);
    if (gfx::IsImage(LocalFilePictures().eye)) gfx::DrawAlphaImage(LocalFilePictures().eye, x + 7, y + 67);
  }
  if (p.settings.showRating && item->number >= 1) {
    const int bar = RatingBarWidth(item->number);
    gfx::Box(x + 66, y + 68, 35, 7, c.ratingBack);
    gfx::Box(x + 67, y + 69, bar, 5, c.rating);
    gfx::OutlineBox(x + 66, y + 68, 35, 7, c.border);
    gfx::OutlineBox(x + 67, y + 69, bar + 1, 5, c.border);
  }
  if (p.settings.showRanking) {
    gfx::DrawingFont(f.arial6);
    const Text n = txt::Str(item->ordinal);
    // The number is set to end at x + 95, so longer ones grow to the left. The mask in the shadow
    // colour leaves three channels of at most 255, so subtracting from white borrows nothing
    // between them: 0x102030 gives 0xEFDFCF.
    const int nx = x + 95 - gfx::TextWidth(n);
    // A shadow in the inverse colour keeps the number readable on any picture.
    gfx::DrawText(nx - 1, y + 10, n, gfx::Rgb(255, 255, 255) - (c.position & 0xffffff));
    gfx::DrawText(nx, y + 9, n, c.position);
  }
  gfx::DrawingFont(f.arial10Bold);
  if (p.settings.showName && !highlighted) {
    const Text title = FitTileTitle(item->title, width);
    const gfx::Colour colour = item->advert ? gfx::Rgb(255, 255, 80) : c.name;
    gfx::DrawText(x + 54 - gfx::TextWidth(title) / 2, y + 81, title, colour);
  } else if (highlighted) {
    // The highlighted tile shows its title in full, even with names switched off, in a box that
    // may reach over the neighbouring tiles.
    const Text title = txt::ReplaceString(item->title, u"\u2605", u"");
    const int w = gfx::TextWidth(title);
    const int left = HoverBoxLeft(x, w, controlWidth > 0 ? controlWidth : gfx::OutputWidth());
    if (hoverRect) {
      // Left, top, right and bottom of the area the tile and its title box take together.
      hoverRect[0] = std::min(x, left);
      hoverRect[1] = y;
      hoverRect[2] = std::max(x + 113, left + w + 4);
      hoverRect[3] = y + 115;
    }
    if (!title.empty()) {
      gfx::Box(left, y + 81, w + 4, 18, c.nameSelBack);
      gfx::OutlineBox(left, y + 81, w + 4, 18, c.border);
      gfx::DrawText(left + 2, y + 82, title, c.nameSel);
    }
  }
  gfx::DrawingMode(gfx::kModeDefault);
  if (clipPreview) {
    PreviewOverlay& o = Overlay();
    if (Hover().item == item && Hover().state == 2) {
      // An overlay left on another tile goes first, while its saved background and place are still
      // recorded; the lines below overwrite them.
      if (o.flag == 1 && o.item != item) RemoveOverlay(page);
      if (o.saved) gfx::FreeImage(o.saved);
      // Grabbed after the tile is finished and before the frame is drawn, so it holds the plain
      // tile. The place x + 74, y + 3 is the same as o.x - 7, o.y + 1, where the background is put
      // back.
      o.saved = page ? gfx::GrabImage(page, gfx::kAny, x + 74, y + 3, 30, 35) : 0;
      o.x = x + 81;
      o.y = y + 2;
      o.page = page;
      o.control = control;
      o.item = item;
      o.flag = 1;
      DrawOverlayFrame();
    } else if (o.item == item && o.flag == 1) {
      // Leaves the clearing up to the next StepPreviewOverlay.
      o.flag = -1;
    }
  }
}

// Opens its own drawing on the overlay's page, so it belongs between tile drawings. passMs is the
// time since the last step. If the drawing cannot be opened the flag stays, and a later call tries
// again.
void StepPreviewOverlay(double passMs) {
  PreviewOverlay& o = Overlay();
  if (o.flag == 0) return;
  const bool loading = o.flag == 1 && Hover().item == o.item && Hover().state == 2;
  if (!gfx::IsImage(o.page) || !gfx::StartDrawing(gfx::ImageOutput(o.page))) return;
  if (!loading) {
    RemoveOverlay(o.page);
    gfx::StopDrawing();
    if (gui::IsGadget(o.control)) gui::SetGadgetImage(o.control, o.page);
    o.item = nullptr;
    return;
  }
  const int before1 = static_cast<int>(o.phase1), before2 = static_cast<int>(o.phase2);
  // One frame takes 45 milliseconds: a pass of 90 moves two frames on. The page is painted only
  // when a phase reaches another whole number.
  o.phase1 += static_cast<float>(passMs / 45.0);
  o.phase2 += static_cast<float>(passMs / 45.0);
  if (o.phase1 > 9) o.phase1 = 0;
  if (o.phase2 > 9) o.phase2 = 0;
  if (static_cast<int>(o.phase1) != before1 || static_cast<int>(o.phase2) != before2) {
    // The frames are drawn with alpha, so without the background put back first the old frame
    // would show through the new one.
    if (o.saved) gfx::DrawImage(o.saved, o.x - 7, o.y + 1);
    DrawOverlayFrame();
    gfx::StopDrawing();
    if (gui::IsGadget(o.control)) gui::SetGadgetImage(o.control, o.page);
    return;
  }
  gfx::StopDrawing();
}

}  // namespace v1
