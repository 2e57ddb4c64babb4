// The staged program run by a benchmark on its X display: a program folder of its own (links to
// the stage) with data, dump and hosts, the dump's values, the pointer and the keyboard.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "tests/support/x_input.h"

namespace benchrun {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string ReplaceAll(std::string s, const std::string& what, const std::string& with) {
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + with.size())) s.replace(p, what.size(), with);
  return s;
}

struct Folder {
  std::string root, program, data, dump;
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "vidrella-bench-XXXXXX").string();
    root = ::mkdtemp(pattern.data()) ? pattern : std::string();
    program = root + "/prog";
    data = root + "/data";
    dump = root + "/dump";
    fs::create_directories(program + "/plugins");
    fs::create_directories(data);
    fs::create_directories(dump);
    const fs::path stage = VIDRELLA_STAGE_DIR;
    for (const auto& e : fs::directory_iterator(stage))
      if (e.path().filename() != "plugins") fs::create_symlink(e.path(), program + "/" + e.path().filename().string());
    for (const auto& e : fs::directory_iterator(stage / "plugins"))
      if (e.path().extension() != ".dat") fs::create_symlink(e.path(), program + "/plugins/" + e.path().filename().string());
    setenv("StartVidrella", "true", 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("VIDRELLA_TEST_DUMP", dump.c_str(), 1);
  }
  ~Folder() { fs::remove_all(root); }
  // The value of a "key value" line of a dump file, "" when missing.
  std::string Value(const std::string& file, const std::string& key) const {
    std::istringstream in(ReadAll(dump + "/" + file));
    for (std::string l; std::getline(in, l);)
      if (l.compare(0, key.size() + 1, key + " ") == 0) return l.substr(key.size() + 1);
    return {};
  }
  // The last entry of a log that starts (after the process id) with `word`.
  std::string Entry(const std::string& file, const std::string& word) const {
    std::istringstream in(ReadAll(dump + "/" + file));
    std::string found;
    for (std::string l; std::getline(in, l);) {
      size_t sp = l.find(' ');
      if (sp != std::string::npos && l.compare(sp + 1, word.size(), word) == 0) found = l.substr(sp + 1);
    }
    return found;
  }
  size_t Lines(const std::string& file, const std::string& word) const {
    std::istringstream in(ReadAll(dump + "/" + file));
    size_t n = 0;
    for (std::string l; std::getline(in, l);) {
      size_t sp = l.find(' ');
      n += sp != std::string::npos && l.compare(sp + 1, word.size(), word) == 0;
    }
    return n;
  }
  template <class Pred>
  bool WaitFor(Pred p, int ms, int pollMs = 10) const {
    for (auto end = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < end;) {
      if (p()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return p();
  }
};

struct Running {
  sys::Process main;
  int vmPid = 0;
  xwin::WindowId vmWindow = 0;
  bool ok = false;
};

// Starts the program with the portals of `pluginsDat`, in English, and waits for "ready".
inline Running Start(Folder& f, const std::string& pluginsDat) {
  Running r;
  if (!sys::RegistryWrite(u"SOFTWARE\\Tessaro\\Tessaro Vidrella HD 2", u"defaultLangID", u"en-us")) return r;
  { std::ofstream(f.program + "/plugins/plugins.dat") << pluginsDat; }
  sys::SpawnOptions o;
  o.workingFolder = txt::FromUtf8(f.program);
  r.main = sys::Spawn(txt::FromUtf8(f.program + "/Vidrella"), {}, o);
  if (r.main.pid <= 0) return r;
  if (!f.WaitFor([&] { return !f.Entry("main.log", "ready").empty(); }, 60000, 20)) return r;
  std::istringstream ready(f.Entry("main.log", "ready"));
  std::string word, pid, win;
  ready >> word >> pid >> win;
  r.vmPid = std::stoi(pid);
  r.vmWindow = std::stoul(win);
  r.ok = true;
  return r;
}

// Closes the main window as the user does and makes sure both processes are gone.
inline void Quit(Running& r) {
  if (xwin::WindowId main = xwin::FindTopLevel(u"Tessaro Vidrella HD")) xinput::CloseWindow(main);
  if (r.main.pid > 0) {
    sys::WaitForExit(r.main, 30000);
    if (!r.main.ended) sys::KillProcess(r.main);
  }
  for (int i = 0; i < 250 && r.vmPid > 0 && kill(r.vmPid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (r.vmPid > 0 && kill(r.vmPid, 0) == 0) kill(r.vmPid, SIGKILL);
}

}  // namespace benchrun
