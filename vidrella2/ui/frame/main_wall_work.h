// The main process's per-pass work for the wall and the player: the wall's scroll bar, the
// focus and mouse state it tells the video manager, and the player's control bar.
#pragma once

#include "vidrella2/ui/dispatch/dispatcher.h"

namespace v2 {

void RunMainWallWork(MainDispatcher& d);
// The focus and mouse state of one pass of the full-screen player.
void FullScreenFocusPass();

}  // namespace v2
