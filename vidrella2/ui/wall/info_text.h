// The information text block of a clip: its text laid out word by word in lines narrower than
// the block, at most five, the last one cut with "..." when the text goes on. It is drawn into
// the information picture, which the wall lays over the playing tile while the clip
// information is shown.
#pragma once

#include <functional>
#include <vector>

#include "platform/gfx/images.h"
#include "platform/text/text.h"

namespace v2::ui {

inline constexpr int kInfoLineWidth = 661, kInfoLines = 5;
inline constexpr int kInfoImageWidth = 1100, kInfoImageHeight = 850;
// The picture covers the tile's frame at ten times its size (the tile lies 50 pixels in on
// every side). The player takes the tile's top left 65 %, so the text block starts under it.
inline constexpr int kInfoTextX = 60, kInfoTextY = 565;

// Lines of `text` (words split at blanks) for a pen of `measure`.
std::vector<txt::Text> WrapInfoText(txt::View text, const std::function<int(txt::View)>& measure);

struct InfoPictureStyle {
  int font = 0;                                  // the wall's text font
  gfx::Colour text = gfx::Rgb(255, 255, 255);
  int infoImage = 0;                             // the skin's information image, drawn beside the player
  gfx::Colour clear = gfx::Rgb(232, 42, 140);    // the sprite's transparent colour
};

// Draws the information picture into `sprite` (cleared first) with `text` as its text block,
// when `key` (the item shown) or the sprite differs from the ones drawn last, or when forced.
// True when it drew.
bool ShortenText(txt::View text, txt::View key, int sprite, bool force, const InfoPictureStyle& style);

}  // namespace v2::ui
