// The first-generation program over a long session on the test display: rounds of a search
// typed into the main search field, whose results bring their pictures from a local server,
// and of a clip handed over by a later start, which opens a player window that the user closes
// again. The program's resident memory, read after each round, stays near its level after the
// first round: the player windows with their players and the results a new search replaced
// are given back.
//
// The count is small enough for the suite; VIDRELLA_MEMORY_ROUNDS runs a long session by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/xwin.h"
#include "tests/fallback/fallback_folder.h"
#include "tests/support/test_server.h"
// Xlib's macros last: they clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "tests/support/x_input.h"
#include "tests/support/test_time.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char16_t kMainTitle[] = u"Tessaro Vidrella HD 2";

long ResidentKb(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("VmRSS:", 0) == 0) return std::stol(l.substr(6));
  }
  return 0;
}

template <typename F>
bool WaitUntil(F ok, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(testtime::Ms(ms));
  while (Clock::now() < end) {
    if (ok()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ok();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The shown player window of the handed-over clip, 0 while there is none.
xwin::WindowId PlayerWindow() {
  for (const char16_t* title : {u"clip.mp4", u"clip"}) {
    xwin::WindowId w = xwin::FindTopLevel(title);
    std::optional<xwin::Geometry> g = w ? xwin::GetGeometry(w) : std::nullopt;
    if (g && g->mapped) return w;
  }
  return 0;
}

TEST(FirstGenerationMemory, SearchesAndPlayerWindowsGiveTheirMemoryBack) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(fallbacktest::kMessageTitle), 0u) << "another instance runs on the display";
  const char* count = std::getenv("VIDRELLA_MEMORY_ROUNDS");
  const int rounds = count && *count ? std::max(2, std::atoi(count)) : 8;

  fallbacktest::FallbackFolder f("v1memory", "Searcher;searchportal.dll;1\n");
  std::filesystem::create_symlink(SEARCH_PORTAL_PATH, f.program + "/plugins/searchportal.so");
  setenv("SEARCH_PORTAL_LOG", (f.root + "/search.log").c_str(), 1);
  f.SetEnvironment("true");
  testsrv::Server server;
  const char* pictures[] = {"red43.jpg", "blue169.jpg", "solidred.jpg", "green34.png"};
  for (int i = 0; i < 4; ++i) {
    server.RouteReply("/p/" + std::to_string(i) + ".jpg",
                      testsrv::Reply::Text(ReadFile(std::string(VIDRELLA_FIXTURES_DIR) + "/wall/" + pictures[i]),
                                           i == 3 ? "image/png" : "image/jpeg"));
  }
  setenv("SEARCH_PORTAL_PICTURES", server.BaseUrl().c_str(), 1);
  // Freed blocks of the sanitizer's quarantine would read as growth; a small one keeps the
  // check about what the program holds.
  const char* asan = std::getenv("ASAN_OPTIONS");
  setenv("ASAN_OPTIONS", ((asan && *asan ? std::string(asan) + ":" : std::string()) + "quarantine_size_mb=4").c_str(), 1);

  const std::string clip = f.root + "/clip.mp4";
  ASSERT_TRUE(proctest::MakeTestClip(clip, 30));

  sys::Process program = f.StartFallback({});
  proctest::KillOnExit stop{program};
  ASSERT_TRUE(f.WaitForEntries("v1-events.txt", "ready", 1, 60000)) << "the program never got ready";
  const xwin::WindowId window = xwin::FindTopLevel(kMainTitle);
  ASSERT_NE(window, 0u);
  std::optional<xwin::Geometry> g = xwin::GetGeometry(window);
  ASSERT_TRUE(g);

  std::vector<long> samples;
  std::string table;
  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // A search of its own each round: its twelve results replace the last ones, with pictures.
    const size_t fetched = server.RequestCount();
    xinput::MovePointer(g->x + g->width / 2, g->y + g->height / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string query = "harbour" + std::to_string(round);
    // The portal takes a new start a moment after the last one: the user presses Return again.
    std::string id;
    auto started = [&] {
      for (const std::string& l : proctest::Lines(f.root + "/search.log"))
        if (l.rfind("start ", 0) == 0 && l.substr(l.find(' ', 6) + 1) == query) id = proctest::Field(l, 1);
      return !id.empty();
    };
    for (int attempt = 0; attempt < 20 && !started(); ++attempt) {
      xinput::ReplaceText(query);
      WaitUntil(started, 1500);
    }
    // The plug-in notes "start <id> <query>" and, once all twelve went out, "done <id>".
    ASSERT_FALSE(id.empty()) << "the search for " << query << " never started";
    ASSERT_TRUE(WaitUntil(
        [&] {
          for (const std::string& l : proctest::Lines(f.root + "/search.log"))
            if (l == "done " + id) return true;
          return false;
        },
        30000))
        << "the search for " << query << " never ended";
    if (round == 1) {
      EXPECT_TRUE(WaitUntil([&] { return server.RequestCount() > fetched; }, 20000)) << "no result picture was fetched";
    }

    // A later start hands a clip over: a player window plays it; the user closes it.
    sys::Process later = f.StartFallback({txt::FromUtf8(clip)});
    EXPECT_EQ(sys::WaitForExit(later, 30000), 0);
    xwin::WindowId player = 0;
    ASSERT_TRUE(WaitUntil([&] { return (player = PlayerWindow()) != 0; }, 30000)) << "no player window";
    ASSERT_TRUE(f.WaitForEntries("v1-player.txt", "play", size_t(round), 30000)) << "the clip never reached the player";
    xinput::CloseWindow(player);
    ASSERT_TRUE(WaitUntil([&] { return PlayerWindow() == 0; }, 20000)) << "the player window stayed";

    samples.push_back(ResidentKb(int(program.pid)));
    ASSERT_GT(samples.back(), 0) << "the program is gone";
    char line[64];
    std::snprintf(line, sizeof line, "round %3d  %7.1f MiB\n", round, samples.back() / 1024.0);
    table += line;
    std::printf("%s", line);
    std::fflush(stdout);
  }
  // The first player loads the player library in the background, and it stays: the rounds are
  // measured against the second, which has it.
  const long reference = samples[std::min<size_t>(1, samples.size() - 1)];
  for (long kb : samples) EXPECT_LE(kb, reference * 12 / 10) << "the program grew\n" << table;

  xinput::CloseWindow(window);
  EXPECT_EQ(sys::WaitForExit(program, 30000), 0);
}

}  // namespace
