// The caption under the focused wall tile: its title and length, or, for an advert, the
// advert's name and the seconds until the video starts.
#pragma once

#include "platform/gfx/draw.h"
#include "platform/text/text.h"

namespace v2 {
struct AdRecord;
}
namespace wall {
struct WallItem;
struct WallSkin;
}

namespace v2::ui {

struct CaptionTexts {
  txt::Text title;
  gfx::Colour colour = 0;
  txt::Text second;  // "" when the tile's length is unknown
};
// `advertRemaining`: seconds left of the playing advert (used only while one plays).
CaptionTexts FocusCaptionTexts(const wall::WallItem& item, const v2::AdRecord* playingAdvert, double advertRemaining,
                               const wall::WallSkin& skin);

// The playing clip's time as the main process reports it, for the advert countdown.
struct PlayClock {
  double playTime = 0;     // "ClipPlayTime"
  double duration = 0;     // "setvideoinfo", 0 while unknown
  long lastShown = -1;     // the countdown last drawn, in whole seconds
};
PlayClock& CaptionPlayClock();
// Notes "ClipPlayTime" and "setvideoinfo"; every other word is left alone. The words go on to
// their other readers either way.
void NotePlayTimeCommand(const txt::Text& word, const txt::Text& argument);
// Seconds left of a playing advert: of the reported length when known, else of the advert's
// own time; never below 0.
double AdvertRemaining(const v2::AdRecord& advert, const PlayClock& clock);

// Redraws the 1000 x 20 caption sprite of the focused tile (video manager); nothing without a
// focused tile. The wall shows it under the playing tile.
void DrawTimeColumn(double advertRemaining = 0);
// Once per pass of the video manager: redraws the caption when the focused tile, its texts or
// the playing advert changed, and takes a play notice away once its time is up.
void FocusCaptionPass();

// Why a clip could not play, shown where it was to play (the middle of the wall) for a few
// seconds; nothing for an empty text.
void ShowPlayNotice(txt::View text);
constexpr int64_t kPlayNoticeMs = 8000;

}  // namespace v2::ui
