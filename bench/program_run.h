// The staged program run by a benchmark on its X display, as the tests run it (see
// tests/support/staged_program.h); the benchmark's folder is always removed and looked at often.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/portal_pages.h"
#include "bench/proc_stats.h"
#include "tests/support/staged_program.h"
#include "tests/support/test_clip.h"
#include "tests/support/test_server.h"
#include "vidrella2/core/settings_files.h"
// Xlib last: its macros clash with names above.
#include <X11/Xutil.h>

namespace benchrun {

using staged::Clock;
using staged::Quit;
using staged::ReadAll;
using staged::ReplaceAll;
using staged::Running;
using staged::Start;

// A 60 s test pattern clip made by ffmpeg at `path`; its bytes, "" when ffmpeg failed.
inline std::string MakeClip(const std::string& path) {
  return testclip::Make(path, "testsrc=duration=60:size=320x240:rate=25") ? ReadAll(path) : std::string();
}

// A mouse button pressed or let go where the pointer is.
inline void Press(int button, bool down) {
  XTestFakeButtonEvent(xwin::Connection(), unsigned(button), down, 0);
  XFlush(xwin::Connection());
}

inline double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Folder : staged::Folder {
  Folder() : staged::Folder("vidrella-bench", 10) {}
};

// The display and the clip a benchmark of playing needs: the clip's bytes, made in `f`; ""
// with the benchmark skipped and told why.
inline std::string PlayableClip(benchmark::State& state, const Folder& f) {
  if (!xwin::Connection()) {
    state.SkipWithError("no X display");
    return {};
  }
  std::string clip = MakeClip(f.root + "/clip.mp4");
  if (clip.empty()) state.SkipWithError("ffmpeg failed");
  return clip;
}

// Quits the program when the run ends, on every way out of it.
// The main program's settings with "Maximum 100 results" switched off.
inline bool SwitchLimitOff(const Folder& f) {
  v2::ProgramSettings s;
  s.resultLimit = 0;
  s.window = {40, 40, 1200, 800};
  s.language = u"en-us";
  const std::string folder = f.data + "/Tessaro/Tessaro Vidrella HD 2";
  std::error_code e;
  std::filesystem::create_directories(folder, e);
  std::ofstream out(folder + "/settings.dat", std::ios::binary);
  out << v2::settings::EncodeSettings(s);
  return bool(out);
}

struct Quitter {
  Running& r;
  ~Quitter() { Quit(r); }
};

// The search typed into the main window until the wall holds `tiles` textured tiles standing
// still.
inline bool SearchUntilWallStill(const Folder& f, const char* words, int tiles) {
  xinput::MovePointer(0, 0);
  xinput::TypeText(words);
  const std::string n = std::to_string(tiles);
  return f.WaitFor([&] {
    return f.Value("wall.txt", "textured") == n && f.Value("wall.txt", "arrived") == n &&
           f.Value("wall.txt", "moving") == "0";
  }, 60000, 50);
}

// A left click as a user makes it where the pointer is; when the button went down.
inline Clock::time_point LeftClick() {
  Press(1, true);
  const Clock::time_point pressed = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Press(1, false);
  return pressed;
}

// A right click on the clip leaves the play view. A click the busy player's polling missed is
// repeated, as a user clicks again; the player may have moved to its clip's size meanwhile.
// True once the main process has stopped the clip and the wall has no focus.
inline bool LeavePlayView(const Folder& f, xwin::WindowId player, int timeoutMs) {
  const size_t stops = f.Lines("main.log", "command stopclip");
  const size_t leaves = f.Lines("main.log", "sent stopplayview");
  for (int attempt = 0; attempt < 5 && f.Lines("main.log", "sent stopplayview") == leaves; ++attempt) {
    std::optional<xwin::Geometry> shown = player ? xwin::GetGeometry(player) : std::nullopt;
    if (shown) xinput::MovePointer(shown->rootX + shown->width / 2, shown->rootY + shown->height / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Press(3, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Press(3, false);
    f.WaitFor([&] { return f.Lines("main.log", "sent stopplayview") > leaves; }, 3000);
  }
  return f.WaitFor(
      [&] { return f.Value("wall.txt", "focus") == "-" && f.Lines("main.log", "command stopclip") > stops; },
      timeoutMs);
}

// A fingerprint of every pixel on the screen: a blinking text cursor is a change on the screen
// as much as a new picture is.
inline uint64_t ScreenHash() {
  Display* d = xwin::Connection();
  if (!d) return 0;
  const Window root = DefaultRootWindow(d);
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, root, &a)) return 0;
  XImage* img = XGetImage(d, root, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
  if (!img) return 0;
  uint64_t hash = 1469598103934665603ull;
  for (int y = 0; y < img->height; ++y) {
    const auto* row = reinterpret_cast<const unsigned char*>(img->data) + size_t(y) * size_t(img->bytes_per_line);
    for (int i = 0; i < img->width * img->bits_per_pixel / 8; ++i) hash = (hash ^ row[i]) * 1099511628211ull;
  }
  XDestroyImage(img);
  return hash;
}

// The wall frames the video manager sent to the display so far, from its dump.
inline long long WallFrames(const Folder& f) {
  const std::string shown = f.Value("wall.txt", "shown");
  return shown.empty() ? 0 : std::stoll(shown);
}

// Each round on an X server of its own, in a fresh folder, with local portals serving `counts`
// and every other web host the program asks (the advert feed, the link and playlist sites)
// answered by the same server; `run(folder, server, pages, X server's pid)` brings the round to
// its state and measures it, and says false when it could not.
template <class Run>
void EachRound(benchmark::State& state, const benchpages::Counts& counts, Run run) {
  procstats::OwnDisplay display;
  if (display.name.empty()) {
    state.SkipWithError("Xvfb does not start");
    return;
  }
  for (auto _ : state) {
    Folder f;
    testsrv::Server server;
    benchpages::Pages pages;
    benchpages::Routes(server, pages, counts, [](const char* n) { return staged::Fixture(std::string("wall/") + n); });
    auto hosts = benchpages::PortalHosts(server.HostPort());
    for (const char* key : {"linktarget", "playlist.watchsite"}) hosts.emplace_back(key, server.HostPort());
    testsrv::PointHosts(f.root + "/hosts.ini", hosts);
    if (!run(f, server, pages, int(display.pid))) break;
  }
}

}  // namespace benchrun
