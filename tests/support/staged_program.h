// The staged program run from a program folder of its own, for tests and benchmarks alike: the
// folder (links to the stage) with data and dump, the dump's values and log entries, the start
// until the program says it is ready, and the end as the user closes it. Needs no test
// framework; fixtures come from VIDRELLA_FIXTURES_DIR. Include after the project's headers:
// Xlib's macros clash with names in them.
#pragma once

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "tests/support/stage_files.h"
#include "tests/support/test_environment.h"
#include "tests/support/test_time.h"
#include "tests/support/test_server.h"
#include "tests/support/x_input.h"

namespace staged {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The program folder the runs mirror: the build's stage, or for a benchmark that compares two
// builds under the same load, the one $VIDRELLA_STAGE names.
inline std::string StageFolder() {
  const char* other = std::getenv("VIDRELLA_STAGE");
  return other && *other ? std::string(other) : std::string(VIDRELLA_STAGE_DIR);
}

inline std::string Fixture(const std::string& name) { return ReadAll(std::string(VIDRELLA_FIXTURES_DIR) + "/" + name); }

// A program folder with all the stage's plug-ins (their list, plugins.dat, is the run's own),
// a data folder and a dump folder, in a fresh temporary folder named after `prefix`. The
// environment the program reads is set to them. Removed at the end unless `keep` is set.
struct Folder {
  std::string root, program, data, dump;
  bool keep = false;
  int pollMs;  // how often WaitFor looks

  explicit Folder(const std::string& prefix, int pollMs = 50) : pollMs(pollMs) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    root = ::mkdtemp(pattern.data()) ? pattern : std::string();
    program = root + "/prog";
    data = root + "/data";
    dump = root + "/dump";
    LinkStage(StageFolder(), program, [](const fs::path& p) { return p.extension() == ".dat"; });
    fs::create_directories(data);
    fs::create_directories(dump);
    setenv("StartVidrella", "true", 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("VIDRELLA_TEST_DUMP", dump.c_str(), 1);
    testenv::QuietDevices();
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() {
    std::error_code e;
    if (!keep && !root.empty()) fs::remove_all(root, e);
  }
  // The value of a "key value" line of a dump file, "" when missing.
  std::string Value(const std::string& file, const std::string& key) const {
    std::istringstream in(ReadAll(dump + "/" + file));
    for (std::string l; std::getline(in, l);) {
      if (l.compare(0, key.size() + 1, key + " ") == 0) return l.substr(key.size() + 1);
    }
    return {};
  }
  // The last line of a log that starts (after the process id) with `word`, without the id.
  std::string Entry(const std::string& file, const std::string& word) const {
    std::istringstream in(ReadAll(dump + "/" + file));
    std::string found;
    for (std::string l; std::getline(in, l);) {
      size_t sp = l.find(' ');
      if (sp != std::string::npos && l.compare(sp + 1, word.size(), word) == 0) found = l.substr(sp + 1);
    }
    return found;
  }
  // How many lines of a log start (after the process id) with `word`.
  size_t Lines(const std::string& file, const std::string& word) const {
    std::istringstream in(ReadAll(dump + "/" + file));
    size_t n = 0;
    for (std::string l; std::getline(in, l);) {
      size_t sp = l.find(' ');
      n += sp != std::string::npos && l.compare(sp + 1, word.size(), word) == 0;
    }
    return n;
  }
  // Until `p` holds, at most `ms` (stretched by the tests' time factor); looks every `everyMs`
  // (0: the folder's pollMs).
  template <class Pred>
  bool WaitFor(Pred p, int ms, int everyMs = 0) const {
    for (auto end = Clock::now() + std::chrono::milliseconds(testtime::Ms(ms)); Clock::now() < end;) {
      if (p()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(everyMs > 0 ? everyMs : pollMs));
    }
    return p();
  }
};

// The started program: its main process, and the video manager's process and window as the
// program noted them once ready.
struct Running {
  sys::Process main;
  int vmPid = 0;
  xwin::WindowId vmWindow = 0;
  bool ok = false;
};

// Starts the program with the portals of `pluginsDat`, in English, and waits for "ready" and
// (with `firstSeconds`) for the end of the first seconds in which the search field takes the
// keyboard back after every click elsewhere; a notice shown at the start holds those up.
// `arguments` are the command line's, as `scripts/run` passes its own on.
inline Running Start(Folder& f, const std::string& pluginsDat, bool firstSeconds = true,
                     const std::vector<txt::Text>& arguments = {}) {
  Running r;
  if (!sys::RegistryWrite(u"SOFTWARE\\Tessaro\\Tessaro Vidrella HD 2", u"defaultLangID", u"en-us")) return r;
  { std::ofstream(f.program + "/plugins/plugins.dat") << pluginsDat; }
  sys::SpawnOptions o;
  o.workingFolder = txt::FromUtf8(f.program);
  r.main = sys::Spawn(txt::FromUtf8(f.program + "/Vidrella"), arguments, o);
  if (r.main.pid <= 0) return r;
  if (!f.WaitFor([&] { return !f.Entry("main.log", "ready").empty() && (!firstSeconds || !f.Entry("main.log", "focuskeeper").empty()); },
                 60000, 20))
    return r;
  std::istringstream ready(f.Entry("main.log", "ready"));
  std::string word, pid, win;
  ready >> word >> pid >> win;
  r.vmPid = std::stoi(pid);
  r.vmWindow = std::stoul(win);
  r.ok = true;
  return r;
}

// Closes the main window as the user does and makes sure both processes are gone.
// The main program's exit code; -1 when it had to be killed.
inline int Quit(Running& r) {
  if (xwin::WindowId main = xwin::FindTopLevel(u"Tessaro Vidrella HD")) xinput::CloseWindow(main);
  int code = -1;
  if (r.main.pid > 0) {
    code = sys::WaitForExit(r.main, testtime::Ms(30000));
    if (!r.main.ended) {
      sys::KillProcess(r.main);
      code = -1;
    }
  }
  for (auto end = Clock::now() + std::chrono::milliseconds(testtime::Ms(5000)); r.vmPid > 0 && kill(r.vmPid, 0) == 0 && Clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (r.vmPid > 0 && kill(r.vmPid, 0) == 0) kill(r.vmPid, SIGKILL);
  return code;
}

// A tile's place on the screen from the wall's dump ("tileN x y title"), by its title; the wall
// stands at wallX, wallY of the screen. -1, -1 when the wall holds no such tile.
struct TilePlace {
  int x = -1, y = -1;
};
inline TilePlace TileOnScreen(const Folder& f, int wallX, int wallY, const std::string& title) {
  std::istringstream in(ReadAll(f.dump + "/wall.txt"));
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("tile", 0) != 0 || l.rfind("tiles", 0) == 0) continue;
    std::istringstream fields(l);
    std::string key, rest;
    int x = 0, y = 0;
    fields >> key >> x >> y;
    std::getline(fields, rest);
    if (rest == " " + title) return {wallX + x, wallY + y};
  }
  return {};
}

// The portal's search for "harbour" answered by `server`: six results on the first page, none
// on the second, and their pictures.
inline void ServeHarbourSearch(testsrv::Server& server) {
  const std::string page = ReplaceAll(Fixture("wall/ravelo-wall-page1.html"), "{{HOST}}", server.HostPort());
  server.RouteReply("/search_video/q_harbour_orderby_1_page_1", testsrv::Reply::Text(page));
  server.RouteReply("/search_video/q_harbour_orderby_1_page_2", testsrv::Reply::Text(Fixture("wall/ravelo-wall-empty.html")));
  for (const char* p : {"red43.jpg", "blue169.jpg", "solidred.jpg"})
    server.RouteReply(std::string("/p/") + p, testsrv::Reply::Text(Fixture(std::string("wall/") + p), "image/jpeg"));
  server.RouteReply("/p/green34.png", testsrv::Reply::Text(Fixture("wall/green34.png"), "image/png"));
}

// The portal's stream service (over TLS, as the portal has it) names `clip`, which `server`
// serves in each of its sizes.
inline void ServeClipStreams(testsrv::Server& server, testsrv::Server& service, const std::string& clip) {
  testsrv::Reply etag = testsrv::Reply::Text("var x=1;", "application/javascript");
  etag.headers.push_back({"ETag", "\"utid-42\""});
  server.RouteReply("/eg.js", etag);
  for (const char* size : {"360", "720", "1080"})
    server.RouteReply(std::string("/s/") + size + ".mp4", testsrv::Reply::Text(clip, "video/mp4"));
  service.RouteReply("/ups/get.json",
                     testsrv::Reply::Text(ReplaceAll(Fixture("portal-a/streams-widest.json"), "{{CDN}}", server.BaseUrl()),
                                          "application/json"));
}

// The player window the main process noted ("dispatcher <input> <player window> player"), 0
// before it did.
inline xwin::WindowId PlayerWindow(const Folder& f) {
  std::istringstream dispatcher(f.Entry("main.log", "dispatcher"));
  std::string word, input;
  xwin::WindowId player = 0;
  dispatcher >> word >> input >> player;
  return player;
}

}  // namespace staged
