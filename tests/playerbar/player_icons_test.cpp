// The player's buttons of the main window's bottom bar against captured hooks: which words go
// where, that clip actions wait for a loaded clip, and that the clip information moves the
// player into the tile's glow.
#include <gtest/gtest.h>

#include <algorithm>

#include <vector>

#include "vidrella2/ui/menus/category_popup.h"
#include "vidrella2/ui/frame/main_frame.h"
#include "vidrella2/ui/player/player_icons.h"
#include "vidrella2/ui/frame/skin_gadgets.h"

using namespace v2;
using namespace v2::ui;
using txt::Text;

namespace {

struct Captured {
  std::vector<Text> sent, manager, told;
  int placed = 0;
};

void Hook(MainDispatcher& d, Captured& c) {
  d.hooks.send = [&c](txt::View r) { c.sent.emplace_back(r); };
  d.hooks.sendClipManager = [&c](txt::View r) { c.manager.emplace_back(r); };
  d.hooks.placePlayerWindow = [&c](int, int, int, int) { ++c.placed; };
}

constexpr int Icon(skin::PlayerIcon i) { return int(kButtonIcon0) + int(i); }

TEST(PlayerIcons, ClipActionsWaitForALoadedClip) {
  MainDispatcher d;
  Captured c;
  Hook(d, c);
  d.player.pageUrl = u"http://v/1";
  for (int slot : {Icon(skin::kIconDownloadManager), Icon(skin::kIconFavourite), int(kButtonPlay)})
    EXPECT_TRUE(PlayerButtonClicked(d, slot));
  EXPECT_TRUE(c.sent.empty());
  EXPECT_TRUE(c.manager.empty());
  EXPECT_FALSE(TheCategoryPopup().open);
  EXPECT_FALSE(PlayerButtonClicked(d, kButtonSearch));  // not the player's
  EXPECT_TRUE(PlayerButtonClicked(d, Icon(skin::kIconOverview)));
  EXPECT_EQ(c.sent, std::vector<Text>{u"stopplayview\x01"});
}

TEST(PlayerIcons, DownloadGoesToBothManagers) {
  MainDispatcher d;
  Captured c;
  Hook(d, c);
  d.player.st.playerState = 2;
  d.player.pageUrl = u"http://v/1";
  d.player.st.title = u"Clip";
  d.player.thirdText = u"http://v/1.jpg";
  PlayerButtonClicked(d, Icon(skin::kIconDownloadManager));
  EXPECT_EQ(c.manager, std::vector<Text>{u"download\x01http://v/1\x03" u"Clip\x03http://v/1.jpg"});
  EXPECT_EQ(c.sent, std::vector<Text>{u"adddownload\x01http://v/1\x03" u"Clip\x03http://v/1.jpg"});
  // A clip without an address has nothing to download.
  d.player.pageUrl.clear();
  PlayerButtonClicked(d, Icon(skin::kIconDownloadManager));
  EXPECT_EQ(c.manager.size(), 1u);
}

TEST(PlayerIcons, ClipInformationTogglesAndPlacesThePlayerAgain) {
  MainDispatcher d;
  Captured c;
  Hook(d, c);
  PlayerButtonClicked(d, Icon(skin::kIconInfo));
  EXPECT_TRUE(d.clipInfos);
  EXPECT_EQ(c.placed, 0);  // no player shown: nothing to move
  d.player.st.playerState = 2;
  d.player.windowPlaced = true;
  PlayerButtonClicked(d, Icon(skin::kIconInfo));
  EXPECT_FALSE(d.clipInfos);
  EXPECT_EQ(c.placed, 1);
  EXPECT_EQ(c.sent, (std::vector<Text>{u"showclipinfos\x01", u"hideclipinfos\x01"}));
}

TEST(PlayerIcons, AChooserThatCannotOpenLetsTheWallGoOn) {
  // Without a display the popup window cannot be made: the wall is never paused for it, or the
  // pause is taken back.
  MainDispatcher d;
  Captured c;
  Hook(d, c);
  d.player.st.playerState = 2;
  MainFrame().tellManager = [&c](txt::View w) { c.told.emplace_back(w); };
  PlayerButtonClicked(d, Icon(skin::kIconFavourite));
  MainFrame().tellManager = nullptr;
  if (TheCategoryPopup().open) GTEST_SKIP() << "a display is available here";
  const int pauses = int(std::count(c.told.begin(), c.told.end(), Text(u"pause")));
  EXPECT_EQ(pauses, int(std::count(c.told.begin(), c.told.end(), Text(u"resume"))));
  EXPECT_TRUE(c.told.empty() || c.told.back() == u"resume");
}

}  // namespace
