// The player's buttons in the main window's bottom bar: back to the overview, full screen, the
// category chooser, download, copy the address, open the clip's page, the clip information,
// play and pause.
#pragma once

#include "vidrella2/ui/dispatch/dispatcher.h"

namespace v2::ui {

// A press on one of the main window's skin buttons (a ButtonSlot). False for the buttons that
// are not the player's.
bool PlayerButtonClicked(MainDispatcher& d, int slot);

// The clip information (and the glow of the wall's focused tile) on or off: the video manager is
// told and the player window takes its place for the new state.
void SetClipInformation(MainDispatcher& d, bool shown);

}  // namespace v2::ui
