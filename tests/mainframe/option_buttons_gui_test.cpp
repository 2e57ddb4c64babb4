// The settings page's download-manager button on the test display: a click on it asks the main
// process, through the real channel control, to open the download manager's settings; the
// other toggles send only their setting.
#include <gtest/gtest.h>

#include "platform/gui/xwin.h"
#include "platform/screen/screen.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/app/video_manager.h"
#include "vidrella2/ui/pages/option_buttons.h"

using namespace v2::ui;

namespace {

void ClickOption(int i) {
  int x, y;
  OptionButtonPlace(i, 0, 0, 0, x, y);
  OptionButtonsMouse(x + 2, y + 2, true, 0, 0, 0);
  OptionButtonsMouse(-100, -100, false, 0, 0, 0);
}

TEST(OptionButtonsOnTheChannel, DownloadManagerButtonAsksForItsSettings) {
  const xwin::WindowId edit = xwin::CreatePlainWindow();
  ASSERT_NE(edit, 0u);
  v2::Channel().parentInputEdit = edit;
  OpenDownloadManagerWindow(u"0|0|0|0|0");
  ASSERT_NE(OptionButtons()[kOptionDownloadManager].sprites[0], 0);
  ClickOption(kOptionDownloadManager);
  EXPECT_EQ(xwin::TakeText(edit), u"ChangeClipManagerSettings\x01");
  ClickOption(kOptionHighestQuality);
  EXPECT_EQ(txt::StringField(xwin::TakeText(edit), 1, u"\x01"), u"setsetting");
  v2::Channel().parentInputEdit = 0;
  xwin::DestroyWindow(edit);
}

// A right press on the HD filter button offers the three filter modes; the one chosen is sent
// and the button shows whether a filter is on. A right press elsewhere opens nothing.
TEST(OptionButtonsOnTheChannel, TheHdFilterMenuSetsTheMode) {
  const xwin::WindowId edit = xwin::CreatePlainWindow();
  ASSERT_NE(edit, 0u);
  v2::Channel().parentInputEdit = edit;
  OpenDownloadManagerWindow(u"0|0|0|2|0");
  ASSERT_TRUE(OptionButtons()[kOptionHdFilter].on);
  int x, y;
  OptionButtonPlace(kOptionHighestQuality, 0, 0, 0, x, y);
  EXPECT_FALSE(OptionButtonsRightPress(x + 2, y + 2, 0, 0, 0));
  OptionButtonPlace(kOptionHdFilter, 0, 0, 0, x, y);
  ASSERT_TRUE(OptionButtonsRightPress(x + 2, y + 2, 0, 0, 0));
  struct Case {
    int item;
    const char16_t* mode;
    bool on;
  };
  for (const Case& c : {Case{102, u"1", true}, Case{101, u"0", false}, Case{103, u"2", true}}) {
    ASSERT_TRUE(OptionButtonsRightPress(x + 2, y + 2, 0, 0, 0));
    v2::VideoManagerMenuItem(c.item);
    const txt::Text sent = xwin::TakeText(edit);
    EXPECT_EQ(txt::StringField(sent, 1, u"\x01"), u"setsetting") << c.item;
    const txt::Text argument = txt::StringField(sent, 2, u"\x01");
    EXPECT_EQ(txt::StringField(argument, 1, u"\x03"), u"3") << c.item;
    EXPECT_EQ(txt::Val(txt::StringField(argument, 2, u"\x03")), txt::Val(c.mode)) << c.item;
    EXPECT_EQ(OptionButtons()[kOptionHdFilter].on, c.on) << c.item;
  }
  v2::Channel().parentInputEdit = 0;
  xwin::DestroyWindow(edit);
}

}  // namespace
