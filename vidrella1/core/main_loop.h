// The endless main loop: each pass does its timed chores, collects up to 100 window events
// into the event queue, hands each to the main-window and player-window handlers, and then
// runs the searches' intake, the previews and the play jobs.
#pragma once

#include <vector>

#include "vidrella1/core/program_state.h"

namespace v1 {

// One collected window event.
struct QueuedEvent {
  int window = 0;
  int gadget = 0;
  int menuItem = 0;
  int event = 0;
  int data = 0;
  int type = 0;
  int dropKind = 0;
  Text droppedText;
  Text droppedFiles;
  int x = 0, y = 0;
};
std::vector<QueuedEvent>& EventQueue();
// Appends the event the widget layer returned last (nothing for 0).
int QueueWindowEvent(int event);

// Takes the single-instance hand-over text and acts on it; the message window goes back to
// idle. Called on every 15th pass.
void TakeHandOver();

// One pass of the loop.
void RunPass();
[[noreturn]] void RunMainLoop();

}  // namespace v1
