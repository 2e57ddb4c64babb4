// The user's pick of another language while the program runs: the new texts go into the
// running windows, menus, banners and plug-ins.
#pragma once

#include "platform/text/text.h"

namespace v1 {

// The language selector: a row of 0 or more other than the current one becomes the current
// language, its texts are loaded and pushed into the windows. False when nothing changed.
bool SelectLanguageRow(int row);
// Re-labels the running user interface with the current texts.
void ApplyLanguage();

// The result-count label of a portal: "1 Clip", "12 Clips"; `previous` for none.
txt::Text ResultCountLabel(int count, txt::View previous);

}  // namespace v1
