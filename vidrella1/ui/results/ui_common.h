// Pictures, fonts and colours of the plain (unskinned) windows, and the result tile.
#pragma once

#include <functional>

#include "platform/gfx/images.h"
#include "vidrella1/core/program_state.h"

namespace v1 {

// The start-up fonts (Arial): 6, 7, 8, 8 bold, 9, 9 bold, 10 bold.
struct Fonts {
  int arial6 = 0, arial7 = 0, arial8 = 0, arial8Bold = 0, arial9 = 0, arial9Bold = 0, arial10Bold = 0;
  int arial10 = 0, arial7Bold = 0;
  int smaller[4] = {0, 0, 0, 0};  // tried in turn for a state text too wide for its tile
  int fallingA[6] = {};  // index 1 to 5: plain, 8 - index points
  int fallingB[6] = {};  // index 0 to 5: plain, 8 - index points
  int fallingC[9] = {};  // index 0 to 8: bold, 9 - index points
  int turned = 0;        // 13 pixels bold, for captions drawn turned by 90 degrees
};
Fonts& UiFonts();
// The start-up fonts in two parts, so that the splash shows between them: part 1 the sizes
// the splash needs first, part 2 the rest with the falling-size tables and the turned font.
// A font already loaded is kept.
void LoadStartFonts(int part);
void LoadUiFonts();

// Tile colours: the loaded skin's, else these (the default skin's values).
struct TileColours {
  gfx::Colour background = gfx::Rgb(30, 30, 30), border = gfx::Rgb(90, 90, 90), borderSel = gfx::Rgb(207, 4, 4);
  gfx::Colour infoText = gfx::Rgb(200, 200, 200), length = gfx::Rgb(255, 255, 255),
              lengthBack = gfx::Rgb(0, 0, 0), viewers = gfx::Rgb(220, 220, 220),
              viewersBack = gfx::Rgb(20, 20, 20), rating = gfx::Rgb(207, 4, 4), ratingBack = gfx::Rgb(60, 60, 60),
              position = gfx::Rgb(255, 255, 255), name = gfx::Rgb(230, 230, 230), nameSel = gfx::Rgb(255, 255, 255),
              nameSelBack = gfx::Rgb(150, 20, 20);
};
const TileColours& Colours();

// A flat button picture with a centred caption (a registry-chosen image number).
int ButtonImage(View caption, int width, int height);

// The pictures of a picture control: normal, under the mouse, pressed (for a tab: current),
// and shown while it cannot be used.
struct PictureSet {
  int normal = 0, hover = 0, pressed = 0, disabled = 0;
};
// A picture gadget following the press protocol; it remembers the picture it shows so that a
// picture is set only when it changes.
struct PictureControl {
  int gadget = 0;
  int shown = 0;
};
// Sets `image` on the control unless it already shows it.
void ShowPicture(PictureControl& control, int image);

// The pictures of the main window's and the player windows' picture controls. The skin fills
// them when it is loaded; PlainPictures() makes flat stand-ins for the ones still empty.
struct WindowPictures {
  PictureSet close, minimize, maximize, restore;
  PictureSet mainTabs[6];
};
WindowPictures& Pictures();
void PlainPictures();

// The pictures of a tile besides the preview: the local-file marks and the viewers' eye.
struct TilePictures {
  int large = 0, small = 0, eye = 0;
};
TilePictures& LocalFilePictures();
void LoadTilePictures(View programFolder);

// Draws one 108 x 103 tile of `item` at (x, y) into the current drawing output, which is the
// picture `page` shown by the picture gadget `control` (0 and 0 for a tile drawn elsewhere).
// A highlighted tile's title box stays inside `controlWidth` (0: the output's width);
// `hoverRect`, when given, receives left, top, right, bottom of what the highlighted tile
// covers. With the clip preview on, a highlighted tile of a control asks for the hover
// preview, shows it while it plays, and carries the loading animation while it loads.
void DrawListLine(ResultItem* item, int x, int y, bool highlighted);
void DrawListLine(ResultItem* item, int x, int y, bool highlighted, int control, int page, int controlWidth,
                  int* hoverRect);

// The loading animation over the tile whose clip preview loads: the page picture it is drawn
// on, the background saved under it and the two frame phases.
struct PreviewOverlay {
  int flag = 0;  // 1 shown, -1 to be removed, 0 none
  int x = 0, y = 0;
  int page = 0, control = 0;
  const ResultItem* item = nullptr;
  int saved = 0;
  float phase1 = 0, phase2 = 0;
};
PreviewOverlay& Overlay();
// Main loop, each pass: turns the animation by the pass time, or takes it away once the
// preview no longer loads.
void StepPreviewOverlay(double passMs);
// Main loop, each pass: starts the preview thread once the mouse has rested long enough
// (`restMs`), hands the page to the preview's player once it is ready (state 1, then 100),
// shows the preview window over the tile once the player started it (3), fetches a stream
// the player could not play into the cache and plays that copy (5), counts the seconds it
// plays and withdraws a failed request.
void HoverPreviewStep(int restMs);
// The current portal's status text and, while it is in the enlarged view, the view's header.
void UpdateResultsHeader();

// Text rules of the tiles, with the width measure of the font in use.
Text ShortenPlayCount(View plays, const std::function<int(View)>& width);
Text FitTileTitle(View title, const std::function<int(View)>& width);
int HoverBoxLeft(int x, int textWidth, int controlWidth);
int RatingBarWidth(int rating);
// A portal's status text ("", "1 Clip", "n Clips") and the enlarged view's header.
Text ResultsStatusText(int count);
Text ResultsHeaderText(View searchText, int firstOrdinal, int lastIndex, int count);
// A wheel turn of `delta` (120 a notch) as pixels to scroll up. ScrollAreaByWheel moves a
// scroll area by it and returns its new position; ScrollResultsByWheel scrolls the main
// window's page that is shown (the main loop hands it every wheel turn).
int WheelStep(int delta);
int ScrollAreaByWheel(int delta, int scrollArea);
void ScrollResultsByWheel(int delta);
// The category list's scroll after a wheel step (`step` pixels, up when positive): up only
// while it is scrolled, down only while rows lie below its window less 45, within both ends.
float WheelCategoryScroll(float offset, int step, int listHeight, int windowHeight);

// Forgets every hovered tile and marks every strip and the grid for drawing again.
void InvalidateAllResultItems();
// Scales `source` onto `target` (width x height, filled magenta first) keeping borders of
// borderX x borderY unscaled; the inner parts map onto each other.
void DrawBorderedImage(int target, int source, int width, int height, int borderX, int borderY);

}  // namespace v1
