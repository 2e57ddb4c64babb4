#include "vidrella2/ui/player/control_bar.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/gui/gui.h"
#include "platform/gui/xwin.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/main_process.h"
#include "vidrella2/ui/frame/frame_paint.h"
#include "vidrella2/ui/player/player_page.h"

namespace v2 {

namespace {

int64_t Now(MainDispatcher& d) { return d.hooks.now ? d.hooks.now() : 0; }

void Redraw(MainDispatcher& d) {
  if (d.hooks.redrawPlayerBar) d.hooks.redrawPlayerBar();
}

void SendPlayTime(MainDispatcher& d, float seconds) {
  if (d.hooks.send) d.hooks.send(u"ClipPlayTime" + txt::Text(1, kWordSeparator) + SecondsText(seconds));
}

float PositionAt(const ControlBarGeometry& g, int mouseX, float duration) {
  return float(mouseX - g.seekX) / kSeekBarSpan * duration;
}

// Asks the player host for a stream that starts at the position. The host has to let go of
// the playing page first; a host that does not answer in time (no player, or its thread is
// gone) makes the seek give up instead of hanging the program.
void RequestNewStream(MainDispatcher& d, ControlBar& bar, float fraction) {
  MainPlayer& p = d.player;
  PlayerHostRecord& rec = p.record;
  PlayerState& st = p.st;
  bar.lastSeekGaveUp = false;
  // What the playing page reports through: a seek that gives up leaves the clip as it was, so
  // its position, duration and the end of the clip still come through.
  const float newStreamStart = rec.newStreamStart.load(), startFraction = bar.startFraction;
  const int loaded = st.loaded, loadedAmount = rec.loadedAmount.load();
  const int informationFlag = rec.informationFlag.load(), statusFlag = rec.statusFlag.load();
  const int active = rec.active.load(), streamListReady = rec.streamListReady.load();
  const int requestReady = p.request.ready.load(), pageReady = rec.pageReady.load();
  rec.newStreamStart = st.position;
  p.request.position = float(std::lround(st.position));
  st.seekState = 1;
  st.loaded = 0;
  rec.loadedAmount = 0;
  rec.informationFlag = 0;
  rec.statusFlag = 0;
  rec.active = 0;
  rec.streamListReady = 0;
  p.request.ready = 0;
  rec.pageReady = 0;
  rec.requestSerial = p.request.serial.fetch_add(1) + 1;
  std::fill(std::begin(rec.requestValues), std::end(rec.requestValues), 0);
  rec.requestValue108 = 0;
  rec.stopRequest = 1;
  PlayerRing(rec);
  bar.startFraction = fraction;

  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bar.acknowledgeTimeoutMs);
  while (rec.stopRequest.load() != 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      rec.stopRequest = 0;
      st.seekState = 0;
      rec.newStreamStart = newStreamStart;
      bar.startFraction = startFraction;
      st.loaded = loaded;
      rec.loadedAmount = loadedAmount;
      rec.informationFlag = informationFlag;
      rec.statusFlag = statusFlag;
      rec.active = active;
      rec.streamListReady = streamListReady;
      p.request.ready = requestReady;
      rec.pageReady = pageReady;
      bar.lastSeekGaveUp = true;
      Redraw(d);
      return;
    }
    if (d.hooks.pumpEvents) d.hooks.pumpEvents(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  rec.requestSerial = p.request.serial.fetch_add(1) + 1;
  rec.pageRequestCommand = 0;
  StartLookupThread(p, true);
  st.startResult = 0;
  st.positionAtReport = 0;
  Redraw(d);
}

}  // namespace

ControlBarGeometry ControlBarLayout(int w, int h) {
  ControlBarGeometry g;
  int x0 = int(std::lround(w * 0.5 + 38));
  int x1 = int(std::lround(w * 0.5 - 143));
  // The slider and the switch are painted lower than the places they answer at (the field at
  // h - 36, 22 high, its bars from h - 29): both reach down to what is painted, so a click on
  // the drawn bars counts. The seek bar ends above h - 46, so nothing overlaps it.
  g.volume = {x0 + 21, h - 46, 102, 32};
  g.mute = {x0, h - 46, 21, 32};
  g.seek = {x1, h - 72, 310, 24};
  g.seekX = x1;
  return g;
}

void PlayerControlBar(MainDispatcher& d, ControlBar& bar, const ControlBarInput& in) {
  MainPlayer& p = d.player;
  PlayerState& st = p.st;
  if (st.playerState != 2) return;
  const ControlBarGeometry g = ControlBarLayout(in.width, in.height);
  const PlayerHooks hooks = MakePlayerHooks(d);
  const int mx = in.mouseX, my = in.mouseY;
  const int slider = g.volume.x;

  // 1. Volume and mute.
  if (bar.volume < 0) bar.volume = std::clamp(st.volume, 0, 100);
  const int oldVolume = bar.volume;
  if (!bar.volumeDrag && in.leftClick) {
    if (g.volume.Holds(mx, my)) {
      bar.volumeDrag = true;
      bar.volume = mx - slider;
      // Unmuting gives the player its volume back even when the level itself stays.
      if (bar.mute) SetVolume(st, p.record, std::clamp(bar.volume, 0, 100));
      bar.mute = false;
    } else if (g.mute.Holds(mx, my)) {
      bar.mute = !bar.mute;
      SetVolume(st, p.record, bar.mute ? 0 : bar.volume);
      Redraw(d);
    }
  } else if (bar.volumeDrag) {
    if (in.leftHeld) bar.volume = mx - slider;
    else bar.volumeDrag = false;
  }
  bar.volume = std::clamp(bar.volume, 0, 100);
  if (bar.volume != oldVolume) {
    Redraw(d);
    SetVolume(st, p.record, bar.volume);
  }

  // 2, 3. Seeking.
  bool moved = false, released = false;
  if (!bar.seekDrag) {
    if (in.leftClick && g.seek.Holds(mx, my)) {
      bar.seekDrag = true;
      st.seekBarDragged = true;
      bar.positionBeforeDrag = st.position;
      st.position = PositionAt(g, mx, st.duration);
      SendPlayTime(d, st.position);
      moved = true;
    }
  } else if (in.leftHeld) {
    st.position = PositionAt(g, mx, st.duration);
    SendPlayTime(d, st.position);
    moved = true;
  } else {
    bar.seekDrag = false;
    st.seekBarDragged = false;
    released = true;
  }
  if (released && p.seekSupported) {
    const float start = bar.startFraction;
    const float f = st.duration > 0 ? st.position * kSeekBarSpan / st.duration : 0.0f;
    bool needed = st.total < 1 || st.duration <= 0;
    if (!needed && st.total > 0) {
      float loadedEnd = (kSeekBarSpan - start) * float(st.loaded) / float(st.total) + start;
      needed = (f > loadedEnd && st.position > bar.positionBeforeDrag) || f < start;
    }
    if (needed) RequestNewStream(d, bar, f);
  }

  // 4. The position stays on the bar, and without seeking inside what has been loaded.
  if (moved) {
    float limited = std::clamp(st.position, 0.0f, std::max(0.0f, st.duration));
    if (!p.seekSupported && st.total > 0) {
      limited = std::min(limited, float(st.loaded) / float(st.total) * st.duration);
    }
    if (limited != st.position) {
      st.position = limited;
      SendPlayTime(d, st.position);
    }
    Redraw(d);
    st.reportTick = Now(d);
    st.positionAtReport = st.position;
  }

  // 5.
  if (bar.seekDrag) {
    if (st.paused && st.ended) SetPlaying(st, p.record, hooks, true, false);
    SetPlayPosition(st, p.record, hooks, st.position);
  }
}

bool FeedPlayerBar(const PlayerState& st, ControlBar& bar, ui::FrameState& frame) {
  ui::PlayerBar& shown = frame.bar;
  if (shown.start != bar.shownStart) bar.startFraction = float(shown.start);
  ui::PlayerBar next = shown;
  next.start = bar.startFraction;
  next.position = st.position;
  next.duration = st.duration;
  next.loadedAmount = st.loaded;
  next.totalAmount = st.total;
  next.volume = std::clamp(bar.volume < 0 ? st.volume : bar.volume, 0, 100);
  next.muted = bar.mute;
  next.dragging = bar.seekDrag;
  next.seekState = st.seekState;
  // Only what moves a pixel asks for a redraw: the position creeps on every pass.
  const ui::ControlBarGeometry a = ui::ComputeControlBar(shown, frame.width, frame.height);
  const ui::ControlBarGeometry b = ui::ComputeControlBar(next, frame.width, frame.height);
  const bool changed = frame.playerState != st.playerState || shown.dragging != next.dragging ||
                       a.a != b.a || a.loadedRight != b.loadedRight || a.playedRight != b.playedRight ||
                       a.knobX != b.knobX || a.volumeRight != b.volumeRight || a.newStart != b.newStart;
  frame.playerState = st.playerState;
  shown = next;
  bar.shownStart = shown.start;
  if (changed) frame.flags.controlBar = true;
  return changed;
}

ControlBar& MainControlBar() {
  static ControlBar bar;
  return bar;
}

void RunMainControlBar(MainDispatcher& d) {
  static gui::PressReader reader;
  static bool leftHeld = false;
  FeedPlayerBar(d.player.st, MainControlBar(), ui::Frame());
  if (d.player.st.playerState != 2 || !gui::IsWindow(kMainWindow)) {
    gui::SkipPresses(reader);
    leftHeld = false;
    return;
  }
  ControlBarInput in;
  in.width = gui::WindowWidth(kMainWindow);
  in.height = gui::WindowHeight(kMainWindow);
  std::optional<xwin::Geometry> g = xwin::GetGeometry(gui::WindowID(kMainWindow));
  const int rootX = g ? g->rootX : gui::WindowX(kMainWindow), rootY = g ? g->rootY : gui::WindowY(kMainWindow);
  // Each press and release on the window is a step at its place, however short the click.
  for (gui::Press press; gui::NextPress(reader, press);) {
    if (press.button != 1 || press.window != kMainWindow) continue;
    ControlBarInput at = in;
    at.mouseX = press.x - rootX;
    at.mouseY = press.y - rootY;
    at.leftHeld = leftHeld = press.down;
    at.leftClick = press.down;
    PlayerControlBar(d, MainControlBar(), at);
  }
  // A release the window never heard of (another program took the pointer) ends the press.
  if (!gui::MouseButtonDown(1)) leftHeld = false;
  in.mouseX = gui::DesktopMouseX() - rootX;
  in.mouseY = gui::DesktopMouseY() - rootY;
  in.leftHeld = leftHeld;
  PlayerControlBar(d, MainControlBar(), in);
  // A drag shows in the pass that made it.
  FeedPlayerBar(d.player.st, MainControlBar(), ui::Frame());
}

}  // namespace v2
