// The whole program over a long session on the test display: rounds of a search typed into the
// search field, its tab closed again, and plays of a tile's clip started with a click, taken to
// full screen and back, and stopped with a right click. The resident memory of the main process
// and of the video manager, read after each round, stays near its level after the first round:
// what the closed tabs, the finished plays and the dropped pictures held is given back.
//
// Six rounds with three plays keep the suite's run near a minute and a half on a busy machine;
// a player kept per play would already pass the margin. VIDRELLA_MEMORY_ROUNDS and
// VIDRELLA_MEMORY_PLAYS run the long session (50 and 20) by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "tests/support/test_clip.h"
#include "tests/support/test_server.h"
// Xlib's macros last: they clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "tests/wall/program_support.h"

namespace {

using namespace wallprog;

// VmRSS of a process in kB, 0 when it is gone.
long ResidentKb(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("VmRSS:", 0) == 0) return std::stol(l.substr(6));
  }
  return 0;
}

int Count(const std::string& name, int fallback) {
  const char* v = std::getenv(name.c_str());
  return v && *v ? std::max(1, std::atoi(v)) : fallback;
}

size_t Lines(const Folder& f, const std::string& file, const std::string& word) {
  std::istringstream in(ReadAll(f.dump + "/" + file));
  size_t n = 0;
  for (std::string l; std::getline(in, l);) {
    size_t sp = l.find(' ');
    if (sp != std::string::npos && l.compare(sp + 1, word.size(), word) == 0) ++n;
  }
  return n;
}

void ButtonClick(unsigned button) {
  Display* d = xwin::Connection();
  XTestFakeButtonEvent(d, button, True, 0);
  XFlush(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  XTestFakeButtonEvent(d, button, False, 0);
  XFlush(d);
}
void RightClick() { ButtonClick(3); }

void DoubleClick() {
  Display* d = xwin::Connection();
  for (int i = 0; i < 2; ++i) {
    XTestFakeButtonEvent(d, 1, True, 0);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    XTestFakeButtonEvent(d, 1, False, 0);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
}

// A key held long enough for the program's polling of the keyboard.
void HoldKey(KeySym key) {
  Display* d = xwin::Connection();
  const KeyCode k = XKeysymToKeycode(d, key);
  XTestFakeKeyEvent(d, k, True, 0);
  XFlush(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  XTestFakeKeyEvent(d, k, False, 0);
  XFlush(d);
}
void MiddleClick() { ButtonClick(2); }

// The tabs that hold results in the video manager's list (its first column), with their counts.
std::map<int, int> ResultTabs(const Folder& f) {
  std::map<int, int> tabs;
  std::istringstream in(ReadAll(f.dump + "/results.txt"));
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && std::isdigit(static_cast<unsigned char>(l[0]))) ++tabs[std::atoi(l.c_str())];
  }
  return tabs;
}

// Replaces the search field's text (Ctrl+A selects it all) and starts the search with Return.
void SearchFor(const Folder& f, int x, int y, const std::string& text) {
  MovePointer(x, y);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Display* d = xwin::Connection();
  // A click into the field first, as a user does: a click on the wall took the keyboard there.
  XTestFakeButtonEvent(d, 1, True, 0);
  XTestFakeButtonEvent(d, 1, False, 0);
  XFlush(d);
  f.WaitFor([&] { return f.Value("wall.txt", "keyboard").rfind("search ", 0) == 0; }, 10000);
  xinput::ReplaceText(text);
}

struct Sample {
  int round;
  long mainKb, vmKb;
};

TEST(ProgramMemory, SearchesInClosedTabsAndPlaysGiveTheirMemoryBack) {
  const int rounds = Count("VIDRELLA_MEMORY_ROUNDS", 6), plays = Count("VIDRELLA_MEMORY_PLAYS", 3);
  HarbourWall w;
  auto& [f, server, r] = w;
  // The portal's stream service (over TLS, as the portal has it) names clips of the web server.
  testsrv::Server service{{.tls = true}};
  testsrv::TrustCertificate(service);
  const std::string clip = testclip::MakeBytes(f.root + "/clip.mp4", 30, "160x120", 10, false);
  ASSERT_FALSE(clip.empty()) << "ffmpeg failed";
  ServeClipStreams(server, service, clip);

  // Under AddressSanitizer freed blocks wait in a quarantine of up to 256 MiB before they are
  // reused, which reads as growth; a small one keeps the check about what the program holds.
  const char* asan = std::getenv("ASAN_OPTIONS");
  setenv("ASAN_OPTIONS", ((asan && *asan ? std::string(asan) + ":" : std::string()) + "quarantine_size_mb=4").c_str(), 1);

  ASSERT_TRUE(w.Start(service.HostPort()));
  const xwin::WindowId mainWindow = xwin::FindTopLevel(u"Tessaro Vidrella HD");
  ASSERT_NE(mainWindow, 0u);
  const std::optional<xwin::Geometry> g = xwin::GetGeometry(mainWindow);
  ASSERT_TRUE(g);
  const xwin::WindowId player = PlayerWindow(f);
  ASSERT_NE(player, 0u) << ReadAll(f.dump + "/main.log");
  const int searchX = g->rootX + 360, searchY = g->rootY + 35;
  const int firstTabX = g->rootX + 80, firstTabY = g->rootY + 112;
  const auto wallShowsSearch = [&] {
    return f.Value("wall.txt", "tiles") == "6" && f.Value("wall.txt", "textured") == "6" &&
           f.Value("wall.txt", "arrived") == "6" && f.Value("wall.txt", "moving") == "0";
  };

  std::vector<Sample> samples;
  int played = 0;
  ASSERT_EQ(ResultTabs(f).size(), 1u) << ReadAll(f.dump + "/results.txt");
  int tab = ResultTabs(f).begin()->first;
  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Each search opens a tab of its own: the one before holds its results.
    if (round > 1) {
      SearchFor(f, searchX, searchY, "harbour");
      ASSERT_TRUE(f.WaitFor(
          [&] {
            const std::map<int, int> tabs = ResultTabs(f);
            return tabs.size() == 2 && tabs.rbegin()->first > tab && tabs.rbegin()->second == 6;
          },
          60000))
          << ReadAll(f.dump + "/results.txt");
      tab = ResultTabs(f).rbegin()->first;
      ASSERT_TRUE(f.WaitFor(wallShowsSearch, 60000)) << ReadAll(f.dump + "/wall.txt");
    }
    // Plays are spread over the rounds, the first round always playing once.
    if (played < plays && (round == 1 || (round - 1) * plays / rounds >= played)) {
      const size_t started = Lines(f, "main.log", "sent setvideoresolution");
      const size_t stops = Lines(f, "main.log", "sent stopplayview");
      const size_t clipStops = Lines(f, "main.log", "command stopclip");
      const TilePlace tile = TileOnScreen(f, r, "Red harbour");
      ASSERT_GE(tile.x, 0) << ReadAll(f.dump + "/wall.txt");
      MovePointer(tile.x, tile.y);
      ASSERT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "hover") == "Red harbour"; }, 10000))
          << ReadAll(f.dump + "/wall.txt");
      // A press the busy program's polling missed is repeated, as a user clicks again.
      const size_t loads = Lines(f, "main.log", "command loadclip");
      bool focused = false;
      for (int attempt = 0; attempt < 3 && !focused; ++attempt) {
        if (Lines(f, "main.log", "command loadclip") == loads) Click(tile.x, tile.y);
        focused = f.WaitFor([&] { return f.Value("wall.txt", "focus") == "Red harbour"; }, 5000);
      }
      ASSERT_TRUE(focused) << ReadAll(f.dump + "/wall.txt");
      ASSERT_TRUE(f.WaitFor([&] { return Lines(f, "main.log", "sent setvideoresolution") > started; }, 30000))
          << "the clip never played\n" << ReadAll(f.dump + "/main.log");
      std::optional<xwin::Geometry> shown;
      ASSERT_TRUE(f.WaitFor(
          [&] {
            shown = xwin::GetGeometry(player);
            return shown && shown->mapped;
          },
          20000));
      MovePointer(shown->rootX + shown->width / 2, shown->rootY + shown->height / 2);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      // Full screen with a double click on the clip, and back with Escape.
      const size_t fullScreens = Lines(f, "main.log", "sent startfullscreen");
      const size_t backs = Lines(f, "main.log", "sent stopfullscreen");
      for (int attempt = 0; attempt < 3 && Lines(f, "main.log", "sent startfullscreen") == fullScreens; ++attempt) {
        DoubleClick();
        f.WaitFor([&] { return Lines(f, "main.log", "sent startfullscreen") > fullScreens; }, 5000);
      }
      ASSERT_GT(Lines(f, "main.log", "sent startfullscreen"), fullScreens) << "no full screen";
      ASSERT_TRUE(f.WaitFor(
          [&] {
            HoldKey(XK_Escape);
            return Lines(f, "main.log", "sent stopfullscreen") > backs;
          },
          20000))
          << "full screen was not left";
      ASSERT_TRUE(f.WaitFor(
          [&] {
            shown = xwin::GetGeometry(player);
            return shown && shown->mapped;
          },
          20000))
          << "the clip did not come back into the window";
      MovePointer(shown->rootX + shown->width / 2, shown->rootY + shown->height / 2);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      RightClick();
      // A right click on the playing clip leaves the play view; the player stops and its window goes.
      ASSERT_TRUE(f.WaitFor([&] { return Lines(f, "main.log", "sent stopplayview") > stops; }, 20000))
          << "the play was not stopped";
      ASSERT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "focus") == "-"; }, 20000));
      ASSERT_TRUE(f.WaitFor([&] { return Lines(f, "main.log", "command stopclip") > clipStops; }, 20000))
          << "the player was not told to stop\n" << ReadAll(f.dump + "/main.log");
      ASSERT_TRUE(f.WaitFor(
          [&] {
            std::optional<xwin::Geometry> pg = xwin::GetGeometry(player);
            return pg && !pg->mapped;
          },
          20000))
          << "the player window stayed\n" << ReadAll(f.dump + "/main.log");
      ++played;
    }
    // The tab of the round before, first in the strip, closed with the middle button: its
    // results leave the video manager's list, the new tab's stay.
    if (round > 1) {
      MovePointer(firstTabX, firstTabY);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      MiddleClick();
      ASSERT_TRUE(f.WaitFor([&] { return ResultTabs(f) == std::map<int, int>{{tab, 6}}; }, 30000))
          << "the closed tab's results stayed:\n" << ReadAll(f.dump + "/results.txt");
      ASSERT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "items") == "6"; }, 30000))
          << "the closed tab's tiles stayed: " << f.Value("wall.txt", "items");
    }
    samples.push_back({round, ResidentKb(int(r.main.pid)), ResidentKb(r.vmPid)});
    ASSERT_GT(samples.back().mainKb, 0) << "the main process is gone";
    ASSERT_GT(samples.back().vmKb, 0) << "the video manager is gone";
    std::printf("round %3d  main %7.1f MiB  video manager %7.1f MiB\n", round, samples.back().mainKb / 1024.0,
                samples.back().vmKb / 1024.0);
    std::fflush(stdout);
  }
  EXPECT_EQ(played, plays);

  std::string table;
  for (const Sample& s : samples) {
    char line[96];
    std::snprintf(line, sizeof line, "round %3d  main %7.1f MiB  video manager %7.1f MiB\n", s.round, s.mainKb / 1024.0,
                  s.vmKb / 1024.0);
    table += line;
  }
  const Sample& first = samples.front();
  for (const Sample& s : samples) {
    EXPECT_LE(s.mainKb, first.mainKb * 12 / 10) << "the main process grew\n" << table;
    EXPECT_LE(s.vmKb, first.vmKb * 12 / 10) << "the video manager grew\n" << table;
  }
  Quit(r);
}

}  // namespace
