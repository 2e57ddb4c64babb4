// The whole program started from a program folder of its own (links to the staged files, no
// portal plug-in, an extractor that answers every page with one served clip), a fresh data
// folder, and what the tests read back: the program's dump lines and the records the video
// manager would write into the main process's input.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "tests/support/stage_files.h"
#include "tests/support/test_clip.h"
#include "tests/support/test_server.h"
#include "tests/support/test_time.h"
// Xlib last: its macros clash with names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace programtest {

using txt::Text;
namespace fs = std::filesystem;

inline std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The staged program folder mirrored by links in a temporary folder.
struct ProgramFolder {
  fs::path root, program, dump;
  // `withPlayer` false: the player host library is not in the program folder.
  explicit ProgramFolder(bool withPlayer = true) {
    std::string pattern = (fs::temp_directory_path() / "dispatcher-program-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    program = root / "prog";
    dump = root / "dump";
    staged::LinkStage(VIDRELLA_STAGE_DIR, program, [withPlayer](const fs::path& p) {
      const std::string name = p.filename().string();
      return name == "Vidrella" || name == "extract" || p.extension() == ".dat" || (!withPlayer && name.rfind("pexaro", 0) == 0);
    });
    fs::create_directories(root / "data");
    fs::create_directories(dump);
    // No portal plug-in: every page goes to the extractor, which answers from a file.
    std::ofstream(program / "plugins/plugins.dat") << "";
    fs::copy_file(VIDRELLA_FIXTURES_DIR "/torvex/fake-extract.sh", program / "plugins/extract");
    fs::permissions(program / "plugins/extract", fs::perms::owner_all);
  }
  ~ProgramFolder() {
    if (!::testing::Test::HasFailure()) {
      std::error_code ec;
      fs::remove_all(root, ec);
    }
  }
  // A portal plug-in as the program's only one, under `displayName`.
  void AddPortal(const std::string& displayName, const fs::path& library) const {
    fs::create_symlink(library, program / "plugins" / library.filename());
    std::ofstream(program / "plugins/plugins.dat") << displayName << ";" << library.filename().string() << ";1\r\n";
  }
  // Starts the program from the folder; the extractor answers every page with `clipUrl`.
  sys::Process Start(const std::string& clipUrl, int seconds = 4) const {
    std::ofstream(root / "answer.json")
        << "{\"id\": \"c1\", \"fulltitle\": \"Served clip\", \"duration\": " << seconds << ", \"formats\": [{\"url\": \"" << clipUrl
        << "\", \"ext\": \"mp4\", \"width\": 320, \"height\": 240, \"acodec\": \"mp4a.40.2\", \"vcodec\": \"mp4v\"}]}";
    ::setenv("StartVidrella", "true", 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("VIDRELLA_TEST_DUMP", dump.c_str(), 1);
    ::setenv("FAKE_EXTRACT_JSON", (root / "answer.json").c_str(), 1);
    // The video manager's advert feed is refused here, never fetched from outside.
    std::ofstream(root / "hosts.ini") << "[Hosts]\nadfeed=127.0.0.1:1\n";
    ::setenv("VIDRELLA_HOSTS", (root / "hosts.ini").c_str(), 1);
    sys::SpawnOptions o;
    o.workingFolder = txt::FromUtf8(program.string());
    return sys::Spawn(txt::FromUtf8((program / "Vidrella").string()), {}, o);
  }
  // Texts of main.log entries starting with `word` (the process id in front dropped).
  std::vector<std::string> Entries(const std::string& word) const {
    std::vector<std::string> out;
    std::istringstream in(ReadAll(dump / "main.log"));
    for (std::string l; std::getline(in, l);) {
      size_t sp = l.find(' ');
      if (sp == std::string::npos) continue;
      std::string text = l.substr(sp + 1);
      if (text == word || text.rfind(word + " ", 0) == 0) out.push_back(text);
    }
    return out;
  }
  bool WaitFor(const std::string& word, int ms) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::Ms(ms));
    while (std::chrono::steady_clock::now() < end) {
      if (!Entries(word).empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
};

inline std::string Field(const std::string& entry, size_t index) {
  std::istringstream in(entry);
  std::string f;
  for (size_t i = 0; i <= index; ++i) {
    if (!(in >> f)) return {};
  }
  return f;
}

// A click of the first button at a place of the test display.
inline void ClickAt(int x, int y) {
  Display* d = xwin::Connection();
  XTestFakeMotionEvent(d, -1, x, y, 0);
  XTestFakeButtonEvent(d, 1, True, 0);
  XTestFakeButtonEvent(d, 1, False, 0);
  XFlush(d);
}

// True when the keyboard's focus lies in `window` or below it.
inline bool HoldsFocus(xwin::WindowId window) {
  Display* d = xwin::Connection();
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  for (int depth = 0; focus && focus != PointerRoot && depth < 64; ++depth) {
    if (focus == window) return true;
    focus = xwin::ParentWindow(focus);
  }
  return false;
}

// Waits up to 10 s for a dialog to take the keyboard: from then on it takes keys and clicks.
inline bool WaitForFocus(xwin::WindowId window) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::Ms(10000));
  while (!HoldsFocus(window) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return HoldsFocus(window);
}

// A program left running by a failed assertion is ended with the test.
struct EndOnExit {
  sys::Process& process;
  ~EndOnExit() {
    if (process.pid > 0 && sys::IsRunning(process)) {
      sys::KillProcess(process);
      sys::WaitForExit(process, testtime::Ms(10000));
    }
  }
};

// The program started from `f` with the extractor answering every page with a clip of
// `seconds` that `server` serves, until the main process noted its dispatcher ("dispatcher
// <input> <player> player"): its process and those two windows.
inline void StartWithServedClip(const ProgramFolder& f, testsrv::Server& server, int seconds, sys::Process& main,
                                xwin::WindowId& input, xwin::WindowId& player) {
  const std::string clip = testclip::MakeBytes((f.root / "clip.mp4").string(), seconds, "320x240", 25, true);
  ASSERT_FALSE(clip.empty());
  server.RouteReply("/media/clip.mp4", testsrv::Reply::Text(clip, "video/mp4"));
  main = f.Start(server.Url("/media/clip.mp4"), seconds);
  ASSERT_GT(main.pid, 0);
  ASSERT_TRUE(f.WaitFor("ready", 60000)) << "the video manager never got ready";
  ASSERT_TRUE(f.WaitFor("dispatcher", 20000));
  const std::string entry = f.Entries("dispatcher")[0];
  input = std::stoul(Field(entry, 1));
  player = std::stoul(Field(entry, 2));
  ASSERT_EQ(Field(entry, 3), "player") << entry;
}

// The process's record writer, as the video manager writes into the main process's input.
inline void Post(xwin::WindowId input, const Text& record) {
  ASSERT_EQ(xwin::AppendText(input, record, u"\x02"), xwin::AppendResult::Done);
}

}  // namespace programtest
