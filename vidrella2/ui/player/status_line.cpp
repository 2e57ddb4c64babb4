/*
 * Builds the line of text that goes with the control bar and hands it to the frame's state when it
 * differs from the last one. Each pass gathers the hovered slot, the window flags and the player's
 * clock into a StatusInput; a button hint wins over the clock, and with neither the line is empty.
 * The StatusLine kept between passes lets an unchanged pass end without touching the frame.
 */
#include "vidrella2/ui/player/status_line.h"

#include <cmath>

#include "vidrella2/core/download_channel.h"
#include "vidrella2/ui/dispatch/dispatcher.h"
#include "vidrella2/ui/frame/frame_paint.h"
#include "vidrella2/ui/frame/skin_gadgets.h"

namespace v2::ui {

using txt::Text;

Text FormatDuration(double seconds, bool withHours) {
  // The fraction is cut off, not rounded, and NaN also gives 0. 3725.9 becomes 3725, so h = 1, m =
  // 62 % 60 = 2, s = 5 and the text is "1:02:05".
  long total = seconds > 0 ? long(seconds) : 0;
  long h = total / 3600, m = total / 60 % 60, s = total % 60;
  auto two = [](long v) { return v < 10 ? u"0" + txt::Str(int64_t(v)) : txt::Str(int64_t(v)); };
  if (withHours || h > 0) return txt::Str(int64_t(h)) + u":" + two(m) + u":" + two(s);
  // No full hour is left here, so the minutes stay below 60: 59.9 gives "0:59".
  return txt::Str(int64_t(total / 60)) + u":" + two(s);
}

namespace {

Text Hint(const StatusInput& in) {
  // Empty for -1 and for any slot not listed, which UpdateStatusText takes as leave to show the
  // time.
  switch (in.hoveredSlot) {
    case kButtonIcon0 + 0: return LocalText("VDL_Back_to_Overview");
    case kButtonIcon0 + 1:
      return in.fullScreen ? LocalText("VDL_Leave_Full_screen") : LocalText("VDL_Full_screen");
    case kButtonIcon0 + 2: return LocalText("VDL_Add_favorit");
    case kButtonIcon0 + 3: return LocalText("VDL_Download_or_Convert_Video");
    case kButtonIcon0 + 4: return LocalText("VDL_Copy_URL");
    case kButtonIcon0 + 5: return LocalText("VDL_Visit_Website");
    case kButtonIcon0 + 6: return LocalText("VDL_Show_Info");
    case kButtonManager:
      return in.managerShown ? LocalText("VDL_Hide_ClipManager") : LocalText("VDL_Show_ClipManager");
    case kButtonEnterUrl: return LocalText("VDL_Enter_URL_Adress");
    case kButtonPlaylist:
      return in.playlistShown ? LocalText("VDL_Hide_Playlist") : LocalText("VDL_Show_Playlist");
    default: return Text();
  }
}

}  // namespace

bool UpdateStatusText(StatusLine& line, const StatusInput& in) {
  Text text;
  bool isTime = false;
  Text hint = Hint(in);
  if (!hint.empty()) {
    text = u"- " + hint + u" -";
  } else if (in.playerState == 2) {
    text = u"- " + FormatDuration(in.position, false) + u" / " + FormatDuration(in.duration, false) + u" -";
    isTime = true;
  }
  line.lastHovered = in.hoveredSlot;
  if (text == line.text && isTime == line.isTime) return false;
  line.text = text;
  line.isTime = isTime;
  return true;
}

void MainStatusPass(int hoveredSlot) {
  // Starts with an empty text, so a first pass without hover or playing clip changes nothing.
  static StatusLine line;
  const MainDispatcher& d = TheDispatcher();
  StatusInput in;
  in.hoveredSlot = hoveredSlot;
  in.fullScreen = d.hooks.fullScreen && d.hooks.fullScreen();
  in.managerShown = ClipManagerChannel().windowShown;
  in.playlistShown = Buttons()[kButtonPlaylist].marked;
  in.playerState = d.player.st.playerState;
  in.position = d.player.st.position;
  in.duration = d.player.st.duration;
  if (!UpdateStatusText(line, in)) return;
  FrameState& fs = Frame();
  fs.bar.status = line.text;
  fs.bar.statusIsTime = line.isTime;
  fs.flags.controlBar = true;
}

}  // namespace v2::ui
