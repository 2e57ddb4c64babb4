// The focused tile's caption: title and length, adverts in their own colour with the countdown,
// and lengths that are not shown.
#include <gtest/gtest.h>

#include "vidrella2/core/advert_feed.h"
#include "vidrella2/app/video_manager.h"
#include "vidrella2/ui/wall/focus_caption.h"
#include "vidrella2/ui/wall/wall_model.h"

using namespace v2::ui;

namespace {

TEST(FocusCaption, TitleLengthAndAdverts) {
  wall::WallSkin skin;
  skin.captionColour = gfx::Rgb(1, 2, 3);
  wall::WallItem item;
  item.info.title = u"Clip";
  struct Case {
    const char16_t* duration;
    const char16_t* second;
  };
  for (Case c : {Case{u"03:15", u"03:15"}, Case{u"00:00", u""}, Case{u"-1", u""}, Case{u"", u""}}) {
    item.durationText = c.duration;
    CaptionTexts t = FocusCaptionTexts(item, nullptr, 0, skin);
    EXPECT_EQ(t.title, u"Clip");
    EXPECT_EQ(t.colour, skin.captionColour);
    EXPECT_EQ(t.second, c.second) << txt::ToUtf8(c.duration);
  }
  v2::AdRecord tileAd, playing;
  tileAd.name = u"Tile advert";
  playing.name = u"Playing advert";
  item.durationText = u"00:30";
  item.advertRecord = &tileAd;
  CaptionTexts t = FocusCaptionTexts(item, nullptr, 0, skin);
  EXPECT_EQ(t.title, u"Tile advert");
  EXPECT_EQ(t.colour, gfx::Rgb(255, 255, 100));
  EXPECT_EQ(t.second, u"00:30");
  // While an advert plays: its name and the seconds left, rounded.
  t = FocusCaptionTexts(item, &playing, 7.6, skin);
  EXPECT_EQ(t.title, u"Playing advert");
  EXPECT_EQ(t.second, u"Your video starts in 8 seconds");
}

// The countdown comes from the times the main process reports for the playing clip.
TEST(FocusCaption, AdvertCountdownFollowsTheReportedTimes) {
  PlayClock& clock = CaptionPlayClock();
  clock = PlayClock();
  v2::AdRecord ad;
  ad.time = 15;
  NotePlayTimeCommand(u"ClipPlayTime", u"22.4");
  // No length reported yet: the advert's own time, never below nothing.
  EXPECT_EQ(AdvertRemaining(ad, clock), 0.0);
  NotePlayTimeCommand(u"setvideoinfo", u"30\u0003Advert");
  EXPECT_NEAR(AdvertRemaining(ad, clock), 7.6, 1e-9);
  // A length that does not read as a number keeps the known one; other words change nothing.
  NotePlayTimeCommand(u"setvideoinfo", u"soon\u0003Advert");
  NotePlayTimeCommand(u"setvideoresolution", u"640\u0003480");
  EXPECT_EQ(clock.duration, 30.0);
  NotePlayTimeCommand(u"ClipPlayTime", u"3");
  EXPECT_NEAR(AdvertRemaining(ad, clock), 27.0, 1e-9);

  // The wall's pass takes the focused advert tile as the playing advert only while it plays,
  // and forgets the times once nothing plays.
  wall::WallItem tile;
  tile.advert = 1;
  tile.advertRecord = &ad;
  tile.info.title = u"Advert";
  wall::Wall().focused = &tile;
  v2::VM().playState = 2;
  FocusCaptionPass();
  EXPECT_EQ(wall::Wall().playingAdvert, &ad);
  v2::VM().playState = 0;
  FocusCaptionPass();
  EXPECT_EQ(wall::Wall().playingAdvert, nullptr);
  EXPECT_EQ(CaptionPlayClock().playTime, 0.0);
  wall::Wall().focused = nullptr;
}

}  // namespace
