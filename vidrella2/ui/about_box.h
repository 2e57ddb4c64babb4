// The about box of the video manager: the product line with its version and the credits,
// drawn once into a 1024 x 512 picture and shown over the wall while the about section is on.
#pragma once

#include <utility>
#include <vector>

#include "platform/text/text.h"

namespace v2::ui {

// Heading (with its ":") and the names under it, in order.
std::vector<std::pair<txt::Text, txt::Text>> AboutCredits();
// The product line: title + " (Version " + version + ")".
txt::Text AboutProductLine(txt::View title, txt::View version);

// Draws the about picture into `sprite` (1024 x 512).
void DrawAboutBox(int sprite, txt::View productLine);

void ShowAboutPage(bool show);
bool AboutPageShown();
// Once per pass: the fade, and the picture made on first use. Returns the about page's alpha.
int AboutPagePass();
// Inside the wall's 3D pass.
void DrawAboutPage(int wallWidth);

}  // namespace v2::ui
