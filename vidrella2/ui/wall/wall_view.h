// The wall in the video manager's window: takes the manager's results into the wall's items,
// reads the mouse, runs the per-frame update and draws the frame.
#pragma once

#include "platform/text/text.h"

namespace wall {

// Makes the wall the video manager's frame (its drawing hook) and keeps frames coming while
// the wall animates or loads.
void InstallVideoWall();
// One frame: results in, mouse, update, drawing. Called by the video manager's loop.
void VideoWallFrame();
// The wall takes the size of the video manager's window (the screen's at most), as each frame
// does first.
void TakeWindowSize();
// Brings the wall's items in line with the video manager's results and tab; true when the
// wall list changed.
bool SyncWallWithResults();
// The words of the main process that belong to the wall; false for any other word.
// Frees the tiles of a closed tab with their pictures.
void ForgetTab(int tab);
bool TakeWallCommand(const txt::Text& word, const txt::Text& argument);

}  // namespace wall
