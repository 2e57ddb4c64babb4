// The search field's hint: an empty field shows the language's word for "search" in the skin's
// dimmer colour, which goes as soon as the user takes the field, and each tab keeps the text
// the user left in the field.
#pragma once

#include "platform/text/text.h"

namespace v2::ui {

// Shows `text` in the search field; "" shows the hint.
void ShowSearchText(txt::View text);
// What the user typed; "" while the hint shows.
txt::Text SearchFieldText();
// After a language change: a hint still shown takes the new language. A field that has the
// focus keeps showing its hint until the user types, so the focus is not asked.
void RenderSearchHint();
// Once per pass of the main loop: the hint goes when the field gets the focus or the user
// typed over it, and comes back when the field loses the focus empty.
void UpdateTitleGadget();

}  // namespace v2::ui
