// The about box of the video manager: the product line with its version and the credits,
// drawn into a 1024 x 512 picture for the language of the moment and shown over the wall while
// the about section is on; on a wall lower than the page, the wheel and the scroll column move it.
#pragma once

#include <utility>
#include <vector>

#include "platform/text/text.h"
#include "vidrella2/ui/wall/wall_scroll_column.h"

namespace v2::ui {

// Heading (with its ":") and the names under it, in order.
std::vector<std::pair<txt::Text, txt::Text>> AboutCredits();
// The product line: title + " (Version " + version + ")".
txt::Text AboutProductLine(txt::View title, txt::View version);

// Draws the about picture into `sprite` (1024 x 512).
void DrawAboutBox(int sprite, txt::View productLine);

void ShowAboutPage(bool show);
bool AboutPageShown();
// Once per pass: the fade and the page's place, and the picture made when it is missing.
// Returns the about page's alpha.
int AboutPagePass();
// Lets go of the picture: the next pass that shows the page draws it in the current language.
void ForgetAboutPicture();
// The page as the wall's scroll column serves it: false while it is not taller than the wall.
bool AboutColumnView(wall::ColumnView& v);
// The wheel over the shown page moves it, within its content.
void ScrollAboutPage(int wheelDelta);
// Inside the wall's 3D pass.
void DrawAboutPage(int wallWidth);

}  // namespace v2::ui
