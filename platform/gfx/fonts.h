// Fonts by face name, size in points and style, addressed by numbers like images.
//
// Faces resolve through fontconfig; "Arial" resolves to Liberation Sans, its metric twin, so
// text widths (which decide layout and cut rules) come out as the programs expect. Sizes are in
// points at 96 DPI, rounded to whole pixels: 8 points is an 11-pixel em. Glyph advances are
// hinted to whole pixels, so widths are integers and do not depend on the drawing position.
// Fonts can be used from any thread; one font number must not be freed while another thread
// measures or draws with it.
#pragma once

#include "platform/gfx/images.h"
#include "platform/text/text.h"

#include <string>

namespace gfx {

enum FontStyle : unsigned { kFontNormal = 0, kFontBold = 1, kFontItalic = 2 };

// Returns the font number (>= 1), or 0 when the face is empty or the size is not 1..500.
int LoadFont(int id, txt::View face, int points, unsigned style = kFontNormal);
// The same with the em size given in pixels (fonts specified by height rather than points).
int LoadFontPixels(int id, txt::View face, int pixels, unsigned style = kFontNormal);
void FreeFont(int id);
bool IsFont(int id);
// The em size in pixels (round(points x 96 / 72), or as given to LoadFontPixels).
int FontPixelSize(int id);
// The face that fontconfig chose, e.g. "Liberation Sans" for "Arial" (for diagnostics and tests).
std::string FontResolvedFamily(int id);

// Measurements without a drawing output: width of the text's advance, and the line height
// (ascent + descent). Both 0 for an unknown font.
int MeasureTextWidth(int font, txt::View text);
int MeasureTextHeight(int font, txt::View text);

}  // namespace gfx
