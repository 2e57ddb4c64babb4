// A program folder in a temporary folder, laid out like the staged one, and the program run
// inside it as a real process; the milestones it notes (VIDRELLA_TEST_DUMP) are read back.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/sys.h"
#include "platform/text/text.h"
#include "tests/support/stage_files.h"
#include "tests/support/test_clip.h"
#include "tests/support/test_environment.h"
#include "tests/support/test_time.h"

namespace proctest {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using staged::ReadAll;

inline std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> out;
  std::istringstream in(ReadAll(path));
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// A small clip whose every frame differs from the last (ffmpeg's test picture), written to
// `path`; false when it could not be made.
inline bool MakeTestClip(const std::string& path, int seconds) {
  return testclip::Make(path, "testsrc2=duration=" + std::to_string(seconds) + ":size=160x120:rate=10");
}

// The fields of a /proc stat file after the process's name (state, parent, ...); none when the
// file is gone. The name may hold blanks and parentheses: the fields follow its last ')'.
inline std::vector<std::string> StatFields(const std::string& statPath) {
  const std::string stat = ReadAll(statPath);
  const size_t close = stat.rfind(')');
  std::vector<std::string> out;
  if (close == std::string::npos) return out;
  std::istringstream rest(stat.substr(close + 1));
  for (std::string f; rest >> f;) out.push_back(f);
  return out;
}

inline bool ProcessGone(int pid) {
  if (pid <= 0) return true;
  if (kill(pid, 0) != 0) return true;
  // A zombie has ended too; its parent has not collected it yet.
  const std::vector<std::string> fields = StatFields("/proc/" + std::to_string(pid) + "/stat");
  return !fields.empty() && fields[0] == "Z";
}

// `pid` and every process below it, as the system lists them now.
inline std::set<int> ProcessTree(int pid) {
  std::set<int> tree{pid};
  for (bool grew = true; grew;) {
    grew = false;
    std::error_code e;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", e)) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::vector<std::string> fields = StatFields(entry.path().string() + "/stat");
      if (fields.size() < 2 || fields[0] == "Z") continue;
      const int child = std::stoi(name);
      if (tree.count(std::stoi(fields[1])) && tree.insert(child).second) grew = true;
    }
  }
  return tree;
}

// The processes of `tree` that still run.
inline std::set<int> StillRunning(const std::set<int>& tree) {
  std::set<int> out;
  for (int pid : tree)
    if (!ProcessGone(pid)) out.insert(pid);
  return out;
}

// The living children of `parent` started in a role (the switch `role` on their command line).
inline std::vector<int> ChildrenInRole(int parent, const std::string& role) {
  std::vector<int> out;
  std::error_code e;
  for (const auto& entry : fs::directory_iterator("/proc", e)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (ReadAll(entry.path().string() + "/cmdline").find(role + '\0') == std::string::npos) continue;
    const std::vector<std::string> fields = StatFields(entry.path().string() + "/stat");
    if (fields.size() >= 2 && fields[0] != "Z" && fields[1] == std::to_string(parent)) out.push_back(std::stoi(name));
  }
  return out;
}

// The staged program folder, mirrored by links, with marker programs in the places of the
// first-generation program and of the program in the parent folder.
struct ProgramFolder {
  std::string root;      // the temporary folder
  std::string program;   // root/prog: the program folder
  std::string data;      // XDG_DATA_HOME
  std::string dump;      // VIDRELLA_TEST_DUMP
  std::string marker;    // what the marker programs note

  explicit ProgramFolder(const std::string& name) {
    std::string pattern = fs::temp_directory_path().string() + "/vidrella-procs-" + name + "-XXXXXX";
    root = ::mkdtemp(pattern.data()) ? pattern : std::string();
    program = root + "/prog";
    data = root + "/data";
    dump = root + "/dump";
    marker = root + "/marker.txt";
    staged::LinkStage(VIDRELLA_STAGE_DIR, program, [](const fs::path& p) { return p.filename() == "Vidrella" || p.extension() == ".dat"; });
    fs::create_directories(data);
    fs::create_directories(dump);
    const std::string markerProgram = std::string(VIDRELLA_FIXTURES_DIR) + "/processes/marker_program";
    fs::copy_file(markerProgram, program + "/plugins/Vidrella");
    fs::copy_file(markerProgram, root + "/Vidrella");
  }
  ~ProgramFolder() {
    if (::testing::Test::HasFailure()) return;
    // The program's other processes may still write their files for a moment after the main
    // process ended: the removal is tried again until the folder is gone.
    std::error_code e;
    for (auto end = Clock::now() + std::chrono::seconds(20); fs::exists(root, e) && Clock::now() < end;) {
      fs::remove_all(root, e);
      if (e) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // The environment of the program; `startVidrella` nullptr leaves the variable unset.
  void SetEnvironment(const char* startVidrella) const {
    if (startVidrella) setenv("StartVidrella", startVidrella, 1);
    else unsetenv("StartVidrella");
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("VIDRELLA_TEST_DUMP", dump.c_str(), 1);
    testenv::QuietDevices();
    setenv("VIDRELLA_TEST_MARKER", marker.c_str(), 1);
    // The video manager fetches its advert feed: it is refused here, never fetched from outside.
    { std::ofstream(root + "/hosts.ini") << "[Hosts]\nadfeed=127.0.0.1:1\n"; }
    setenv("VIDRELLA_HOSTS", (root + "/hosts.ini").c_str(), 1);
  }

  // `captureOutput`: the program's output goes into a pipe read with sys::ReadOutput.
  sys::Process Start(const std::vector<txt::Text>& args, bool captureOutput = false) const {
    sys::SpawnOptions o;
    o.workingFolder = txt::FromUtf8(program);
    o.captureOutput = captureOutput;
    return sys::Spawn(txt::FromUtf8(program + "/Vidrella"), args, o);
  }

  std::string DataFile(const std::string& name) const { return data + "/Tessaro/Tessaro Vidrella HD 2/" + name; }
  std::vector<std::string> Log(const std::string& file) const { return Lines(dump + "/" + file); }

  // The last `n` lines of a log, for a failure's message.
  std::string LogTail(const std::string& file, size_t n = 40) const {
    const std::vector<std::string> lines = Log(file);
    std::string out = "\n--- last lines of " + file + ":\n";
    for (size_t i = lines.size() > n ? lines.size() - n : 0; i < lines.size(); ++i) out += lines[i] + "\n";
    return out;
  }

  // Lines of a log whose text (after the process id) starts with `word`.
  std::vector<std::string> Entries(const std::string& file, const std::string& word) const {
    std::vector<std::string> out;
    for (const std::string& l : Log(file)) {
      size_t sp = l.find(' ');
      if (sp != std::string::npos && l.compare(sp + 1, word.size() + 1, word + " ") == 0) out.push_back(l.substr(sp + 1));
      else if (sp != std::string::npos && l.substr(sp + 1) == word) out.push_back(word);
    }
    return out;
  }

  // Waits until `count` entries of `word` exist; false after `ms` (stretched by the tests' time
  // factor).
  bool WaitForEntries(const std::string& file, const std::string& word, size_t count, int ms) const {
    auto end = Clock::now() + std::chrono::milliseconds(testtime::Ms(ms));
    while (Clock::now() < end) {
      if (Entries(file, word).size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
};

// Until `ok` holds, looked at every 50 ms for at most `ms`; whether it held.
template <typename F>
bool WaitUntil(F ok, int ms) {
  auto end = Clock::now() + std::chrono::milliseconds(testtime::Ms(ms));
  while (Clock::now() < end) {
    if (ok()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ok();
}

// Field `index` (0-based, blank separated) of an entry.
inline std::string Field(const std::string& entry, size_t index) {
  std::istringstream in(entry);
  std::string f;
  for (size_t i = 0; i <= index; ++i) {
    if (!(in >> f)) return {};
  }
  return f;
}

// Ends a started program still running when the test leaves, so that a failed check does not
// leave it on the display.
struct KillOnExit {
  sys::Process& p;
  ~KillOnExit() {
    if (sys::IsRunning(p)) sys::KillProcess(p);
  }
};

}  // namespace proctest
