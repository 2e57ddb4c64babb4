// The control bar under the playing video: a dispatcher with captured hooks, the mouse given
// pass by pass as the main loop would read it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "vidrella2/ui/player/control_bar.h"
#include "vidrella2/ui/frame/frame_paint.h"
#include "tests/support/test_time.h"

using namespace v2;
using txt::Text;

namespace {

struct Bar : ::testing::Test {
  MainDispatcher d;
  ControlBar bar;
  std::vector<Text> sent;
  int redraws = 0;
  int64_t clock = 5000;
  static constexpr int W = 1000, H = 700;
  ControlBarGeometry g = ControlBarLayout(W, H);

  Bar() {
    d.hooks.now = [this] { return clock; };
    d.hooks.send = [this](txt::View r) { sent.emplace_back(r); };
    d.hooks.redrawPlayerBar = [this] { ++redraws; };
    d.player.st.playerState = 2;
    d.player.st.volume = 60;
    d.player.st.duration = 100;
    bar.acknowledgeTimeoutMs = 200;
  }
  ~Bar() override {
    for (auto& l : d.player.lookups) l->thread.join();
    d.player.lookups.clear();
  }
  void Pass(int x, int y, bool click, bool held) {
    ControlBarInput in;
    in.width = W;
    in.height = H;
    in.mouseX = x;
    in.mouseY = y;
    in.leftClick = click;
    in.leftHeld = held;
    PlayerControlBar(d, bar, in);
  }
  // Press on the seek bar at x, drag to `to`, release there.
  void Seek(int x, int to) {
    const int y = g.seek.y + 5;
    Pass(x, y, true, true);
    Pass(to, y, false, true);
    Pass(to, y, false, false);
  }
  int SeekX(float seconds) const { return g.seekX + int(seconds / d.player.st.duration * kSeekBarSpan); }
};

// The player host's side of a seek: it lets go of its page as soon as it sees the stop request.
struct AnsweringHost {
  std::atomic<bool> stop{false};
  std::thread thread;
  explicit AnsweringHost(PlayerHostRecord& rec)
      : thread([this, &rec] {
          while (!stop) {
            int expected = 1;
            rec.stopRequest.compare_exchange_strong(expected, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~AnsweringHost() {
    stop = true;
    thread.join();
  }
};

TEST_F(Bar, GeometryFollowsTheClientWidth) {
  EXPECT_EQ(g.mute.x, 538);
  EXPECT_EQ(g.volume.x, 559);
  EXPECT_EQ(g.volume.y, H - 46);
  EXPECT_EQ(g.seek.x, 357);
  EXPECT_EQ(g.seek.y, H - 72);
  // The slider and the switch answer down to the bottom of the painted field (h - 36, 22 high).
  EXPECT_TRUE(g.volume.Holds(g.volume.x + 50, H - 20));
  EXPECT_TRUE(g.volume.Holds(g.volume.x + 101, H - 15));
  EXPECT_FALSE(g.volume.Holds(g.volume.x + 50, H - 14));
  EXPECT_TRUE(g.mute.Holds(g.mute.x + 10, H - 20));
  EXPECT_FALSE(g.seek.Holds(g.volume.x, g.volume.y)) << "the seek bar and the slider overlap";
  // Odd widths round to the nearest pixel.
  EXPECT_EQ(ControlBarLayout(1001, 700).mute.x, 539);
}

TEST_F(Bar, NothingHappensUnlessAClipPlays) {
  d.player.st.playerState = 1;
  Pass(g.volume.x + 10, g.volume.y + 5, true, true);
  EXPECT_EQ(d.player.record.volumeRequest.load(), 0);
  EXPECT_FALSE(bar.volumeDrag);
}

TEST_F(Bar, VolumeDragIsClampedAtBothEnds) {
  const int y = g.volume.y + 5;
  Pass(g.volume.x + 30, y, true, true);
  EXPECT_TRUE(bar.volumeDrag);
  EXPECT_EQ(d.player.record.volume.load(), 30);
  Pass(g.volume.x - 400, y + 200, false, true);  // far left, and off the bar: the drag goes on
  EXPECT_EQ(bar.volume, 0);
  EXPECT_EQ(d.player.record.volume.load(), 0);
  Pass(g.volume.x + 900, y, false, true);
  EXPECT_EQ(bar.volume, 100);
  EXPECT_EQ(d.player.st.volume, 100);
  Pass(g.volume.x + 10, y, false, false);  // released: the value stays
  EXPECT_FALSE(bar.volumeDrag);
  EXPECT_EQ(bar.volume, 100);
}

TEST_F(Bar, MuteThenUnmuteRestoresThePreviousVolume) {
  const int y = g.mute.y + 5;
  Pass(g.mute.x + 5, y, true, true);
  EXPECT_TRUE(bar.mute);
  EXPECT_EQ(d.player.record.volume.load(), 0);
  Pass(g.mute.x + 5, y, false, false);
  Pass(g.mute.x + 5, y, true, true);
  EXPECT_FALSE(bar.mute);
  EXPECT_EQ(d.player.record.volume.load(), 60);
  // A press on the slider unmutes as well.
  Pass(g.mute.x + 5, y, false, false);
  Pass(g.mute.x + 5, y, true, true);
  Pass(g.mute.x + 5, y, false, false);
  Pass(g.volume.x + 45, g.volume.y + 5, true, true);
  EXPECT_FALSE(bar.mute);
  EXPECT_EQ(d.player.record.volume.load(), 45);

  // Muted again, a press on the slider at the level it already has gives the player that level.
  Pass(g.volume.x + 45, g.volume.y + 5, false, false);
  Pass(g.mute.x + 5, y, true, true);
  Pass(g.mute.x + 5, y, false, false);
  ASSERT_EQ(d.player.record.volume.load(), 0);
  d.player.record.volumeRequest = 0;
  Pass(g.volume.x + 45, g.volume.y + 5, true, true);
  EXPECT_FALSE(bar.mute);
  EXPECT_EQ(bar.volume, 45);
  EXPECT_EQ(d.player.record.volume.load(), 45);
  EXPECT_EQ(d.player.record.volumeRequest.load(), 1);
}

TEST_F(Bar, WithoutSeekSupportADragStopsAtTheLoadedPart) {
  d.player.seekSupported = 0;
  d.player.st.loaded = 25;
  d.player.st.total = 100;
  Seek(SeekX(10), SeekX(80));
  EXPECT_FLOAT_EQ(d.player.st.position, 25.0f);
  EXPECT_FLOAT_EQ(d.player.record.seekPosition.load(), 25.0f);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), u"ClipPlayTime\u0001" + SecondsText(25));
  EXPECT_EQ(d.player.record.stopRequest.load(), 0);  // no new stream
  EXPECT_TRUE(d.player.lookups.empty());
  EXPECT_FALSE(d.player.st.seekBarDragged);
}

TEST_F(Bar, APositionBeyondTheEndsIsClamped) {
  Seek(SeekX(50), g.seekX - 200);
  EXPECT_FLOAT_EQ(d.player.st.position, 0.0f);
  Seek(SeekX(50), g.seekX + 1000);
  EXPECT_FLOAT_EQ(d.player.st.position, 100.0f);
}

TEST_F(Bar, SeekingInsideTheLoadedPartNeedsNoNewStream) {
  d.player.seekSupported = 1;
  d.player.st.loaded = 50;
  d.player.st.total = 100;
  d.player.st.position = 10;
  Seek(SeekX(10), SeekX(30));
  EXPECT_EQ(d.player.st.seekState, 0);
  EXPECT_TRUE(d.player.lookups.empty());
}

TEST_F(Bar, ASeekBackBeforeTheStreamStartAsksForANewStream) {
  d.player.seekSupported = 1;
  d.player.st.loaded = 50;
  d.player.st.total = 100;
  d.player.st.position = 70;
  bar.startFraction = kSeekBarSpan * 0.5f;  // the current stream starts at 50 s
  const int serialBefore = d.player.request.serial.load();
  {
    AnsweringHost host(d.player.record);
    Seek(SeekX(70), SeekX(20));
  }
  EXPECT_FALSE(bar.lastSeekGaveUp);
  EXPECT_EQ(d.player.st.seekState, 1);
  EXPECT_EQ(d.player.st.loaded, 0);
  EXPECT_NEAR(d.player.record.newStreamStart.load(), 20.0f, 0.5f);
  EXPECT_NEAR(d.player.request.position.load(), 20.0f, 0.6f);
  EXPECT_NEAR(bar.startFraction, 20.0f * kSeekBarSpan / 100, 2);
  EXPECT_EQ(d.player.request.serial.load(), serialBefore + 2);
  EXPECT_EQ(d.player.record.pageRequestCommand.load(), 0);
  EXPECT_EQ(d.player.lookups.size(), 1u);
}

TEST_F(Bar, ASeekForwardBeyondTheLoadedPartAsksForANewStream) {
  d.player.seekSupported = 1;
  d.player.st.loaded = 30;
  d.player.st.total = 100;
  {
    AnsweringHost host(d.player.record);
    Seek(SeekX(10), SeekX(60));
  }
  EXPECT_EQ(d.player.st.seekState, 1);
  EXPECT_EQ(d.player.lookups.size(), 1u);
}

TEST_F(Bar, APlayerThatNeverAnswersMakesTheSeekGiveUpInTime) {
  d.player.seekSupported = 1;
  d.player.st.total = 0;  // nothing known: every seek needs a stream
  // The page that plays on: its reports were taken, its stream list and page are ready.
  PlayerHostRecord& rec = d.player.record;
  rec.informationFlag = 3;
  rec.statusFlag = 3;
  rec.active = 1;
  rec.streamListReady = 1;
  rec.pageReady = 1;
  rec.loadedAmount = 7;
  d.player.st.loaded = 7;
  bar.startFraction = 12;
  auto start = std::chrono::steady_clock::now();
  Seek(SeekX(10), SeekX(40));
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(bar.lastSeekGaveUp);
  EXPECT_EQ(d.player.record.stopRequest.load(), 0);
  EXPECT_EQ(d.player.st.seekState, 0);
  EXPECT_TRUE(d.player.lookups.empty());
  EXPECT_LT(took, std::chrono::milliseconds(testtime::Ms(2000)));
  // The clip goes on reporting: nothing of its page was taken away.
  EXPECT_EQ(rec.informationFlag.load(), 3);
  EXPECT_EQ(rec.statusFlag.load(), 3);
  EXPECT_EQ(rec.active.load(), 1);
  EXPECT_EQ(rec.streamListReady.load(), 1);
  EXPECT_EQ(rec.pageReady.load(), 1);
  EXPECT_EQ(rec.loadedAmount.load(), 7);
  EXPECT_EQ(d.player.st.loaded, 7);
  EXPECT_FLOAT_EQ(bar.startFraction, 12);
}

TEST_F(Bar, DraggingAnEndedClipStartsItAgain) {
  d.player.st.paused = true;
  d.player.st.ended = true;
  const int y = g.seek.y + 5;
  Pass(SeekX(90), y, true, true);
  EXPECT_EQ(d.player.record.playStateRequest.load(), 1);
  EXPECT_EQ(d.player.record.seekRequest.load(), 1);
  EXPECT_TRUE(d.player.st.seekBarDragged);
}

// The bar the frame paints shows the player's state; a redraw is asked for only when a pixel moves.
TEST_F(Bar, TheFramesBarShowsThePlayersState) {
  ui::FrameState frame;
  frame.width = W;
  frame.height = H;
  PlayerState& st = d.player.st;
  st.position = 25;
  st.loaded = 300;
  st.total = 1000;
  bar.volume = 40;
  EXPECT_TRUE(FeedPlayerBar(st, bar, frame));
  EXPECT_TRUE(frame.flags.controlBar);
  EXPECT_EQ(frame.playerState, 2);
  EXPECT_EQ(frame.bar.position, 25);
  EXPECT_EQ(frame.bar.duration, 100);
  EXPECT_EQ(frame.bar.loadedAmount, 300);
  EXPECT_EQ(frame.bar.totalAmount, 1000);
  EXPECT_EQ(frame.bar.volume, 40);
  const ui::ControlBarGeometry drawn = ui::ComputeControlBar(frame.bar, W, H);
  EXPECT_EQ(drawn.playedRight, drawn.x + 76 + 25);  // 25 of 100 seconds over 303 pixels

  // A hundredth of a second moves no pixel; a second does.
  frame.flags.controlBar = false;
  st.position = 25.01f;
  EXPECT_FALSE(FeedPlayerBar(st, bar, frame));
  EXPECT_FALSE(frame.flags.controlBar);
  st.position = 26;
  EXPECT_TRUE(FeedPlayerBar(st, bar, frame));

  // Mute, a drag and the end of the clip each show.
  for (auto change : {+[](Bar& t) { t.bar.mute = true; }, +[](Bar& t) { t.bar.seekDrag = true; },
                      +[](Bar& t) { t.d.player.st.playerState = 0; }}) {
    frame.flags.controlBar = false;
    change(*this);
    EXPECT_TRUE(FeedPlayerBar(st, bar, frame));
    EXPECT_TRUE(frame.flags.controlBar);
  }
  EXPECT_TRUE(frame.bar.muted);
  EXPECT_TRUE(frame.bar.dragging);
  EXPECT_EQ(frame.playerState, 0);
}

// The painter resets the start fraction of a clip whose length is not known yet; the bar takes
// that back, so the next clip does not start where the last seek left it.
TEST_F(Bar, ThePaintersStartCorrectionComesBack) {
  ui::FrameState frame;
  frame.width = W;
  frame.height = H;
  bar.startFraction = 150;
  FeedPlayerBar(d.player.st, bar, frame);
  EXPECT_EQ(frame.bar.start, 150);
  frame.bar.start = 0;  // as DrawPlayerControlBar does with no length
  FeedPlayerBar(d.player.st, bar, frame);
  EXPECT_EQ(bar.startFraction, 0);
  // A seek's new start goes out again.
  bar.startFraction = 200;
  FeedPlayerBar(d.player.st, bar, frame);
  EXPECT_EQ(frame.bar.start, 200);
}

}  // namespace
