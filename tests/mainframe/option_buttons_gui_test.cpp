// The settings page's download-manager button on the test display: a click on it asks the main
// process, through the real channel control, to open the download manager's settings; the
// other toggles send only their setting.
#include <gtest/gtest.h>

#include "platform/gui/xwin.h"
#include "platform/screen/screen.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/ui/option_buttons.h"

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

}  // namespace
