// The main process's player work against a fake player: the test plays the player host's
// part of the record and moves the clock by hand.
#include <gtest/gtest.h>

#include <vector>

#include "vidrella2/ui/player/player_tick.h"

using namespace v2;
using txt::Text;

TEST(StreamChoice, Table) {
  const Text ext =
      u"extended\u0001MP4\u0002\u00022\u0002http://a\u0001MP4\u0002\u00025\u0002http://b\u0001"
      u"MP4\u0002\u00025\u0002http://c\u0001MP4\u0002\u00021\u0002http://d\u0001MP4\u0002\u00020\u0002http://z\u0001"
      u"\nTitle\ntrue";
  struct Case { Text text; bool hd; const char16_t* url; int quality; };
  const Case cases[] = {
      {ext, true, u"http://b", 5},
      {ext, false, u"http://d", 1},
      {u" http://plain/1.mp4 \nT\n", true, u"http://plain/1.mp4", 0},
      {u"extended\nT\ntrue", false, u"extended", 0},
      // the text after the last U+0001 is no entry, whatever quality it names
      {u"extended\u0001MP4\u0002\u00022\u0002http://a\u0001MP4\u0002\u00029\u0002http://tail\nT", true, u"http://a", 2},
      {u"extended\u0001MP4\u0002\u00020\u0002http://z\u0001\nT", true, u"", 0},  // nothing playable
      // read as the stream count reads it: blanks before the form leave it extended
      {u"  extended\u0001MP4\u0002\u00023\u0002http://a\u0001\nT\ntrue", false, u"http://a", 3},
  };
  for (const auto& c : cases) {
    ChosenStream s = ChooseStream(c.text, c.hd);
    EXPECT_EQ(s.url, c.url) << txt::N(c.text);
    EXPECT_EQ(s.quality, c.quality);
  }
  ChosenStream locked = ChooseStream(u"http://x\nTitle\ntrue\ntrue", false);
  EXPECT_EQ(locked.title, u"Title");
  EXPECT_EQ(locked.lockedMark, u"true");
}

namespace {

struct Fixture : ::testing::Test {
  PlayerState st;
  PlayerHostRecord rec{};
  PlayRequest request;
  PlayerHooks hooks;
  int64_t clock = 100000;
  std::vector<std::pair<Text, Text>> sent;
  int placed = 0;
  int restarted = 0;
  Text dialogAnswer;
  Text appliedUser;

  Fixture() {
    hooks.send = [this](txt::View w, txt::View a) { sent.emplace_back(Text(w), Text(a)); };
    hooks.placePlayerWindow = [this] { ++placed; };
    hooks.now = [this] { return clock; };
    hooks.pumpEvents = [](int) {};
    hooks.portalForPage = [](txt::View url, Text& name, Text& user, Text& password) {
      if (txt::FindString(url, u"kaptero") == 0) return false;
      name = u"Kaptero", user = u"", password = u"";
      return true;
    };
    hooks.loginDialog = [this](txt::View, txt::View, txt::View) { return dialogAnswer; };
    hooks.applyLogin = [this](txt::View, txt::View user, txt::View) { appliedUser = Text(user); };
    hooks.restartLookup = [this] { ++restarted; };
    st.programFolder = u"/prog/";
    st.playerState = 2;
  }
  ~Fixture() override {
    delete rec.loadSlot.exchange(nullptr);
    delete rec.pageAddress;
    delete rec.streamUrl;
  }
  void Answer(const Text& text) {
    auto memory = std::make_shared<StreamMemory>();
    std::copy(text.begin(), text.end(), memory->chars);
    request.memory = memory;
    request.ready = 1;
  }
  int Count(const char16_t* word) const {
    int n = 0;
    for (const auto& s : sent) n += s.first == word;
    return n;
  }
  Text LastTime() const {
    for (auto it = sent.rbegin(); it != sent.rend(); ++it)
      if (it->first == u"ClipPlayTime") return it->second;
    return u"";
  }
  void Report(float position) {
    rec.position = position;
    rec.statusFlag = 2;
    PlayerTick(st, rec, request, hooks);
  }
  // The stream list arrives, the page starts and the player reports a duration of 10 s.
  void StartPlaying() {
    Answer(u"http://media/clip.mp4\nClip title\ntrue");
    PlayerTick(st, rec, request, hooks);
    rec.pageState = 1;
    rec.duration = 10.0f;
    rec.totalAmount = 1000;
    rec.informationFlag = 2;
    PlayerTick(st, rec, request, hooks);
  }
};

}  // namespace

TEST_F(Fixture, StreamListStartsThePage) {
  StartPlaying();
  EXPECT_EQ(PlayerTakeLoadSlot(rec), u"/prog/Plugins/flenwick?file=http%3A%2F%2Fmedia%2Fclip.mp4&vol=100");
  EXPECT_EQ(rec.active.load(), 1);
  EXPECT_EQ(rec.pageReady.load(), 1);
  EXPECT_EQ(st.title, u"Clip title");
  EXPECT_EQ(st.startResult, 1);
  EXPECT_EQ(placed, 1);
  EXPECT_EQ(Count(u"setvideoinfo"), 1);
  EXPECT_EQ(rec.informationFlag.load(), 3);
  EXPECT_EQ(request.ready.load(), 0);
}

TEST_F(Fixture, PositionReportsLaggingLeadingAndAfterASeek) {
  StartPlaying();
  Report(3.0f);
  EXPECT_EQ(st.position, 3.0f);
  clock += 1000;  // no report: extrapolated
  PlayerTick(st, rec, request, hooks);
  EXPECT_FLOAT_EQ(st.position, 4.0f);
  Report(2.5f);  // lags by less than 2 s: ignored
  EXPECT_FLOAT_EQ(st.position, 4.0f);
  Report(1.5f);  // lags by more than 2 s: taken
  EXPECT_FLOAT_EQ(st.position, 1.5f);
  Report(1.6f);  // ahead: always taken
  EXPECT_FLOAT_EQ(st.position, 1.6f);

  SetPlayPosition(st, rec, hooks, 7.0f);
  EXPECT_EQ(rec.seekRequest.load(), 1);
  clock += 3900;
  Report(8.0f);  // within 4 s after the user's seek: ignored
  EXPECT_FLOAT_EQ(st.position, 7.0f);
  clock += 200;
  Report(8.0f);
  EXPECT_FLOAT_EQ(st.position, 8.0f);
}

TEST_F(Fixture, NextVideoOnceAndTheEnd) {
  StartPlaying();
  Report(8.5f);
  EXPECT_EQ(Count(u"nextvideo"), 0);
  Report(9.2f);
  Report(9.6f);
  EXPECT_EQ(Count(u"nextvideo"), 1);
  Report(10.4f);
  EXPECT_EQ(Count(u"nextvideo"), 1);
  EXPECT_TRUE(st.ended);
  EXPECT_FLOAT_EQ(st.position, 10.0f);
  EXPECT_EQ(rec.playStateRequest.load(), 0);
}

TEST_F(Fixture, FailuresAreReported) {
  Answer(u"");
  PlayerTick(st, rec, request, hooks);
  EXPECT_EQ(Count(u"playingfailed"), 1);

  Answer(u"http://media/x.mp4\nT\n\ntrue");  // the locked mark on line 4
  PlayerTick(st, rec, request, hooks);
  EXPECT_EQ(Count(u"playingfailed"), 2);

  // Only web streams reach the player: a web answer never opens a local file or another scheme.
  int failed = 2;
  for (const char16_t* url : {u"file:///etc/passwd", u"/home/u/private.mp4", u"rtmp://media/x", u"ftp://h/x.mp4"}) {
    Answer(Text(url) + u"\nT\n");
    PlayerTick(st, rec, request, hooks);
    EXPECT_EQ(Count(u"playingfailed"), ++failed) << txt::N(url);
    EXPECT_EQ(PlayerTakeLoadSlot(rec), u"") << txt::N(url);
  }
  Answer(u"HTTPS://media/x.mp4\nT\n");
  PlayerTick(st, rec, request, hooks);
  EXPECT_EQ(Count(u"playingfailed"), failed);
  EXPECT_NE(PlayerTakeLoadSlot(rec), u"");
  rec.active = 0;

  PlayerState fresh;
  fresh.playerState = 2;
  st = fresh;
  Answer(u"http://media/x.mp4\nT\n");
  PlayerTick(st, rec, request, hooks);
  rec.pageState = -1;
  PlayerTick(st, rec, request, hooks);
  EXPECT_EQ(st.startResult, -1);
  EXPECT_EQ(Count(u"playingfailed"), failed + 1);
}

TEST_F(Fixture, LockedStreamAsksForALogin) {
  request.pageUrl = u"http://www.kaptero.com/video/1";
  dialogAnswer = u"Kaptero\u0003me\u0003secret";
  int serial = request.serial.load();
  Answer(u"locked\nT\n");
  PlayerTick(st, rec, request, hooks);
  EXPECT_EQ(Count(u"login"), 1);
  EXPECT_EQ(appliedUser, u"me");
  EXPECT_EQ(restarted, 1);
  EXPECT_EQ(request.serial.load(), serial + 1);
  EXPECT_EQ(Count(u"playingfailed"), 0);

  dialogAnswer = u"";  // cancelled
  Answer(u"locked\nT\n");
  PlayerTick(st, rec, request, hooks);
  EXPECT_EQ(Count(u"playingfailed"), 1);

  request.pageUrl = u"http://elsewhere/1";  // no portal claims it
  dialogAnswer = u"x\u0003y\u0003z";
  Answer(u"locked\nT\n");
  PlayerTick(st, rec, request, hooks);
  EXPECT_EQ(Count(u"playingfailed"), 2);
}

// A clip that cannot start ends with "playingfailed" and the reason instead of waiting for
// ever: the player handed the clip must have opened it within its bound, and a look-up must
// answer within its own; a late answer belongs to a request that is no longer current.
TEST_F(Fixture, AStartThatNeverComesFailsWithTheReason) {
  Answer(u"");
  PlayerTick(st, rec, request, hooks);
  ASSERT_EQ(Count(u"playingfailed"), 1);
  EXPECT_EQ(sent.back().second, NoPlayableVideoText());
  EXPECT_FALSE(sent.back().second.empty());

  // Handed to the player, which never opens it.
  st = PlayerState{};
  st.playerState = 2;
  Answer(u"http://media/x.mp4\nT\n");
  PlayerTick(st, rec, request, hooks);
  ASSERT_NE(st.pageTick, 0);
  clock += kPlayerOpenBoundMs;
  PlayerTick(st, rec, request, hooks);
  EXPECT_EQ(Count(u"playingfailed"), 1) << "failed before its time";
  clock += 1;
  PlayerTick(st, rec, request, hooks);
  ASSERT_EQ(Count(u"playingfailed"), 2);
  EXPECT_EQ(sent.back().second, NotStartedText());
  clock += kPlayerOpenBoundMs * 2;
  PlayerTick(st, rec, request, hooks);
  EXPECT_EQ(Count(u"playingfailed"), 2) << "said twice";

  // A player that opened the clip in time is not failed later.
  st = PlayerState{};
  st.playerState = 2;
  rec.active = 0;
  Answer(u"http://media/x.mp4\nT\n");
  PlayerTick(st, rec, request, hooks);
  rec.pageState = 1;
  clock += kPlayerOpenBoundMs * 3;
  PlayerTick(st, rec, request, hooks);
  EXPECT_EQ(Count(u"playingfailed"), 2);
  rec.pageState = 0;

  // A look-up that never answers; its late answer is dropped.
  st = PlayerState{};
  st.playerState = 2;
  rec.active = 0;
  st.lookupTick = clock;
  const int serial = request.serial.load();
  clock += kLookupBoundMs + 1;
  PlayerTick(st, rec, request, hooks);
  ASSERT_EQ(Count(u"playingfailed"), 3);
  EXPECT_EQ(sent.back().second, NotStartedText());
  EXPECT_NE(request.serial.load(), serial);
}
