/*
 * Takes one clip from the stream reply to its end by exchanging fields with the player host
 * through a PlayerHostRecord. Each PlayerTick looks first for a start or a failure, then takes the
 * host's reports while the clip plays, and last takes a finished stream lookup, which picks a
 * stream and starts its page. informationFlag and statusFlag are handshakes: StartPage sets them
 * to 1, the tick acts on 2 and answers with 3. Between reports the position in PlayerState is
 * estimated from the clock.
 */
#include "vidrella2/ui/player_tick.h"

#include <cmath>
#include <cstdio>

#include "vidrella2/core/http_fetch.h"
#include "vidrella2/core/stream_lookup.h"

namespace v2 {

using txt::Text;
using txt::View;

Text SecondsText(float seconds) { return txt::StrF(seconds, 3); }

// The strict comparisons keep the first of equal entries: with qualities 360, 720 and 720 the HD
// option takes the first 720, otherwise 360 is taken. An extended reply without entries leaves the
// address empty, which TakeStreamList reports as a failure.
ChosenStream ChooseStream(View streamText, bool hdOption) {
  // The same reading as the count that decided whether to ask for more streams.
  const StreamReply reply = ReadStreamReply(streamText);
  ChosenStream chosen;
  chosen.title = reply.title;
  chosen.lockedMark = reply.lockedMark;
  if (!reply.extended) {
    chosen.url = reply.plainUrl;
    return chosen;
  }
  const ReplyStream* best = nullptr;
  const ReplyStream* low = nullptr;
  for (const ReplyStream& e : reply.entries) {
    if (!best || e.quality > best->quality) best = &e;
    if (!low || e.quality < low->quality) low = &e;
  }
  if (const ReplyStream* pick = hdOption ? best : low) {
    chosen.url = pick->url;
    chosen.quality = pick->quality;
  }
  return chosen;
}

// The request fields are filled in before PlayerRing is called. With `send` false the player is
// not rung, as at the end of a clip. Starting play renews reportTick and so reopens the 1500 ms in
// which PlayerTick estimates the position.
void SetPlaying(PlayerState& st, PlayerHostRecord& rec, const PlayerHooks& hooks, bool playing, bool send) {
  st.paused = !playing;
  if (playing) st.reportTick = hooks.now();
  if (hooks.showPlayState) hooks.showPlayState(playing);
  rec.playStateRequest = playing ? 1 : 0;
  rec.playRequestSend = send ? 1 : 0;
  if (send) PlayerRing(rec);
}

// The target is stored as the reported position too, so reading the record before the host's next
// report does not bring back the old place. lastUserSeekTick makes PlayerTick ignore reported
// positions for the next 4 seconds.
void SetPlayPosition(PlayerState& st, PlayerHostRecord& rec, const PlayerHooks& hooks, float seconds) {
  rec.seekPosition = seconds;
  rec.position = seconds;
  st.position = seconds;
  rec.seekRequest = 1;
  PlayerRing(rec);
  st.lastUserSeekTick = hooks.now();
  hooks.send(u"ClipPlayTime", SecondsText(seconds));
}

void SetVolume(PlayerState& st, PlayerHostRecord& rec, int volume) {
  st.volume = volume;
  rec.volume = volume;
  rec.volumeRequest = 1;
  PlayerRing(rec);
}

namespace {

bool IsWebStream(View url) {
  Text lower = txt::LCase(txt::Left(url, 8));
  return txt::StartsWith(lower, u"http://") || txt::StartsWith(lower, u"https://");
}

void Place(PlayerState& st, const PlayerHooks& hooks) {
  st.startResult = 1;
  if (hooks.placePlayerWindow) hooks.placePlayerWindow();
}

// Both flags and pageReady go to 0 before the addresses are replaced and are raised again only
// when the new ones are in place. In seekState 1 the host gets page command 2 instead, and
// mediaUrl keeps its earlier value.
void StartPage(PlayerState& st, PlayerHostRecord& rec, const PlayerHooks& hooks, const ChosenStream& chosen) {
  rec.statusFlag = 0;
  rec.informationFlag = 0;
  rec.pageReady = 0;
  if (st.seekState == 1) rec.pageRequestCommand = 2;
  else st.mediaUrl = chosen.url;
  st.chosenStream = chosen.quality;
  if (!chosen.title.empty()) st.title = chosen.title;
  // Encoding keeps an "&" inside the stream's address from ending the `file` parameter early.
  Text page = st.programFolder + u"Plugins/flenwick?file=" + UrlEncode(chosen.url) + u"&vol=" + txt::Str(st.volume);
  // The record owns both texts through plain pointers, so the old one is deleted before each
  // replacement.
  delete rec.streamUrl;
  rec.streamUrl = new Text(chosen.url);
  delete rec.pageAddress;
  rec.pageAddress = new Text(page);
  PlayerPutLoadSlot(rec, page);
  rec.informationFlag = 1;
  rec.statusFlag = 1;
  st.position = 0;
  hooks.send(u"ClipPlayTime", u"0");
  if (hooks.pumpEvents) hooks.pumpEvents(500);
  rec.pageReady = 1;
  // From here on PlayerTick takes another stream list only in seekState 1.
  rec.active = 1;
}

void TakeStreamList(PlayerState& st, PlayerHostRecord& rec, PlayRequest& request, const PlayerHooks& hooks) {
  Text text;
  {
    // The lock covers only the copy and the release of the buffer; choosing a stream and the login
    // dialog, which may wait for the user, run without it.
    std::lock_guard<std::mutex> lock(request.textLock);
    if (request.memory) text = request.memory->Text();
    request.memory.reset();
  }
  // Cleared before any of the exits below, so one reply is handled once.
  request.ready = 0;
  if (txt::Trim(text).empty()) {
    hooks.send(u"playingfailed", u"");
    return;
  }
  ChosenStream chosen = ChooseStream(text, st.hdOption);
  if (chosen.url == u"locked") {
    Text name, user, password;
    // A login is offered only outside a seek and when the page belongs to a known portal. An empty
    // answer falls through to the failure message.
    if (st.seekState == 0 && hooks.portalForPage && hooks.portalForPage(request.pageUrl, name, user, password)) {
      Text answer = hooks.loginDialog ? hooks.loginDialog(name, user, password) : Text();
      if (!answer.empty()) {
        hooks.send(u"login", answer);
        if (hooks.applyLogin)
          hooks.applyLogin(txt::StringField(answer, 1, u"\u0003"), txt::StringField(answer, 2, u"\u0003"),
                           txt::StringField(answer, 3, u"\u0003"));
        // With `active` at 0 again, PlayerTick accepts the reply of the restarted lookup.
        rec.active = 0;
        request.ready = 0;
        request.serial.fetch_add(1);
        rec.pageReady = 0;
        if (hooks.restartLookup) hooks.restartLookup();
        return;
      }
    }
    hooks.send(u"playingfailed", u"");
    return;
  }
  // The mark overrides even a usable address. It is tested after the login branch, so it leads
  // straight to the failure message without a dialog.
  if (chosen.lockedMark == u"true") chosen.url = u"locked";
  if (chosen.url.empty() || chosen.url == u"locked") {
    hooks.send(u"playingfailed", u"");
    return;
  }
  // The address comes from a web answer: the player gets web streams only, never a local file
  // or another scheme that it would open as well.
  if (!IsWebStream(chosen.url)) {
    std::fprintf(stderr, "vidrella: the stream list names no web stream (%s); the clip cannot play\n",
                 txt::ToUtf8(txt::Left(chosen.url, 80)).c_str());
    hooks.send(u"playingfailed", u"");
    return;
  }
  StartPage(st, rec, hooks, chosen);
}

}  // namespace

void PlayerTick(PlayerState& st, PlayerHostRecord& rec, PlayRequest& request, const PlayerHooks& hooks) {
  const int64_t now = hooks.now();
  const bool waitForZoom = st.zoomToWindow == 1.0f;

  // startResult 0 means that the start is still open; 1 (placed) or -1 (failed) closes this block
  // for the clip.
  if (st.playerState != 0 && st.startResult == 0) {
    int pageState = rec.pageState.load();
    if (pageState == 1) {
      if (st.autostartDone || !waitForZoom) Place(st, hooks);
    } else if (pageState == -1) {
      st.startResult = -1;
      hooks.send(u"playingfailed", u"");
    }
    if (rec.loadedAmount.load() >= 1 && st.startResult == 0) {
      if ((st.videoWidth <= 0 && st.videoHeight <= 0) || !waitForZoom) {
        SetPlaying(st, rec, hooks, true, true);
        st.autostartDone = true;
        Place(st, hooks);
      }
    }
  }

  if (st.playerState == 2) {
    const float positionBefore = st.position;
    if (rec.informationFlag.load() == 2) {
      if (st.duration == 0) st.duration = rec.duration.load();
      st.total = rec.totalAmount.load();
      if ((st.total >= 1 || st.duration > 0) && st.startResult == 0 && !waitForZoom) {
        SetPlaying(st, rec, hooks, true, true);
        st.autostartDone = true;
        Place(st, hooks);
      }
      if (st.duration > 0) hooks.send(u"setvideoinfo", SecondsText(st.duration) + u"\u0003" + st.title);
      rec.informationFlag = 3;
    }
    if (rec.statusFlag.load() == 2 && st.seekState != 1) {
      float reported = rec.position.load();
      // A report counts when it is ahead of the shown position or more than 2 seconds behind it,
      // so small lags do not make the clock jump back. At 12.4, a report of 11.9 is ignored, while
      // 12.6 and 10.3 are taken.
      if (!st.seekBarDragged && now - st.lastUserSeekTick > 4000 && reported != 0 &&
          (st.position < reported || st.position > reported + 2.0f)) {
        st.reportTick = now;
        st.position = reported;
        hooks.send(u"ClipPlayTime", SecondsText(st.position));
        st.positionAtReport = st.position;
        if (st.seekState == 2) st.seekState = 0;
      }
      bool newSize = false;
      int w = rec.videoWidth.load(), h = rec.videoHeight.load();
      // Writing -1 back marks the size as taken, so it is not announced again.
      if (w > 0) st.videoWidth = w, rec.videoWidth = -1, newSize = true;
      if (h > 0) st.videoHeight = h, rec.videoHeight = -1, newSize = true;
      if (newSize && waitForZoom && st.videoWidth > 0 && st.videoHeight > 0)
        hooks.send(u"setvideoresolution", txt::Str(st.videoWidth) + u"\u0003" + txt::Str(st.videoHeight));
      int loaded = rec.loadedAmount.load();
      if (loaded != st.loaded && hooks.redrawBar) hooks.redrawBar();
      st.loaded = loaded;
      rec.statusFlag = 3;
    } else if (!st.seekBarDragged && st.position > 0 && now - st.reportTick <= 1500 && !st.paused &&
               st.seekState == 0) {
      // A report at 10.0 s that is 800 ms old gives 10.8. The estimate stops 1500 ms after
      // reportTick, so the clock does not run on when reports fail to come.
      st.position = st.positionAtReport + static_cast<float>(now - st.reportTick) / 1000.0f;
      hooks.send(u"ClipPlayTime", SecondsText(st.position));
    }
    if (st.position != positionBefore) {
      // Sent once, in the last second: with a duration of 200, a position of 199.2 triggers it.
      if (!st.nextVideoSent && st.duration != 0 && st.position != 0 && std::fabs(st.duration - st.position) < 1.0f) {
        st.nextVideoSent = true;
        hooks.send(u"nextvideo", u"");
      }
      if (!st.paused && st.duration > 0 && st.position >= st.duration) {
        st.position = st.duration;
        hooks.send(u"ClipPlayTime", SecondsText(st.position));
        // The position is held at the duration, and the player is not rung for this pause.
        SetPlaying(st, rec, hooks, false, false);
        st.ended = true;
      }
      if (hooks.redrawBar) hooks.redrawBar();
    }
  }

  // A seek lets a new stream list in although the clip is active. seekState 2 then suspends the
  // estimate until an accepted report sets it back to 0.
  if ((rec.active.load() == 0 || st.seekState == 1) && request.ready.load() == 1) {
    TakeStreamList(st, rec, request, hooks);
    if (st.seekState == 1) {
      SetPlaying(st, rec, hooks, true, true);
      st.seekState = 2;
    }
  }
}

}  // namespace v2
