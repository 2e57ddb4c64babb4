// The program's own child processes: the video manager that the main process starts and keeps
// alive, the search managers that the video manager starts, and the orderly quit and restart.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "platform/text/text.h"

namespace v2 {

// Bounds of the waits on the video manager during its start: how long it may do no work at
// all before it counts as stuck (WaitForPanelReply).
inline constexpr int kFirstReplyWaitMs = 20000;
inline constexpr int kReadyWaitMs = 20000;
// ... and how long it may take at most, working all along, before it counts as broken.
inline constexpr int kStartWaitCapMs = 300000;
inline constexpr int kRestartGuardMs = 1001;
// Starts of the video manager that may fail in a row before the program stops trying.
inline constexpr int kVideoManagerStartAttempts = 5;

// Main process. Starts (or restarts) the video manager; PollVideoManagerStart, called by the
// main loop, then runs the handshake to "ready". Returns false when it did nothing (a start
// runs, too soon after the last start, or given up); the main loop tries again later.
bool StartVideoManager(int afterRestart);
// One look at the reply slot of a running start: answers the handshake, ends the start when
// the child is ready, or gives the start up when the child died or hung.
void PollVideoManagerStart();
// True from the start of the child until it is ready or given up.
bool VideoManagerStarting();
// The main process's view of the video manager.
bool VideoManagerRunning();

// Main process: 0 quit, 1 quit and start again, 2 restart with splash and hand-over. Never
// returns.
[[noreturn]] void QuitProgram(int mode, int save);
// What the main process saves when the display goes away under it (no display calls).
void SaveAtDisplayLoss();

}  // namespace v2
