/*
 * Carries a clip from its stream look-up to its end, one PlayerTick pass at a time. A pass first
 * settles whether the clip has started, failed or run out of time, then turns the host's reports
 * into commands while it plays, and last takes a ready stream list, which leads to StartPage or
 * FailPlay. PlayerState holds what this side believes; PlayerHostRecord is shared with the player
 * host, and its information and status flags go to 1 when a page starts, are acted on at 2 and go
 * to 3 once read.
 */
#include "vidrella2/ui/player/player_tick.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "vidrella2/core/http_fetch.h"
#include "vidrella2/core/language_texts.h"
#include "vidrella2/core/stream_lookup.h"

namespace v2 {

using txt::Text;
using txt::View;

Text SecondsText(float seconds) { return txt::StrF(seconds, 3); }

Text NoPlayableVideoText() { return lang::CurrentOrEnglish("VDL_No_playable_video"); }
Text NotStartedText() { return lang::CurrentOrEnglish("VDL_Video_not_started"); }

// A plain reply yields its one address and quality 0. An extended reply with qualities 480, 1080
// and 720 yields 1080 with hdOption and 480 without. An extended reply without entries leaves the
// address empty, which TakeStreamList turns into a failure.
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
    // The strict comparisons keep the first of several entries with equal quality. The pointers
    // stay valid because reply outlives them.
    if (!best || e.quality > best->quality) best = &e;
    if (!low || e.quality < low->quality) low = &e;
  }
  if (const ReplyStream* pick = hdOption ? best : low) {
    chosen.url = pick->url;
    chosen.quality = pick->quality;
  }
  return chosen;
}

void SetPlaying(PlayerState& st, PlayerHostRecord& rec, const PlayerHooks& hooks, bool playing, bool send) {
  st.paused = !playing;
  // Restarting the tick keeps the paused time out of the position estimate in PlayerTick.
  if (playing) st.reportTick = hooks.now();
  if (hooks.showPlayState) hooks.showPlayState(playing);
  rec.playStateRequest = playing ? 1 : 0;
  rec.playRequestSend = send ? 1 : 0;
  if (send) PlayerRing(rec);
}

void SetPlayPosition(PlayerState& st, PlayerHostRecord& rec, const PlayerHooks& hooks, float seconds) {
  rec.seekPosition = seconds;
  rec.position = seconds;
  st.position = seconds;
  rec.seekRequest = 1;
  PlayerRing(rec);
  // For the next 4000 ms PlayerTick takes over no reported position, so a report from before the
  // jump does not count.
  st.lastUserSeekTick = hooks.now();
  hooks.send(u"ClipPlayTime", SecondsText(seconds));
}

void SetVolume(PlayerState& st, PlayerHostRecord& rec, int volume) {
  // The level is also kept here because StartPage writes it into the address of the next page.
  st.volume = volume;
  rec.volume = volume;
  rec.volumeRequest = 1;
  PlayerRing(rec);
}

namespace {

void Place(PlayerState& st, const PlayerHooks& hooks) {
  // Leaving 0 ends the start checks and time limits in PlayerTick, so the clip is placed once.
  st.startResult = 1;
  if (hooks.placePlayerWindow) hooks.placePlayerWindow();
}

// The video manager leaves the play view and shows the reason where the clip was to play.
void FailPlay(PlayerState& st, const PlayerHooks& hooks, View reason) {
  // Each time limit runs only on a nonzero tick. TakeStreamList's failures leave startResult at 0,
  // so a tick left standing would report the same clip as failed again later.
  st.lookupTick = 0;
  st.pageTick = 0;
  hooks.send(u"playingfailed", reason);
}

void StartPage(PlayerState& st, PlayerHostRecord& rec, const PlayerHooks& hooks, const ChosenStream& chosen) {
  st.lookupTick = 0;
  // 0 means that no page was handed over, so a clock reading of 0 is stored as 1.
  st.pageTick = std::max<int64_t>(1, hooks.now());
  // The flags drop before the addresses are replaced and rise to 1 after the load slot is filled,
  // so reports left from the previous page are not read as this one's.
  rec.statusFlag = 0;
  rec.informationFlag = 0;
  rec.pageReady = 0;
  if (st.seekState == 1) rec.pageRequestCommand = 2;
  else st.mediaUrl = chosen.url;
  st.chosenStream = chosen.quality;
  if (!chosen.title.empty()) st.title = chosen.title;
  // Without encoding, an "&" inside the stream address would end the file parameter early.
  Text page = st.programFolder + u"Plugins/flenwick?file=" + UrlEncode(chosen.url) + u"&vol=" + txt::Str(st.volume);
  // The record owns both texts through raw pointers, so each old one is freed before its
  // replacement is stored.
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
  rec.active = 1;
}

void TakeStreamList(PlayerState& st, PlayerHostRecord& rec, PlayRequest& request, const PlayerHooks& hooks) {
  Text text;
  {
    // The text is taken and the memory released under one lock; a request without memory leaves
    // the text empty and fails below.
    std::lock_guard<std::mutex> lock(request.textLock);
    if (request.memory) text = request.memory->Text();
    request.memory.reset();
  }
  request.ready = 0;
  // Neither the grabber nor the extractor found a stream (or the extractor failed): the page
  // holds nothing the player could play.
  if (txt::Trim(text).empty()) {
    FailPlay(st, hooks, NoPlayableVideoText());
    return;
  }
  ChosenStream chosen = ChooseStream(text, st.hdOption);
  if (chosen.url == u"locked") {
    Text name, user, password;
    if (st.seekState == 0 && hooks.portalForPage && hooks.portalForPage(request.pageUrl, name, user, password)) {
      // A missing dialog or an empty answer falls through to the locked message.
      Text answer = hooks.loginDialog ? hooks.loginDialog(name, user, password) : Text();
      if (!answer.empty()) {
        hooks.send(u"login", answer);
        if (hooks.applyLogin)
          hooks.applyLogin(txt::StringField(answer, 1, u"\u0003"), txt::StringField(answer, 2, u"\u0003"),
                           txt::StringField(answer, 3, u"\u0003"));
        // PlayerTick takes a list only while active is 0 or a seek runs, so this lets the
        // restarted look-up deliver its answer.
        rec.active = 0;
        request.ready = 0;
        request.serial.fetch_add(1);
        rec.pageReady = 0;
        if (hooks.restartLookup) hooks.restartLookup();
        return;
      }
    }
    FailPlay(st, hooks, lang::CurrentOrEnglish("VDL_Video_is_locked_short"));
    return;
  }
  // This mark is tested after the log-in branch, so it fails the clip without offering the dialog.
  if (chosen.lockedMark == u"true") chosen.url = u"locked";
  if (chosen.url == u"locked") {
    FailPlay(st, hooks, lang::CurrentOrEnglish("VDL_Video_is_locked_short"));
    return;
  }
  if (chosen.url.empty()) {
    FailPlay(st, hooks, NoPlayableVideoText());
    return;
  }
  // The address comes from a web answer: the player gets web streams only, never a local file
  // or another scheme that it would open as well.
  if (!IsWebStream(chosen.url)) {
    std::fprintf(stderr, "vidrella: the stream list names no web stream (%s); the clip cannot play\n",
                 txt::ToUtf8(txt::Left(chosen.url, 80)).c_str());
    FailPlay(st, hooks, NoPlayableVideoText());
    return;
  }
  StartPage(st, rec, hooks, chosen);
}

}  // namespace

void PlayerTick(PlayerState& st, PlayerHostRecord& rec, PlayRequest& request, const PlayerHooks& hooks) {
  const int64_t now = hooks.now();
  const bool waitForZoom = st.zoomToWindow == 1.0f;

  if (st.playerState != 0 && st.startResult == 0) {
    int pageState = rec.pageState.load();
    if (pageState == 1) {
      if (st.autostartDone || !waitForZoom) Place(st, hooks);
    } else if (pageState == -1) {
      st.startResult = -1;
      FailPlay(st, hooks, NotStartedText());
    }
    if (rec.loadedAmount.load() >= 1 && st.startResult == 0) {
      // While neither size is known, no setvideoresolution can go out for the wall to zoom to, so
      // the clip starts without waiting.
      if ((st.videoWidth <= 0 && st.videoHeight <= 0) || !waitForZoom) {
        SetPlaying(st, rec, hooks, true, true);
        st.autostartDone = true;
        Place(st, hooks);
      }
    }
  }

  if (st.playerState != 0 && st.startResult == 0) {
    const bool opened = rec.pageState.load() == 1 || rec.loadedAmount.load() >= 1;
    // With pageTick 10000 the clip is still in time at 40000 and late at 40001. A nonzero pageTick
    // also switches the look-up limit off.
    const bool playerLate = st.pageTick != 0 && !opened && now - st.pageTick > kPlayerOpenBoundMs;
    const bool lookupLate = st.pageTick == 0 && st.lookupTick != 0 && now - st.lookupTick > kLookupBoundMs;
    if (playerLate || lookupLate) {
      std::fprintf(stderr, "vidrella: the clip did not start: %s\n",
                   playerLate ? "the player did not open its stream" : "its streams were not found in time");
      st.startResult = -1;
      // An answer that comes after all must not start the clip behind the user's back.
      request.serial.fetch_add(1);
      request.ready = 0;
      FailPlay(st, hooks, NotStartedText());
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
      // A report counts when it is ahead of the shown position or more than 2 seconds behind. With
      // 10.0 shown, 10.3 and 7.9 are taken but 9.0 is not, which spares the display small backward
      // jumps.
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
      // Writing -1 back marks the size as read, so the next pass does not take it as new.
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
      // Between reports the position is estimated: 12.0 at the report becomes 12.8 after 800 ms.
      // The 1500 ms limit stops the count when reports stay away.
      st.position = st.positionAtReport + static_cast<float>(now - st.reportTick) / 1000.0f;
      hooks.send(u"ClipPlayTime", SecondsText(st.position));
    }
    if (st.position != positionBefore) {
      // With a duration of 60, position 59.2 already asks for the next clip; the flag keeps later
      // passes from asking again.
      if (!st.nextVideoSent && st.duration != 0 && st.position != 0 && std::fabs(st.duration - st.position) < 1.0f) {
        st.nextVideoSent = true;
        hooks.send(u"nextvideo", u"");
      }
      if (!st.paused && st.duration > 0 && st.position >= st.duration) {
        st.position = st.duration;
        hooks.send(u"ClipPlayTime", SecondsText(st.position));
        // The stop is recorded without ringing the host, since the clip has run to its end.
        SetPlaying(st, rec, hooks, false, false);
        st.ended = true;
      }
      if (hooks.redrawBar) hooks.redrawBar();
    }
  }

  if ((rec.active.load() == 0 || st.seekState == 1) && request.ready.load() == 1) {
    TakeStreamList(st, rec, request, hooks);
    // The state changes only after the list is taken, because StartPage and the log-in branch
    // still test it.
    if (st.seekState == 1) {
      SetPlaying(st, rec, hooks, true, true);
      st.seekState = 2;
    }
  }
}

}  // namespace v2
