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
// After a language change: a hint still shown in a field without the focus takes the new
// language.
void RenderSearchHint();
// Once per pass of the main loop: the hint goes when the field gets the focus or the user
// typed over it, and comes back when the field loses the focus empty.
void UpdateTitleGadget();

}  // namespace v2::ui
