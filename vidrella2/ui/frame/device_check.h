// Whether the main process's screen still shows what is drawn on it, and what the program does
// when it no longer does: the video manager rebuilds its own screen, the main window its screen
// and skin, and the current section is shown again.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/text/text.h"
#include "vidrella2/ui/wall/wall_mouse.h"

namespace v2 {

struct MainDispatcher;

namespace ui {

// Draws a 1 x 1 test sprite at (20, 20) of the screen, reads it back, puts the old pixel back and
// reads the sprite's own pixel. False when drawing cannot start or a read gives another colour.
bool ProbeScreen();

// The main process's check, probing with ProbeScreen.
wall::DeviceCheck& MainDeviceCheck();

struct DeviceFailHooks {
  std::function<void(txt::View record)> send;  // one record to the video manager
  std::function<void(bool disable)> disableMainWindow;
  std::function<bool()> reloadMainSkin;        // false: no screen could be opened again
  std::function<bool()> managerConnected;
  std::function<void()> endProgram;            // does not return in the program
};

// Runs the check (`foreground` names the window in front); when the screen is no longer usable,
// or a painter found it could not draw, everything is rebuilt and the check starts afresh.
// True when a failure was handled.
bool ReportDirectXFail(MainDispatcher& d, wall::DeviceCheck& c, uint64_t foreground, int64_t now,
                       const DeviceFailHooks& h);

}  // namespace ui
}  // namespace v2
