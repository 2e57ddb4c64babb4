// Floating player windows: one per play job, the video area given to the Flash host thread.
#pragma once

#include "vidrella1/core/program_state.h"

namespace v1 {

// Opens a player window at 0, 0 and asks the Flash host thread for its player; null when the
// window cannot be opened. `flashCreated` of the result is -2 when no player could be made.
PlayerWindow* CreatePlayerWindow(int width, int height, View title, PlayJob& job);
PlayerWindow* FindPlayerWindow(int window);
void SetPlayerLabel(PlayerWindow& w, View text);
// Releases the player, closes the window and lets go of its job.
void ClosePlayerWindow(PlayerWindow* w);
// Closes the windows whose close was asked for by their events.
void ClosePlayerWindowsOnRequest();
// One queued event for whichever player window it concerns.
void HandlePlayerWindowEvent(int window, int event, int type, int gadget);

}  // namespace v1
