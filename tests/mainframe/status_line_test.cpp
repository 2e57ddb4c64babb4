// The hint line under the control bar: durations, hints of the hovered buttons, and the play
// time when nothing is hovered.
#include <gtest/gtest.h>

#include "vidrella2/ui/frame/skin_gadgets.h"
#include "vidrella2/ui/player/status_line.h"

using namespace v2::ui;

namespace {

TEST(StatusLine, FormatDuration) {
  struct Case {
    double seconds;
    bool hours;
    const char16_t* text;
  };
  for (Case c : {Case{0, false, u"0:00"}, Case{75, false, u"1:15"}, Case{605.9, false, u"10:05"},
                 Case{3725, false, u"1:02:05"}, Case{75, true, u"0:01:15"}, Case{-3, false, u"0:00"},
                 Case{36000, false, u"10:00:00"}}) {
    EXPECT_EQ(FormatDuration(c.seconds, c.hours), c.text) << c.seconds;
  }
}

TEST(StatusLine, HintOrPlayTime) {
  StatusLine line;
  StatusInput in;
  EXPECT_FALSE(UpdateStatusText(line, in));  // idle, nothing hovered: empty
  in.playerState = 2;
  in.position = 65;
  in.duration = 200;
  EXPECT_TRUE(UpdateStatusText(line, in));
  EXPECT_EQ(line.text, u"- 1:05 / 3:20 -");
  EXPECT_TRUE(line.isTime);
  EXPECT_FALSE(UpdateStatusText(line, in));
  in.hoveredSlot = kButtonIcon0 + 1;
  EXPECT_TRUE(UpdateStatusText(line, in));
  EXPECT_EQ(line.text, u"- Full screen -");
  EXPECT_FALSE(line.isTime);
  in.fullScreen = true;
  UpdateStatusText(line, in);
  EXPECT_EQ(line.text, u"- Leave full screen -");
  in.hoveredSlot = kButtonPlaylist;
  in.playlistShown = true;
  UpdateStatusText(line, in);
  EXPECT_EQ(line.text, u"- Hide playlist -");
  // A button without a hint (the title bar's close box) shows the time again.
  in.hoveredSlot = kButtonClose;
  UpdateStatusText(line, in);
  EXPECT_TRUE(line.isTime);
}

}  // namespace
