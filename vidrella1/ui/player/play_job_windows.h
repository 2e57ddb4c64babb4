// The play jobs in their player windows: a pending job gets its window, its video or the
// stream look-up, an advert chosen to play first counts down in the window's info bar, and a
// resolved stream or the notice of its failure goes to the window.
#pragma once

namespace v1 {

// Main loop: opens pending jobs in player windows, starts their resolution and hands resolved
// streams to the player.
void ProcessPlayJobs();

}  // namespace v1
