// The window events the main loop collects: a wait anywhere in the program (a window dragged
// by hand, the Flash host's hand-over, a playlist's redraw) keeps what it takes from the
// widget layer here, so that the loop still sees every close and click.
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

// Waits at most `ms` for one window event and keeps it for the loop: the waits inside a
// hand-over (the Flash host's answer) must not swallow a close or a click.
int WaitAndQueueEvent(int ms);

}  // namespace v1
