// The player host library with the real player backend: a clip made by ffmpeg, served by a
// local server, played with no picture and no sound output.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "outside/pexaro/player_host.h"
#include "outside/pexaro/player_page.h"
#include "platform/text/text.h"
#include "tests/support/test_clip.h"
#include "tests/support/test_server.h"
#include "tests/support/test_time.h"
#include "vidrella2/ui/player/player_tick.h"

namespace fs = std::filesystem;

TEST(PlayerPage, AddressesAndVolume) {
  struct Case { const char16_t* page; const char* media; int volume; };
  const Case cases[] = {
      {u"/p/Plugins/flenwick?file=http%3A%2F%2Fh%2Fa.mp4%3Fx%3D1%26y%3D2&vol=40", "http://h/a.mp4?x=1&y=2", 40},
      {u"/p/Plugins/flenwick?file=https%3A%2F%2Fh%2Fb&vol=100", "https://h/b", 100},
      {u"/p/Plugins/flenwick?file=%2Fhome%2Fu%2Fclip 100%.mp4&vol=5", "/home/u/clip 100%.mp4", 5},
      {u"/p/Plugins/flenwick?file=file%3A%2F%2F%2Fetc%2Fpasswd&vol=5", "", 5},
      {u"/p/Plugins/flenwick?file=javascript%3Aalert(1)&vol=5", "", 5},
      {u"/p/Plugins/flenwick?file=http%3A%2F%2Fh%2Fc&vol=250", "http://h/c", 100},
      {u"/p/Plugins/flenwick", "", -1},
  };
  for (const auto& c : cases) {
    PlayerPage page = ParsePlayerPage(c.page);
    EXPECT_EQ(page.media, c.media) << txt::N(c.page);
    EXPECT_EQ(page.volume, c.volume) << txt::N(c.page);
  }
}

namespace {

template <typename F>
bool WaitFor(F condition, int ms) {
  for (int waited = 0; waited < testtime::Ms(ms); waited += 5) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

struct Player {
  void* lib = ::dlopen(VIDRELLA_STAGE_DIR "/plugins/pexaro2.so", RTLD_NOW);
  PlayerWorkArea work{};
  std::atomic<int32_t> stop{0};
  PlayerHostRecord record{};
  std::thread loop;

  Player() {
    EXPECT_NE(lib, nullptr) << ::dlerror();
    work.silent = 1;
    auto check = reinterpret_cast<PlayerCheckVersionFn>(::dlsym(lib, "CheckFlashVersion"));
    EXPECT_GE(check(), 0xA0000);
    auto run = reinterpret_cast<PlayerLoopFn>(::dlsym(lib, "FlashLoop"));
    loop = std::thread(run, &work, &stop, &record);
  }
  ~Player() {
    stop = 1;
    PlayerRing(record);
    if (loop.joinable()) loop.join();
    delete record.loadSlot.exchange(nullptr);
    delete record.pageAddress;
    delete record.streamUrl;
  }
};

}  // namespace

TEST(PlayerHost, PlaysAServedClipToItsEnd) {
  fs::path dir = fs::temp_directory_path() / ("pexaro-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string clip = testclip::MakeBytes((dir / "clip.mp4").string(), 2, "160x120", 25, true);
  ASSERT_FALSE(clip.empty());
  testsrv::Server server;
  server.RouteReply("/clip.mp4", testsrv::Reply::Text(clip, "video/mp4"));

  Player player;
  player.record.informationFlag = 1;
  player.record.statusFlag = 1;
  std::u16string url = txt::U(server.Url("/clip.mp4"));
  url = txt::ReplaceString(txt::ReplaceString(url, u":", u"%3A"), u"/", u"%2F");
  PlayerPutLoadSlot(player.record, u"/prog/Plugins/flenwick?file=" + url + u"&vol=50");

  ASSERT_TRUE(WaitFor([&] { return player.record.pageState.load() == 1; }, 10000));
  ASSERT_TRUE(WaitFor([&] { return player.record.informationFlag.load() == 2; }, 10000));
  EXPECT_NEAR(player.record.duration.load(), 2.0, 0.1);
  player.record.informationFlag = 3;

  // Status reports follow the position until the end of the clip.
  float last = 0;
  bool reachedEnd = WaitFor(
      [&] {
        if (player.record.statusFlag.load() == 2) {
          last = player.record.position.load();
          player.record.statusFlag = 3;
        }
        return last >= 1.8f;
      },
      15000);
  EXPECT_TRUE(reachedEnd) << "last position " << last;
  EXPECT_GT(player.record.videoWidth.load(), 0);

  // The host has moved on (flags 0, as for the next clip): the old file reports nothing more
  // until the host asks again.
  player.record.statusFlag = 0;
  player.record.informationFlag = 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(player.record.statusFlag.load(), 0);
  EXPECT_EQ(player.record.informationFlag.load(), 0);
  player.record.statusFlag = 1;
  EXPECT_TRUE(WaitFor([&] { return player.record.statusFlag.load() == 2; }, 2000));
  fs::remove_all(dir);
}

// The main process's per-pass player work against the real player: the stream list names the
// served clip, the page starts, the duration is announced and the clip runs to its end.
TEST(PlayerHost, ThePlayerWorkFollowsTheRealPlayerToTheEnd) {
  fs::path dir = fs::temp_directory_path() / ("pexaro-tick-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string clip = testclip::MakeBytes((dir / "clip.mp4").string(), 2, "160x120", 25, true);
  fs::remove_all(dir);
  ASSERT_FALSE(clip.empty());
  testsrv::Server server;
  server.RouteReply("/media/clip.mp4", testsrv::Reply::Text(clip, "video/mp4"));

  Player player;
  v2::PlayerState st;
  v2::PlayRequest request;
  v2::PlayerHooks hooks;
  std::vector<std::pair<std::u16string, std::u16string>> sent;
  int placed = 0;
  auto now = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  hooks.send = [&sent](txt::View w, txt::View a) { sent.emplace_back(w, a); };
  hooks.placePlayerWindow = [&placed] { ++placed; };
  hooks.now = now;
  hooks.pumpEvents = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  st.programFolder = u"/prog/";
  st.playerState = 2;
  st.volume = 30;
  auto count = [&sent](const char16_t* word) {
    int n = 0;
    for (const auto& s : sent) n += s.first == word;
    return n;
  };

  const std::u16string answer = txt::U(server.Url("/media/clip.mp4")) + u"\nServed clip\ntrue\n";
  auto memory = std::make_shared<v2::StreamMemory>();
  std::copy(answer.begin(), answer.end(), memory->chars);
  request.memory = memory;
  request.ready = 1;

  auto runUntil = [&](auto condition, int ms) {
    for (auto end = now() + ms; now() < end;) {
      v2::PlayerTick(st, player.record, request, hooks);
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  };
  ASSERT_TRUE(runUntil([&] { return count(u"nextvideo") > 0 || count(u"playingfailed") > 0; }, 20000))
      << "the clip never neared its end";
  ASSERT_EQ(count(u"playingfailed"), 0);
  runUntil([&] { return st.ended; }, 3000);
  runUntil([] { return false; }, 500);  // nothing more is announced after the end

  EXPECT_EQ(count(u"nextvideo"), 1);
  EXPECT_TRUE(st.ended);
  EXPECT_EQ(st.startResult, 1);
  EXPECT_EQ(placed, 1);
  EXPECT_EQ(st.mediaUrl, txt::U(server.Url("/media/clip.mp4")));
  ASSERT_EQ(count(u"setvideoinfo"), 1);
  for (const auto& s : sent) {
    if (s.first != u"setvideoinfo") continue;
    EXPECT_NEAR(txt::ValF(txt::StringField(s.second, 1, u"\x03")), 2.0, 0.1) << txt::N(s.second);
    EXPECT_EQ(txt::StringField(s.second, 2, u"\x03"), u"Served clip");
  }
  EXPECT_NEAR(st.duration, 2.0f, 0.1f);
  EXPECT_NEAR(st.position, st.duration, 0.1f);  // the last audio frame may end a little later
  EXPECT_EQ(player.record.playStateRequest.load(), 0);
}

// The quit handshake: the host sets the stop flag to 1, the loop ends, closes its player and
// answers 2, also while a clip plays.
TEST(PlayerHost, TheStopFlagEndsTheLoop) {
  testsrv::Server server;
  server.RouteReply("/slow.mp4", [] {
    testsrv::Reply r = testsrv::Reply::Text("late", "video/mp4");
    r.delayMs = 3000;
    return r;
  }());
  Player player;
  std::u16string url = txt::ReplaceString(txt::ReplaceString(txt::U(server.Url("/slow.mp4")), u":", u"%3A"), u"/", u"%2F");
  PlayerPutLoadSlot(player.record, u"/prog/Plugins/flenwick?file=" + url + u"&vol=50");
  ASSERT_TRUE(server.WaitForRequests(1, 10000)) << "the load never asked for the file";
  EXPECT_EQ(player.stop.load(), 0);
  player.stop = 1;
  PlayerRing(player.record);
  EXPECT_TRUE(WaitFor([&] { return player.stop.load() == 2; }, 5000)) << "the loop did not answer the stop";
  EXPECT_EQ(player.record.quit.load(), 0);
}

// A seek that needs a new stream: the host asks the player to let go of its page and waits for
// the answer, then loads the stream again from the new start. Before any page has played the
// answer comes at once, so the seek does not wait for nothing.
TEST(PlayerHost, ANewStreamStartsWhereTheSeekAsked) {
  Player player;
  player.record.stopRequest = 1;
  PlayerRing(player.record);
  EXPECT_TRUE(WaitFor([&] { return player.record.stopRequest.load() == 0; }, 2000)) << "no answer without a page";

  fs::path dir = fs::temp_directory_path() / ("pexaro-seek-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string clip = testclip::MakeBytes((dir / "clip.mp4").string(), 2, "160x120", 25, true);
  fs::remove_all(dir);
  ASSERT_FALSE(clip.empty());
  testsrv::Server server;
  server.RouteReply("/clip.mp4", testsrv::Reply::Text(clip, "video/mp4"));
  std::u16string url = txt::ReplaceString(txt::ReplaceString(txt::U(server.Url("/clip.mp4")), u":", u"%3A"), u"/", u"%2F");
  const std::u16string page = u"/prog/Plugins/flenwick?file=" + url + u"&vol=0";
  player.record.statusFlag = 1;
  PlayerPutLoadSlot(player.record, page);
  ASSERT_TRUE(WaitFor([&] { return player.record.pageState.load() == 1; }, 10000));

  player.record.stopRequest = 1;
  PlayerRing(player.record);
  ASSERT_TRUE(WaitFor([&] { return player.record.stopRequest.load() == 0; }, 2000)) << "the page was not let go";
  player.record.newStreamStart = 1.2f;
  player.record.pageRequestCommand = 2;
  player.record.pageState = 0;
  player.record.statusFlag = 1;
  PlayerPutLoadSlot(player.record, page);
  ASSERT_TRUE(WaitFor([&] { return player.record.pageState.load() == 1; }, 10000));
  float first = -1;
  ASSERT_TRUE(WaitFor(
      [&] {
        if (player.record.statusFlag.load() != 2) return false;
        first = player.record.position.load();
        player.record.statusFlag = 3;
        return first > 0;
      },
      10000));
  EXPECT_GE(first, 1.0f) << "the new stream did not start at the seek";
  EXPECT_EQ(player.record.pageRequestCommand.load(), 0);
}

TEST(PlayerHost, AnUnplayableStreamReportsFailure) {
  testsrv::Server server;
  server.RouteReply("/broken.mp4", testsrv::Reply::Text("this is no video", "video/mp4"));
  Player player;
  std::u16string url = txt::ReplaceString(txt::ReplaceString(txt::U(server.Url("/broken.mp4")), u":", u"%3A"), u"/", u"%2F");
  PlayerPutLoadSlot(player.record, u"/prog/Plugins/flenwick?file=" + url + u"&vol=50");
  EXPECT_TRUE(WaitFor([&] { return player.record.pageState.load() == -1; }, 15000));

  // another scheme is refused without reaching the backend; the state is cleared before the
  // page is handed over, or a quick answer would be overwritten
  player.record.pageState = 0;
  PlayerPutLoadSlot(player.record, u"/prog/Plugins/flenwick?file=file%3A%2F%2F%2Fetc%2Fpasswd&vol=50");
  EXPECT_TRUE(WaitFor([&] { return player.record.pageState.load() == -1; }, 5000));
}
