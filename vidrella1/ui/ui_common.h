// Pictures, fonts and colours of the plain (unskinned) windows, and the result tile.
#pragma once

#include "platform/gfx/images.h"
#include "vidrella1/core/program_state.h"

namespace v1 {

// The start-up fonts (Arial): 6, 7, 8, 8 bold, 9, 9 bold, 10 bold.
struct Fonts {
  int arial6 = 0, arial7 = 0, arial8 = 0, arial8Bold = 0, arial9 = 0, arial9Bold = 0, arial10Bold = 0;
};
Fonts& UiFonts();
void LoadUiFonts();

// Tile colours (the default skin's values).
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

// Draws one 108 x 103 tile of `item` at (x, y) into the current drawing output.
void DrawListLine(const ResultItem* item, int x, int y, bool highlighted);

}  // namespace v1
