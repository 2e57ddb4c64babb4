// The main process's per-pass player work: it turns the player host's reports into commands
// for the video manager, takes the stream list of a new play request, chooses the stream and
// starts the player page.
#pragma once

#include <cstdint>
#include <functional>

#include "outside/pexaro/player_host.h"
#include "platform/text/text.h"
#include "vidrella2/core/stream_lookup.h"

namespace v2 {

struct PlayerState {
  int playerState = 0;        // 0 idle, 1 loading, 2 playing
  int startResult = 0;        // 0 pending, 1 placed, -1 failed
  bool autostartDone = false;
  int seekState = 0;          // 0 none, 1 seek running, 2 seek done
  bool paused = false;
  bool ended = false;
  bool nextVideoSent = false;
  bool seekBarDragged = false;
  float duration = 0;
  float position = 0;
  int64_t reportTick = 0;
  float positionAtReport = 0;
  int64_t lastUserSeekTick = -100000;
  int loaded = 0;
  int total = 0;
  int videoWidth = 0;
  int videoHeight = 0;
  txt::Text mediaUrl;
  int chosenStream = 0;
  int volume = 100;
  float zoomToWindow = 0.0f;  // 1.0: wait for the wall's "zoomready" before placing the player
  bool hdOption = false;
  txt::Text title;
  txt::Text programFolder;    // ends with "/"
  int64_t lookupTick = 0;     // when the clip's stream look-up began; 0 while none runs
  int64_t pageTick = 0;       // when the player was handed the clip; 0 before
};

// A clip that cannot start ends with "playingfailed" and the reason for the user instead of
// leaving the loading picture up: the player must have opened the clip this long after it was
// handed over, and the look-up (bounded by the extractor's own time limit) must have answered.
constexpr int64_t kPlayerOpenBoundMs = 30000;
constexpr int64_t kLookupBoundMs = 150000;

// What the player work needs of the rest of the main process.
struct PlayerHooks {
  std::function<void(txt::View word, txt::View argument)> send;  // to the video manager
  std::function<void()> placePlayerWindow;
  std::function<void(bool playing)> showPlayState;  // play button hidden while playing
  std::function<void()> redrawBar;
  std::function<int64_t()> now;                     // milliseconds
  std::function<void(int ms)> pumpEvents;           // handle window events for that long
  // Log-in for a locked stream: the portal that claims the page and its display name, user
  // and password; the dialog's answer "name U+0003 user U+0003 password" or ""; storing the
  // account, logging in and telling the download manager; restarting the look-up.
  std::function<bool(txt::View pageUrl, txt::Text& name, txt::Text& user, txt::Text& password)> portalForPage;
  std::function<txt::Text(txt::View name, txt::View user, txt::View password)> loginDialog;
  std::function<void(txt::View name, txt::View user, txt::View password)> applyLogin;
  std::function<void()> restartLookup;
};

// The stream chosen from a stream-list text; the quality becomes the chosen stream number.
struct ChosenStream {
  txt::Text url;
  int quality = 0;
  txt::Text title;
  txt::Text lockedMark;
};
ChosenStream ChooseStream(txt::View streamText, bool hdOption);

void SetPlaying(PlayerState& st, PlayerHostRecord& rec, const PlayerHooks& hooks, bool playing, bool send);
void SetPlayPosition(PlayerState& st, PlayerHostRecord& rec, const PlayerHooks& hooks, float seconds);
void SetVolume(PlayerState& st, PlayerHostRecord& rec, int volume);

// One pass of the player work. `request` is the play request of the stream look-up.
void PlayerTick(PlayerState& st, PlayerHostRecord& rec, PlayRequest& request, const PlayerHooks& hooks);

// The texts "playingfailed" carries to the video manager, in the user's language: the page
// holds no playable video; the video could not be started.
txt::Text NoPlayableVideoText();
txt::Text NotStartedText();

// Decimal text of a position or duration as the commands carry it.
txt::Text SecondsText(float seconds);

}  // namespace v2
