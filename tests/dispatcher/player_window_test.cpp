// The dispatcher with the real player host on the test display: "loadclip" and "playclip" for
// a clip address on a local server, the real video grabber and stream extraction libraries
// (the extractor answering with the served clip), the clip playing in a child window of a
// plain window until its end.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/gui/gui.h"
#include "platform/gui/xwin.h"
#include "tests/support/test_clip.h"
#include "tests/support/test_server.h"
#include "vidrella2/ui/dispatch/dispatcher.h"
#include "vidrella2/ui/player/player_host_thread.h"
#include "vidrella2/ui/player/player_page.h"
// Xlib last (through the shot helper): its macros clash with names above.
#include "tests/dispatcher/window_shot.h"

namespace fs = std::filesystem;
using namespace v2;
using txt::Text;

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Runs a program with its output dropped; its exit code, 127 when it cannot run.
int RunQuiet(const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = ::open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}

void PumpFor(int ms) {
  int64_t end = NowMs() + ms;
  do {
    while (gui::WindowEvent() != 0) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (NowMs() < end);
}

}  // namespace

// The user's locale writes numbers with a comma, and the toolkit takes it at its start. The
// numbers the processes exchange keep their ".", and the player backend still starts. First in
// this program, as the toolkit starts once per process; the clip test after it runs in the
// same locale.
TEST(PlayerWindow, ACommaLocaleKeepsNumbersAndThePlayer) {
  const fs::path locales = fs::temp_directory_path() / ("dispatcher-locales-" + std::to_string(::getpid()));
  fs::create_directories(locales);
  if (RunQuiet({"localedef", "-i", "de_DE", "-f", "UTF-8", (locales / "de_DE.UTF-8").string()}) != 0) {
    fs::remove_all(locales);
    GTEST_SKIP() << "no German locale can be built here";
  }
  ::setenv("LOCPATH", locales.c_str(), 1);
  ::setenv("LC_ALL", "de_DE.UTF-8", 1);
  ASSERT_TRUE(gui::Init()) << "needs the test display";
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "de_DE.UTF-8") << "the toolkit did not take the locale";
  EXPECT_STREQ(std::localeconv()->decimal_point, ".");
  EXPECT_EQ(SecondsText(2.5f), u"2.500");
  EXPECT_DOUBLE_EQ(txt::ValF(u"12.75"), 12.75);
  sys::Library pexaro = sys::OpenLibrary(VIDRELLA_STAGE_DIR u"/plugins/pexaro2.so");
  EXPECT_GE(sys::CallByName<int32_t>(pexaro, "CheckFlashVersion"), 0xA0000);
  // Children started later need no locale files.
  ::unsetenv("LC_ALL");
  ::unsetenv("LOCPATH");
  fs::remove_all(locales);
}

// The window is placed and shown while the player opens its output; under load the showing can
// come first, which once left the picture black for the whole clip.
TEST(PlayerWindow, ADispatchedClipPlaysInTheWindowToItsEnd) {
  ASSERT_TRUE(gui::Init()) << "needs the test display";
  char pattern[] = "/tmp/dispatcher-player-XXXXXX";
  const fs::path root = ::mkdtemp(pattern);
  const fs::path program = root / "program";
  fs::create_directories(program / "plugins");
  fs::create_directories(root / "data");
  const std::string clip = testclip::MakeBytes((root / "clip.mp4").string(), 3.0, "320x240", 25, true);
  ASSERT_FALSE(clip.empty());

  testsrv::Server server;
  server.RouteReply("/media/clip.mp4", testsrv::Reply::Text(clip, "video/mp4"));
  const std::string clipUrl = server.Url("/media/clip.mp4");
  const std::string pageUrl = server.Url("/watch?v=1");

  // No portal plug-in claims the page, so the extractor is asked; it answers with the clip.
  std::ofstream(program / "plugins/plugins.dat") << "";
  fs::copy_file(VIDRELLA_FIXTURES_DIR "/torvex/fake-extract.sh", program / "plugins/extract");
  fs::permissions(program / "plugins/extract", fs::perms::owner_all);
  std::ofstream(root / "answer.json")
      << "{\"id\": \"c1\", \"fulltitle\": \"Served clip\", \"duration\": 3, \"formats\": [{\"url\": \"" << clipUrl
      << "\", \"ext\": \"mp4\", \"width\": 320, \"height\": 240, \"acodec\": \"mp4a.40.2\", \"vcodec\": \"mp4v\"}]}";
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  ::setenv("FAKE_EXTRACT_JSON", (root / "answer.json").c_str(), 1);
  ASSERT_EQ(::chdir(program.c_str()), 0);
  void* snitvane = ::dlopen(VIDRELLA_STAGE_DIR "/plugins/snitvane.so", RTLD_NOW);
  void* torvex = ::dlopen(VIDRELLA_STAGE_DIR "/plugins/torvex.so", RTLD_NOW);
  ASSERT_TRUE(snitvane && torvex) << ::dlerror();
  reinterpret_cast<SnitvaneInitFn>(::dlsym(snitvane, "Init"))(u"plugins.dat");

  // A plain window with the player window inside, as the main process has them.
  ASSERT_NE(gui::OpenWindow(1, 0, 0, 640, 480, u"Player test", gui::kWindowBorderless), 0);
  gui::SetWindowColor(1, 0x5a2828u);
  ASSERT_NE(gui::OpenWindow(2, 0, 0, 1, 1, u"Player", gui::kWindowChild | gui::kWindowInvisible | gui::kWindowBorderless, 1), 0);
  gui::SetWindowColor(2, 0u);
  PumpFor(200);

  auto d = std::make_unique<MainDispatcher>();
  std::vector<std::pair<Text, Text>> sent;
  Text pending;
  PlayerHostThread host;
  DispatcherHooks& h = d->hooks;
  h.now = NowMs;
  h.receive = [&pending] {
    Text t;
    t.swap(pending);
    return t;
  };
  h.send = [&sent](txt::View r) {
    sent.emplace_back(txt::StringField(r, 1, u"\x01"), txt::StringField(r, 2, u"\x01"));
  };
  h.pumpEvents = [](int ms) { PumpFor(ms); };
  h.placePlayerWindow = [](int x, int y, int w, int hh) {
    gui::ResizeWindow(2, x, y, std::max(1, w), std::max(1, hh));
    gui::HideWindow(2, false);
  };
  h.hidePlayerWindow = [] { gui::HideWindow(2, true); };
  h.startStreamLookup = [&d] { StartLookupThread(d->player); };
  h.playerHostRunning = [&host] { return FlashLoopRunning(host); };
  d->player.st.programFolder = txt::FromUtf8(program.string() + "/");
  d->player.st.volume = 50;
  TakeSettingsIntoPlayer(*d);  // waits for "zoomready", as the program's default does
  d->player.libs.getMovieFLV = reinterpret_cast<SnitvaneGetMovieFLVFn>(::dlsym(snitvane, "GetMovieFLV"));
  d->player.libs.getStreams = reinterpret_cast<GetStreamsFn>(::dlsym(torvex, "GetStreams"));

  sys::Library pexaro = sys::OpenLibrary(VIDRELLA_STAGE_DIR u"/plugins/pexaro2.so");
  ASSERT_EQ(sys::CallByName<int32_t>(pexaro, "CheckFlashVersion") >= 0xA0000, true);
  ASSERT_TRUE(StartFlashLoopThread(host, pexaro, d->player.record, gui::WindowID(2), true));

  auto post = [&pending](txt::View word, txt::View argument) {
    if (!pending.empty()) pending += u'\x02';
    pending += Text(word) + u'\x01' + Text(argument);
  };
  auto count = [&sent](const char16_t* word) {
    int n = 0;
    for (auto& s : sent) n += s.first == word;
    return n;
  };
  auto runUntil = [&](auto condition, int ms) {
    int64_t end = NowMs() + ms;
    while (NowMs() < end) {
      DispatchChildCommands(*d);
      if (condition()) return true;
      PumpFor(5);
    }
    return false;
  };

  const Text page = txt::FromUtf8(pageUrl);
  post(u"loadclip", page + u"\x03\x03");
  post(u"playclip", page + u"\x03\x03" u"40\x03" u"30\x03" u"320\x03" u"240");
  ASSERT_TRUE(runUntil([&] { return count(u"setvideoresolution") > 0 || count(u"playingfailed") > 0; }, 30000))
      << "the clip never started";
  ASSERT_EQ(count(u"playingfailed"), 0);
  EXPECT_EQ(d->player.st.title, u"Served clip");
  post(u"zoomready", u"");  // the wall has zoomed to the reported size
  ASSERT_TRUE(runUntil([&] { return d->player.st.position > 1.0f; }, 15000));
  EXPECT_TRUE(gui::WindowVisible(2));

  // The player's frames, not the window's black background, and moving.
  testshot::Shot shot;
  const bool moving = testshot::ShowsMovingVideo(
      gui::WindowID(2), VIDRELLA_TEST_BIN_DIR "/dispatcher_player.png",
      [&](int ms) {
        DispatchChildCommands(*d);
        PumpFor(ms);
      },
      &shot);
  EXPECT_EQ(shot.pixels, 320 * 240);
  EXPECT_TRUE(shot.ShowsPicture()) << shot.colours << " colours, " << shot.nonBlack
                                   << " pixels not black; see dispatcher_player.png";
  EXPECT_TRUE(moving) << "the picture does not change; see dispatcher_player.png";

  ASSERT_TRUE(runUntil([&] { return count(u"nextvideo") > 0; }, 15000)) << "the clip never neared its end";
  runUntil([] { return false; }, 1500);
  EXPECT_EQ(count(u"nextvideo"), 1);
  // The player tells each value once: the wall zooms once for the size.
  EXPECT_EQ(count(u"setvideoresolution"), 1);
  EXPECT_EQ(count(u"setvideoinfo"), 1);
  Text info;
  for (auto& s : sent)
    if (s.first == u"setvideoinfo") info = s.second;
  EXPECT_NEAR(txt::ValF(txt::StringField(info, 1, u"\x03")), 3.0, 0.1) << txt::N(info);
  EXPECT_EQ(txt::StringField(info, 2, u"\x03"), u"Served clip");

  post(u"stopclip", u"");
  runUntil([] { return false; }, 200);
  EXPECT_FALSE(gui::WindowVisible(2));
  EXPECT_EQ(d->player.st.playerState, 0);

  EXPECT_TRUE(StopFlashLoopThread(host, 5000));
  d.reset();
  gui::CloseWindow(1);
  reinterpret_cast<SnitvaneInitFn>(::dlsym(snitvane, "Init"))(nullptr);
  ASSERT_EQ(::chdir("/"), 0);
  std::error_code ec;
  fs::remove_all(root, ec);
}
