/*
 * Draws the focused tile's caption and the short play notice into two sprites kept for reuse.
 * NotePlayTimeCommand stores reported times in one shared PlayClock; FocusCaptionPass turns them
 * into the seconds left of a playing advert and calls DrawTimeColumn when the visible text would
 * differ. ShowPlayNotice draws at once and leaves a deadline in the wall state, which a later pass
 * clears. Both raise w.redraw after changing what is shown.
 */
#include "vidrella2/ui/wall/focus_caption.h"

#include <algorithm>
#include <cmath>

#include "platform/screen/sprite.h"
#include "platform/screen/sprite3d.h"
#include "vidrella2/core/advert_feed.h"
#include "vidrella2/core/clock_utils.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/core/video_manager_state.h"
#include "vidrella2/ui/frame/skin_gadgets.h"
#include "vidrella2/ui/wall/wall_model.h"

namespace v2::ui {

using txt::Text;

CaptionTexts FocusCaptionTexts(const wall::WallItem& item, const v2::AdRecord* playingAdvert, double advertRemaining,
                               const wall::WallSkin& skin) {
  CaptionTexts c;
  // A tile's own advert gives the name and colour even while nothing plays; the countdown needs
  // playingAdvert.
  const v2::AdRecord* advert = playingAdvert ? playingAdvert : item.advertRecord;
  if (!advert) {
    c.title = item.Title();
    c.colour = skin.captionColour;
  } else {
    c.title = advert->name;
    c.colour = gfx::Rgb(255, 255, 100);
  }
  const Text& d = item.durationText;
  // An empty length, one starting with "-" and "00:00" count as unknown. The return comes before
  // the countdown, so such a tile shows none even while its advert plays.
  if (d.empty() || d[0] == u'-' || d == u"00:00") return c;
  if (playingAdvert) {
    const long shown = std::lround(advertRemaining);
    CaptionPlayClock().lastShown = shown;
    Text seconds = txt::Str(int64_t(shown));
    c.second = txt::ReplaceString(LocalText("VDL_Advertising_Text"), u"<time>", seconds);
  } else {
    c.second = d;
  }
  return c;
}

PlayClock& CaptionPlayClock() {
  static PlayClock c;
  return c;
}

void NotePlayTimeCommand(const Text& word, const Text& argument) {
  PlayClock& c = CaptionPlayClock();
  if (word == u"ClipPlayTime") {
    c.playTime = txt::ValF(argument);
  } else if (word == u"setvideoinfo") {
    // A length that does not read as a number leaves the known one.
    const Text field = txt::StringField(argument, 1, Text(1, v2::kFieldSeparator));
    const double d = txt::ValF(field);
    // "0" is accepted and makes the length unknown again, while a word that reads as 0 is ignored.
    if (!field.empty() && (d != 0 || field[0] == u'0')) c.duration = d;
  }
}

double AdvertRemaining(const v2::AdRecord& advert, const PlayClock& clock) {
  // With a reported length of 30 and a play time of 12.4, 17.6 seconds remain and the caption
  // shows 18. Without a report, the advert's own time takes the place of the 30.
  const double length = clock.duration > 0 ? clock.duration : double(advert.time);
  return std::max(0.0, length - clock.playTime);
}

void DrawTimeColumn(double advertRemaining) {
  wall::WallState& w = wall::Wall();
  if (!w.focused) return;
  // Tall enough for the title font's descenders: "g" and "y" keep their tails.
  constexpr int kWidth = 1000, kHeight = 28;
  static int sprite = 0;
  // The sprite is kept between calls and made again, with its 3D sprite, once the handle is no
  // longer valid.
  if (!sprite || !screen::IsSprite(sprite)) {
    sprite = screen::CreateSprite(gfx::kAny, kWidth, kHeight, screen::kSpriteTexture);
    if (!sprite) return;
    w.focusCaption3d = screen::CreateSprite3D(gfx::kAny, sprite);
    if (w.focusCaption3d) screen::ZoomSprite3D(w.focusCaption3d, kWidth, kHeight);
  }
  CaptionTexts c = FocusCaptionTexts(*w.focused, w.playingAdvert, advertRemaining, w.skin);
  if (!gfx::StartDrawing(screen::SpriteOutput(sprite))) return;
  gfx::Box(0, 0, kWidth, kHeight, w.skin.captionBackground);
  gfx::DrawingMode(gfx::kModeTransparent);
  if (w.skin.nameFont) gfx::DrawingFont(w.skin.nameFont);
  gfx::DrawText(0, 0, c.title, c.colour);
  int width = gfx::TextWidth(c.title);
  if (!c.second.empty()) {
    if (w.skin.smallFont) gfx::DrawingFont(w.skin.smallFont);
    gfx::DrawText(width + 2, 0, u"       -       " + c.second, c.colour);
  }
  gfx::StopDrawing();
  // The fill colour becomes transparent, leaving only the text over the wall.
  screen::TransparentSpriteColour(sprite, w.skin.captionBackground);
}

void ShowPlayNotice(txt::View text) {
  wall::WallState& w = wall::Wall();
  const Text shown = txt::Trim(text);
  if (shown.empty()) return;
  constexpr int kWidth = 1000, kHeight = 40;
  static int sprite = 0;
  if (!sprite || !screen::IsSprite(sprite)) {
    sprite = screen::CreateSprite(gfx::kAny, kWidth, kHeight, screen::kSpriteTexture);
    if (!sprite) return;
    w.playNotice3d = screen::CreateSprite3D(gfx::kAny, sprite);
    if (w.playNotice3d) screen::ZoomSprite3D(w.playNotice3d, kWidth, kHeight);
  }
  if (!gfx::StartDrawing(screen::SpriteOutput(sprite))) return;
  // A key colour apart from the caption background, so the plate behind the text stays visible
  // when the rest turns transparent.
  const gfx::Colour key = gfx::Rgb(255, 0, 255);
  gfx::Box(0, 0, kWidth, kHeight, key);
  if (w.skin.nameFont) gfx::DrawingFont(w.skin.nameFont);
  // The plate reaches 12 beyond the text on each side. Text 400 wide gives left 288 and a plate of
  // 424; at the limit of 976 the plate fills the whole 1000.
  const int textWidth = std::min(kWidth - 24, gfx::TextWidth(shown));
  const int left = (kWidth - textWidth) / 2 - 12;
  gfx::Box(left, 4, textWidth + 24, kHeight - 8, w.skin.captionBackground);
  gfx::DrawingMode(gfx::kModeTransparent);
  gfx::DrawText(left + 12, (kHeight - gfx::TextHeight(shown)) / 2, shown, w.skin.captionColour);
  gfx::StopDrawing();
  screen::TransparentSpriteColour(sprite, key);
  w.playNoticeUntil = v2::ClockMilliseconds() + kPlayNoticeMs;
  w.redraw = 1;
  v2::TestDumpLine("vm.log", u"playnotice " + shown);
}

void FocusCaptionPass() {
  wall::WallState& w = wall::Wall();
  if (w.playNoticeUntil && v2::ClockMilliseconds() >= w.playNoticeUntil) {
    w.playNoticeUntil = 0;
    w.redraw = 1;
  }
  // An advert tile that plays counts down to the video behind it.
  PlayClock& clock = CaptionPlayClock();
  const bool playing = v2::VM().playState == 2;
  // Resetting while nothing plays keeps one clip's time and length out of the next countdown.
  if (!playing) clock = PlayClock();
  // Worked out anew on each pass, so it drops to null as soon as play stops or the focus moves to
  // a tile that is no advert.
  w.playingAdvert = playing && w.focused && w.focused->advert ? w.focused->advertRecord : nullptr;
  const double remaining = w.playingAdvert ? AdvertRemaining(*w.playingAdvert, clock) : 0;
  static const wall::WallItem* shownItem = nullptr;
  static Text shownKey;
  if (!w.focused) {
    // Forgetting the tile makes the caption be drawn again when the focus returns to it, even with
    // the same texts.
    shownItem = nullptr;
    return;
  }
  // Holds the remaining time in whole seconds, so a countdown redraws when the rounded number
  // changes and not on every pass.
  Text key = w.focused->Title() + u"\n" + w.focused->durationText + u"\n" +
             (w.playingAdvert ? w.playingAdvert->name + u"\n" + txt::Str(int64_t(std::lround(remaining))) : Text()) +
             u"\n" + txt::Str(int64_t(w.playState));
  if (w.focused == shownItem && key == shownKey) return;
  shownItem = w.focused;
  shownKey = key;
  DrawTimeColumn(remaining);
  w.redraw = 1;
}

}  // namespace v2::ui
