// The staged program on the test display: a program folder of its own with data, dump and
// hosts, the pointer and the screen as a user meets them, and a search whose six results the
// local server serves with their pictures. Include after the project's headers and Xlib.
#pragma once

#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <cairo.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "tests/support/test_server.h"
#include "tests/support/x_input.h"

namespace wallprog {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string Fixture(const std::string& name) { return ReadAll(std::string(VIDRELLA_FIXTURES_DIR) + "/wall/" + name); }

// The staged program folder mirrored by links, with its own data, dump and hosts.
struct Folder {
  std::string root, program, data, dump;
  Folder() {
    root = fs::temp_directory_path().string() + "/vidrella-wall-" + std::to_string(getpid());
    fs::remove_all(root);
    program = root + "/prog";
    data = root + "/data";
    dump = root + "/dump";
    fs::create_directories(program + "/plugins");
    fs::create_directories(data);
    fs::create_directories(dump);
    const fs::path stage = VIDRELLA_STAGE_DIR;
    for (const auto& e : fs::directory_iterator(stage)) {
      if (e.path().filename() != "plugins") fs::create_symlink(e.path(), program + "/" + e.path().filename().string());
    }
    for (const auto& e : fs::directory_iterator(stage / "plugins")) {
      if (e.path().extension() != ".dat") fs::create_symlink(e.path(), program + "/plugins/" + e.path().filename().string());
    }
    setenv("StartVidrella", "true", 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("VIDRELLA_TEST_DUMP", dump.c_str(), 1);
  }
  ~Folder() {
    if (!::testing::Test::HasFailure()) fs::remove_all(root);
  }
  // The value of a "key value" line of a dump file, "" when missing.
  std::string Value(const std::string& file, const std::string& key) const {
    std::istringstream in(ReadAll(dump + "/" + file));
    for (std::string l; std::getline(in, l);) {
      if (l.compare(0, key.size() + 1, key + " ") == 0) return l.substr(key.size() + 1);
    }
    return {};
  }
  // The last line of a log that starts (after the process id) with `word`.
  std::string Entry(const std::string& file, const std::string& word) const {
    std::istringstream in(ReadAll(dump + "/" + file));
    std::string found;
    for (std::string l; std::getline(in, l);) {
      size_t sp = l.find(' ');
      if (sp != std::string::npos && l.compare(sp + 1, word.size(), word) == 0) found = l.substr(sp + 1);
    }
    return found;
  }
  template <class Pred>
  bool WaitFor(Pred p, int ms) const {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      if (p()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
};

inline std::string ReplaceAll(std::string s, const std::string& what, const std::string& with) {
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + with.size())) s.replace(p, what.size(), with);
  return s;
}

// The screen part (x, y, w, h) as 0x00RRGGBB pixels.
inline std::vector<uint32_t> Grab(int x, int y, int w, int h) {
  Display* d = xwin::Connection();
  XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
  std::vector<uint32_t> out;
  if (!img) return out;
  out.resize(size_t(w) * size_t(h));
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) out[size_t(j) * size_t(w) + size_t(i)] = uint32_t(XGetPixel(img, i, j)) & 0xffffff;
  }
  XDestroyImage(img);
  return out;
}

inline void MovePointer(int x, int y) {
  Display* d = xwin::Connection();
  XTestFakeMotionEvent(d, -1, x, y, 0);
  XFlush(d);
}

inline void Click(int x, int y) {
  Display* d = xwin::Connection();
  MovePointer(x, y);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  XTestFakeButtonEvent(d, 1, True, 0);
  XFlush(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  XTestFakeButtonEvent(d, 1, False, 0);
  XFlush(d);
}

inline void SavePng(const std::vector<uint32_t>& px, int w, int h, const std::string& path) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_surface_flush(s);
  for (int j = 0; j < h; ++j) {
    auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + j * cairo_image_surface_get_stride(s));
    for (int i = 0; i < w; ++i) row[i] = px[size_t(j) * size_t(w) + size_t(i)];
  }
  cairo_surface_mark_dirty(s);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

// The program started in `f` with one portal whose search for "harbour" the server answers with
// six results and their pictures; returns once the wall shows them all, textured and at rest.
// `streamsHost` names the portal's stream service when another server stands in for it.
struct Running {
  sys::Process main;
  int vmPid = 0;
  xwin::WindowId vmWindow = 0;
  int wallX = 0, wallY = 0, wallW = 0, wallH = 0;  // the wall on the screen
  bool ok = false;
};
inline Running StartWithHarbourSearch(Folder& f, testsrv::Server& server, const std::string& streamsHost = {}) {
  Running r;
  const std::string host = server.HostPort();
  const std::string page = ReplaceAll(Fixture("ravelo-wall-page1.html"), "{{HOST}}", host);
  server.Route("/search_video/q_harbour_orderby_1_page_1", [page](const testsrv::Request&) {
    return testsrv::Reply::Text(page);
  });
  server.RouteReply("/search_video/q_harbour_orderby_1_page_2", testsrv::Reply::Text(Fixture("ravelo-wall-empty.html")));
  for (const char* p : {"red43.jpg", "blue169.jpg", "green34.png", "solidred.jpg"}) {
    server.RouteReply(std::string("/p/") + p,
                      testsrv::Reply::Text(Fixture(p), std::strstr(p, ".png") ? "image/png" : "image/jpeg"));
  }
  if (!sys::RegistryWrite(u"SOFTWARE\\Tessaro\\Tessaro Vidrella HD 2", u"defaultLangID", u"en-us")) return r;
  testsrv::PointHosts(f.root + "/hosts.ini", {{"ravelo_search", host}, {"ravelo_streams", streamsHost.empty() ? host : streamsHost}, {"ravelo_stats", host}, {"adfeed", host}});
  { std::ofstream(f.program + "/plugins/plugins.dat") << "Ravelo;ravelo.dll;1\n"; }
  sys::SpawnOptions o;
  o.workingFolder = txt::FromUtf8(f.program);
  r.main = sys::Spawn(txt::FromUtf8(f.program + "/Vidrella"), {}, o);
  if (r.main.pid <= 0) return r;
  if (!f.WaitFor([&] { return !f.Entry("main.log", "ready").empty(); }, 60000)) return r;
  std::istringstream ready(f.Entry("main.log", "ready"));
  std::string word, pid, win;
  ready >> word >> pid >> win;
  r.vmPid = std::stoi(pid);
  r.vmWindow = std::stoul(win);
  MovePointer(0, 0);
  xinput::TypeText("harbour");
  if (!f.WaitFor([&] { return f.Value("wall.txt", "tiles") == "6" && f.Value("wall.txt", "textured") == "6"; }, 60000) ||
      !f.WaitFor([&] { return f.Value("wall.txt", "arrived") == "6" && f.Value("wall.txt", "moving") == "0"; }, 20000)) {
    return r;
  }
  std::optional<xwin::Geometry> g = xwin::GetGeometry(r.vmWindow);
  if (!g) return r;
  r.wallX = g->rootX;
  r.wallY = g->rootY;
  r.wallW = g->width;
  r.wallH = g->height;
  r.ok = true;
  return r;
}

// Closes the main window as the user does and makes sure both processes are gone.
inline void Quit(Running& r) {
  if (xwin::WindowId main = xwin::FindTopLevel(u"Tessaro Vidrella HD")) xinput::CloseWindow(main);
  sys::WaitForExit(r.main, 30000);
  if (!r.main.ended) sys::KillProcess(r.main);
  for (int i = 0; i < 250 && r.vmPid > 0 && kill(r.vmPid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (r.vmPid > 0 && kill(r.vmPid, 0) == 0) kill(r.vmPid, SIGKILL);
}

// A tile's place on the screen from the wall's dump ("tileN x y title"), by its title.
struct TilePlace {
  int x = -1, y = -1;
};
inline TilePlace TileOnScreen(const Folder& f, const Running& r, const std::string& title) {
  std::istringstream in(ReadAll(f.dump + "/wall.txt"));
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("tile", 0) != 0 || l.rfind("tiles", 0) == 0) continue;
    std::istringstream fields(l);
    std::string key, rest;
    int x = 0, y = 0;
    fields >> key >> x >> y;
    std::getline(fields, rest);
    if (rest == " " + title) return {r.wallX + x, r.wallY + y};
  }
  return {};
}

// Types `path` into a file requester of the program and confirms it; the keys go again while
// the requester stays open, as the toolkit may not have taken the keyboard yet.
inline bool AnswerFileRequester(const Folder& f, xwin::WindowId ask, const std::string& path, bool typeLocation) {
  Display* d = xwin::Connection();
  auto open = [&] {
    std::optional<xwin::Geometry> g = xwin::GetGeometry(ask);
    return g && g->mapped;
  };
  for (int attempt = 0; attempt < 5 && open(); ++attempt) {
    XSetInputFocus(d, ask, RevertToPointerRoot, CurrentTime);
    XSync(d, False);
    f.WaitFor([&] { return xwin::RootAncestor(xwin::KeyboardFocusWindow()) == xwin::RootAncestor(ask); }, 2000);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Control_L), True, 0);
    // An open requester shows its place entry first.
    if (typeLocation) {
      XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_l), True, 0);
      XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_l), False, 0);
    }
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_a), True, 0);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_a), False, 0);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Control_L), False, 0);
    XFlush(d);
    xinput::TypeText(path);
    if (f.WaitFor([&] { return !open(); }, 4000)) return true;
  }
  return !open();
}

// A mapped window of the root that came up within 40 pixels of the point, 0 when none.
inline xwin::WindowId MenuNear(int x, int y) {
  Display* d = xwin::Connection();
  for (xwin::WindowId c : xwin::ChildWindows(DefaultRootWindow(d), false)) {
    std::optional<xwin::Geometry> g = xwin::GetGeometry(c);
    if (g && g->mapped && std::abs(g->rootX - x) <= 40 && std::abs(g->rootY - y) <= 40 && g->height > 60 &&
        g->width < 600)
      return c;
  }
  return 0;
}

}  // namespace wallprog
