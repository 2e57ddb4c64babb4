/*
 * Carries a clip through load, play, resize and stop by changing the player state, the record
 * shared with the player host and the window hooks. LoadClip sets playerState to 1 and either
 * starts a stream look-up or builds a local file's page, PlayClip sets 2, and StopClip returns to
 * 0. Look-ups run in threads of their own on the player's request, whose serial goes up with each
 * load and stop so that a late answer can be told from a current one. The hooks are optional and
 * tested before each call.
 */
#include "vidrella2/ui/player/player_page.h"

#include <algorithm>
#include <cmath>

#include "platform/sys/sys.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/plugin_host.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/ui/dispatch/dispatcher.h"

namespace v2 {

using txt::Text;
using txt::View;

namespace {

Text Field(View text, long index) { return txt::StringField(text, index, u"\u0003"); }

int64_t Now(MainDispatcher& d) { return d.hooks.now ? d.hooks.now() : 0; }

void Send(MainDispatcher& d, View word, View argument) {
  if (d.hooks.send) d.hooks.send(Text(word) + kWordSeparator + Text(argument));
}

// The slot owns its text. The old one is freed before the copy is made, so `text` must not view
// into it, and pointers taken from the slot earlier are no longer valid.
void SetText(Text*& slot, View text) {
  delete slot;
  slot = new Text(text);
}

// The values one clip leaves behind that must not reach the next one.
void ResetClipValues(PlayerState& st) {
  st.startResult = 0;
  st.autostartDone = false;
  st.position = 0;
  st.positionAtReport = 0;
  st.duration = 0;
  st.ended = false;
  st.nextVideoSent = false;
  st.lookupTick = 0;
  st.pageTick = 0;
}

void ClearSeekLoadedTimingAndSize(MainPlayer& p) {
  p.st.seekState = 0;
  p.st.seekBarDragged = false;
  p.record.seekRequest = 0;
  p.record.seekPosition = 0.0f;
  p.record.newStreamStart = 0.0f;
  p.st.loaded = 0;
  p.st.total = 0;
  p.st.reportTick = 0;
  // Far enough back that a clock still near 0 does not make the clip look as if it had just been
  // sought in.
  p.st.lastUserSeekTick = -100000;
  p.st.videoWidth = 0;
  p.st.videoHeight = 0;
}

void TakeClipPlace(MainDispatcher& d, View argument) {
  MainPlayer& p = d.player;
  p.pageUrl = Field(argument, 1);
  // A title already set, by LoadClip or from a local file's name, wins over the one sent with the
  // place.
  if (p.st.title.empty()) p.st.title = Field(argument, 2);
  p.x = static_cast<int>(txt::Val(Field(argument, 3)));
  p.y = static_cast<int>(txt::Val(Field(argument, 4)));
  p.width = static_cast<int>(txt::Val(Field(argument, 5)));
  p.height = static_cast<int>(txt::Val(Field(argument, 6)));
}

void ComputeTargetSize(MainDispatcher& d) {
  MainPlayer& p = d.player;
  PlayerSize size = PlayerTargetSize(p.width, p.height, d.hooks.playerFrameHeight ? d.hooks.playerFrameHeight() : 102);
  p.targetWidth = size.width;
  p.targetHeight = size.height;
}

bool FullScreen(MainDispatcher& d) { return d.hooks.fullScreen && d.hooks.fullScreen(); }

void LookUpPortal(MainDispatcher& d) {
  MainPlayer& p = d.player;
  // A URL no plugin claims leaves the portal null and seeking unsupported.
  PortalHostRecord* portal = FindPluginForUrl(p.pageUrl);
  p.record.portal = portal;
  p.seekSupported = portal ? portal->seekFlag : 0;
}

// The part of a path after its last separator.
Text FilePart(View path) {
  size_t cut = path.find_last_of(u"/\\");
  return Text(cut == View::npos ? path : path.substr(cut + 1));
}

}  // namespace

Text EncodeLocalPath(View path) {
  // "%" first, so that the player can undo every escape; "#" would end the address.
  Text s(path);
  // The replacements run one after another over the whole text, so "a#1%" becomes "a%231%25"; with
  // "#" escaped first, its own "%" would be escaped again, giving "a%25231%25".
  for (auto [from, to] : {std::pair<View, View>{u"%", u"%25"}, {u"#", u"%23"}, {u":", u"%3A"}, {u"&", u"%26"},
                          {u"?", u"%3F"}, {u"/", u"%2F"}, {u"+", u"%2B"}}) {
    s = txt::ReplaceString(s, from, to);
  }
  return s;
}

// A 640 x 360 clip with a frame of 102 gives 800 x 653 (450 + 102 + 75 + 26). A 320 x 240 clip
// gives 503 in height, and its width of 400 is raised to 800.
PlayerSize PlayerTargetSize(int clipWidth, int clipHeight, int frameHeight) {
  PlayerSize size;
  size.height = std::max(360, static_cast<int>(std::lround(clipHeight * 1.25 + frameHeight + 75 + 26)));
  size.width = std::max(800, static_cast<int>(std::lround(clipWidth * 1.25)));
  return size;
}

void PlacePlayer(MainDispatcher& d) {
  MainPlayer& p = d.player;
  if (d.hooks.placePlayerWindow) d.hooks.placePlayerWindow(p.x, p.y, p.width, p.height);
  // From here on ResizeClip and SetClipInformation move the window; before, they only store their
  // values.
  p.windowPlaced = true;
  TestDumpLine("main.log", u"player placed " + txt::Str(int64_t(p.x)) + u" " + txt::Str(int64_t(p.y)) + u" " +
                              txt::Str(int64_t(p.width)) + u" " + txt::Str(int64_t(p.height)));
}

void PlayClip(MainDispatcher& d, View argument) {
  MainPlayer& p = d.player;
  // A second request while a clip plays is dropped whole, its place and size included; LoadClip or
  // StopClip has to change the state first.
  if (p.st.playerState == 2) return;
  p.st.startResult = 0;
  p.st.position = 0;
  p.st.positionAtReport = 0;
  p.st.ended = false;
  p.st.nextVideoSent = false;
  SetPlaying(p.st, p.record, MakePlayerHooks(d), false, true);
  p.st.playerState = 2;
  p.windowPlaced = false;
  if (d.hooks.enablePlayButton) d.hooks.enablePlayButton(true);
  if (d.hooks.showOverviewStrip) d.hooks.showOverviewStrip(false);
  d.wallActive = false;
  if (d.hooks.requestRedraw) d.hooks.requestRedraw();
  TakeClipPlace(d, argument);
  // In full screen the target size stays as it was, since it describes the player over the wall.
  if (!FullScreen(d)) ComputeTargetSize(d);
  else if (d.hooks.showFullScreenPlayer) d.hooks.showFullScreenPlayer();
  ClearSeekLoadedTimingAndSize(p);
  p.record.pageReady = 1;
  p.zoomReady = false;
  p.startTick = Now(d);
}

void ResizeClip(MainDispatcher& d, View argument) {
  if (d.player.st.playerState != 2 || FullScreen(d)) return;
  TakeClipPlace(d, argument);
  ComputeTargetSize(d);
  // A player already shown follows the tile it lies on.
  if (d.player.windowPlaced) PlacePlayer(d);
}

// The new clip's address decides the way: an existing file gets its page built here, anything else
// goes to a look-up thread. Both ways meet again in step 5.
void LoadClip(MainDispatcher& d, View argument) {
  MainPlayer& p = d.player;
  PlayerHostRecord& rec = p.record;
  // 1. Nothing of the previous clip stays: its flags, its reports and its page state.
  rec.informationFlag = 0;
  rec.statusFlag = 0;
  rec.pageState = 0;
  p.zoomReady = false;
  d.infoAvailable = false;
  ResetClipValues(p.st);
  if (d.hooks.enableInfoButton) d.hooks.enableInfoButton(false);
  if (d.hooks.enablePlayButton) d.hooks.enablePlayButton(false);

  // 2. The play request.
  p.pageUrl = Field(argument, 1);
  p.st.title = Field(argument, 2);
  p.thirdText = Field(argument, 3);
  p.st.playerState = 1;
  d.wallActive = false;
  if (d.hooks.showOverviewStrip) d.hooks.showOverviewStrip(false);
  if (d.hooks.enablePlayerControls) d.hooks.enablePlayerControls(true);
  rec.pageRequestCommand = 2;
  rec.newStreamStart = 0.0f;
  {
    // Look-up threads work on this request too, so its texts change under the lock.
    std::lock_guard<std::mutex> lock(p.request.textLock);
    p.request.pageUrl = p.pageUrl;
    p.request.secondText.clear();
  }
  SetText(rec.requestPageUrl, p.pageUrl);
  SetText(rec.requestSecondText, u"");
  rec.active = 0;
  p.request.ready = 0;
  rec.streamListReady = 0;
  rec.pageReady = 0;
  // fetch_add gives the old value, so 1 is added to match: with the serial at 7, request and
  // record both end at 8.
  rec.requestSerial = p.request.serial.fetch_add(1) + 1;

  if (p.pageUrl.empty() || sys::FileSize(p.pageUrl) < 0) {
    // 3. A clip of a portal: its streams are looked up in a thread of their own.
    p.st.lookupTick = std::max<int64_t>(1, Now(d));
    LookUpPortal(d);
    if (d.hooks.startStreamLookup) d.hooks.startStreamLookup();
  } else {
    // 4. A local file plays from its path.
    rec.informationFlag = 0;
    rec.statusFlag = 0;
    rec.pageReady = 0;
    rec.portal = nullptr;
    p.seekSupported = 0;
    if (p.st.title.empty()) {
      p.st.title = FilePart(p.pageUrl);
      // The leading separator leaves the first field empty and puts the title in the second.
      Send(d, u"setvideoinfo", Text(1, kFieldSeparator) + p.st.title);
    }
    SetText(rec.streamUrl, p.pageUrl);
    p.st.mediaUrl = p.pageUrl;
    Text page = p.st.programFolder + u"Plugins/flenwick?file=" + EncodeLocalPath(p.pageUrl) + u"&vol=" +
                txt::Str(p.st.volume);
    SetText(rec.pageAddress, page);
    // The flags go up only after the stream and page texts are in place, so whoever sees them set
    // finds this clip's values.
    rec.informationFlag = 1;
    rec.statusFlag = 1;
    rec.streamListReady = 1;
    PlayerPutLoadSlot(rec, page);
    if (d.hooks.pumpEvents) d.hooks.pumpEvents(500);
    rec.pageReady = 1;
    rec.active = 1;
    p.st.pageTick = std::max<int64_t>(1, Now(d));
  }

  // 5.
  ClearSeekLoadedTimingAndSize(p);
  // This also covers a portal's clip, whose pageReady was cleared above and not set since.
  rec.pageReady = 1;
  SetPlaying(p.st, rec, MakePlayerHooks(d), false, false);
}

void StopClip(MainDispatcher& d) {
  MainPlayer& p = d.player;
  if (d.hooks.pumpEvents) d.hooks.pumpEvents(0);
  SetText(p.record.streamUrl, u"");
  p.pageUrl.clear();
  p.st.title.clear();
  ResetClipValues(p.st);
  p.stoppedByUser = true;
  if (d.hooks.enablePlayButton) d.hooks.enablePlayButton(false);
  ClearSeekLoadedTimingAndSize(p);
  // A hidden player must fall silent, and an answer of a look-up still under way must not
  // start the clip again.
  SetPlaying(p.st, p.record, MakePlayerHooks(d), false, true);
  // After a load that left both serials at 8, the request moves to 9 while the record keeps 8.
  p.request.serial.fetch_add(1);
  p.request.ready = 0;
  if (d.hooks.hidePlayerWindow) d.hooks.hidePlayerWindow();
  p.windowPlaced = false;
  p.st.playerState = 0;
  p.stopTick = Now(d);
  d.wallActive = true;
  if (d.hooks.showOverviewStrip) d.hooks.showOverviewStrip(true);
  if (d.hooks.requestRedraw) d.hooks.requestRedraw();
  if (d.hooks.enablePlayerControls) d.hooks.enablePlayerControls(false);
  // The same smallest size PlayerTargetSize gives, so no trace of the last clip's size remains.
  p.targetHeight = 360;
  p.targetWidth = 800;
  p.record.pageReady = 0;
}

// The request's texts and serial stay as they are: this looks up the same request again and does
// not begin a new one.
void RestartStreamLookup(MainDispatcher& d) {
  d.player.st.lookupTick = std::max<int64_t>(1, Now(d));
  LookUpPortal(d);
  if (d.hooks.startStreamLookup) d.hooks.startStreamLookup();
}

// The thread refers to the player and to its own LookupThread. The latter lies on the heap, so its
// address holds while the list of look-ups grows; the player must outlive the thread.
void StartLookupThread(MainPlayer& p, bool afterSeek) {
  auto l = std::make_unique<LookupThread>();
  LookupThread* raw = l.get();
  l->thread = std::thread([&p, raw, afterSeek] {
    if (afterSeek) StreamListThread2(p.request, p.libs);
    else StreamListThread(p.request, p.libs);
    // Set as the thread's last act, so the join in ReapLookupThreads has next to nothing left to
    // wait for.
    raw->done = true;
  });
  p.lookups.push_back(std::move(l));
}

// Unfinished look-ups are passed over, so a slow one does not hold up the caller.
void ReapLookupThreads(MainPlayer& p) {
  for (auto it = p.lookups.begin(); it != p.lookups.end();) {
    if ((*it)->done.load()) {
      (*it)->thread.join();
      it = p.lookups.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace v2
