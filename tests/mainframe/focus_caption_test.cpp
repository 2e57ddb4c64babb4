// The focused tile's caption: title and length, adverts in their own colour with the countdown,
// and lengths that are not shown.
#include <gtest/gtest.h>

#include "vidrella2/core/advert_feed.h"
#include "vidrella2/ui/focus_caption.h"
#include "vidrella2/ui/wall_model.h"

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

}  // namespace
