// The information text block of a clip: its text laid out word by word in lines narrower than
// the block, at most five, the last one cut with "..." when the text goes on.
#pragma once

#include <functional>
#include <vector>

#include "platform/text/text.h"

namespace v2::ui {

inline constexpr int kInfoLineWidth = 661, kInfoLines = 5;
inline constexpr int kInfoImageWidth = 1100, kInfoImageHeight = 850;

// Lines of `text` (words split at blanks) for a pen of `measure`.
std::vector<txt::Text> WrapInfoText(txt::View text, const std::function<int(txt::View)>& measure);

// Draws the lines into `image` (cleared first) in the current font, when `key` differs from the
// one drawn last or when forced. True when it drew.
bool ShortenText(txt::View text, txt::View key, int image, bool force);

}  // namespace v2::ui
