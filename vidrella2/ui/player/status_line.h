// The hint line under the player's control bar: what the hovered bar button does, or, with no
// button hovered and a clip playing, the play position and the clip's length.
#pragma once

#include "platform/text/text.h"

namespace v2::ui {

// Minutes and seconds (and hours when asked or when there are any), joined by ":"; every part
// but the first has two digits. Negative times count as 0.
txt::Text FormatDuration(double seconds, bool withHours);

struct StatusInput {
  int hoveredSlot = -1;       // a ButtonSlot of the frame, -1 none
  bool fullScreen = false;
  bool managerShown = false;  // the download manager's window is shown
  bool playlistShown = false;
  int playerState = 0;        // 2 playing
  double position = 0, duration = 0;
};
struct StatusLine {
  int lastHovered = -2;
  txt::Text text;
  bool isTime = false;
};
// True when the text changed.
bool UpdateStatusText(StatusLine& line, const StatusInput& in);

// The program's line: from the player and the hovered button into the control bar's painter.
void MainStatusPass(int hoveredSlot);

}  // namespace v2::ui
