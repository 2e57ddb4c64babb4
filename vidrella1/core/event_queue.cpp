/*
 * Copies the event the widget layer returned last into a record on one program-wide queue, so
 * QueueWindowEvent has to run right after the wait, before another event is taken.
 */
#include "vidrella1/core/event_queue.h"

#include "platform/gui/gui.h"

namespace v1 {

std::vector<QueuedEvent>& EventQueue() {
  static std::vector<QueuedEvent> q;
  return q;
}

int QueueWindowEvent(int event) {
  if (event == 0) return 0;
  QueuedEvent e;
  e.window = gui::EventWindow();
  e.gadget = gui::EventGadget();
  e.menuItem = e.gadget;
  e.event = event;
  e.data = gui::EventData();
  e.type = gui::EventType();
  e.x = gui::EventX();
  e.y = gui::EventY();
  if (event == gui::kEventDrop) {
    e.dropKind = gui::EventDropType();
    if (e.dropKind == gui::kDropFiles) e.droppedFiles = gui::EventDropFiles();
    if (e.dropKind == gui::kDropText) e.droppedText = gui::EventDropText();
  }
  EventQueue().push_back(std::move(e));
  return 0;
}

int WaitAndQueueEvent(int ms) {
  const int event = gui::WaitWindowEvent(ms);
  QueueWindowEvent(event);
  // The event is already queued when it is returned, so a caller must not queue it again.
  return event;
}

}  // namespace v1
