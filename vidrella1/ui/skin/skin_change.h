// Switching first-generation skins while the program runs.
#pragma once

#include <functional>

#include "platform/text/text.h"

namespace v1 {

// A window's share of a skin change: gives it its new pictures, brushes, regions and places.
// Called in registration order after the new skin is loaded and the main background composed.
// `beforeCompose` steps run first, right after loading (closing the skinned dialogs).
void AddReskinStep(std::function<void()> step, bool beforeCompose = false);

// Frees the old skin, loads the current skin (P().settings.skinVariant), recomposes and
// re-skins every open window with the main window disabled, then drops the events that
// arrived meanwhile.
void ApplySkinChange();
// A click on entry `index` of the skin list: a selectable first-generation entry other than
// the current one is applied; true when it was. (A second-generation entry is the restart
// hand-over's business.)
bool ChooseSkinEntry(int index);

}  // namespace v1
