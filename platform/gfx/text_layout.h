// Shared between the font registry and the drawing calls: Pango layouts in a font.
#pragma once

#include "platform/text/text.h"

#include <pango/pangocairo.h>

namespace gfx::detail {

// A new layout holding `text` in font `font` (0 = the default font), made on the calling
// thread's measuring context. Caller unrefs it. Null for an unknown font.
PangoLayout* NewLayout(int font, txt::View text);
// The same on a drawing context (glyph positions then follow its transformation).
PangoLayout* NewLayoutFor(cairo_t* cr, int font, txt::View text);

}  // namespace gfx::detail
