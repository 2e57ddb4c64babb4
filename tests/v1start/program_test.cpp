// The first-generation program as a real process on the test display: the launch condition,
// the download manager it starts with its channel, a later start's files, and a quit that
// waits out the first five seconds and removes the Cache folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/gui/xwin.h"
#include "tests/fallback/fallback_folder.h"
#include "tests/support/small_disk.h"
// Xlib's macros last: they clash with names in the headers above.
#include "tests/support/x_input.h"

namespace {

using proctest::ProgramFolder;
using Clock = std::chrono::steady_clock;

using fallbacktest::kMessageTitle;

// The program folder's own program is the one started as the download manager: here a marker.
struct FirstGeneration : fallbacktest::FallbackFolder {
  FirstGeneration() : FallbackFolder("v1start", "Ravelo;ravelo.dll;1\n") {
    std::filesystem::remove(program + "/Vidrella");
    std::filesystem::copy_file(std::string(VIDRELLA_FIXTURES_DIR) + "/processes/marker_program", program + "/Vidrella");
  }
  sys::Process Run(const std::vector<txt::Text>& args) const { return StartFallback(args); }
};

// The started programs note themselves a moment after they were started.
std::vector<std::string> WaitForMarker(const ProgramFolder& f, size_t lines) {
  for (int i = 0; i < 500 && proctest::Lines(f.marker).size() < lines; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return proctest::Lines(f.marker);
}

using Stop = proctest::KillOnExit;

// The processes a process started that it has not collected yet, running or ended.
size_t Children(int pid) {
  std::istringstream children(proctest::ReadAll("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
  size_t n = 0;
  for (int child; children >> child;) ++n;
  return n;
}

}  // namespace

TEST(FirstGenerationProgram, WithoutTheLaunchVariableStartsTheParentProgramAndEnds) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  for (const char* value : {static_cast<const char*>(nullptr), "TRUE"}) {
    FirstGeneration f;
    f.SetEnvironment(value);
    sys::Process p = f.Run({u"cats"});
    EXPECT_EQ(sys::WaitForExit(p, 30000), 0);
    // The parent program notes itself a moment after it was started.
    EXPECT_EQ(WaitForMarker(f, 1), std::vector<std::string>{"../Vidrella "});
    EXPECT_EQ(xwin::FindTopLevel(kMessageTitle), 0u);
    EXPECT_TRUE(f.Log("v1-events.txt").empty());
  }
}

TEST(FirstGenerationProgram, StartsTheDownloadManagerTakesFilesAndQuitsAfterFiveSeconds) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(kMessageTitle), 0u) << "another instance runs on the display";
  FirstGeneration f;
  f.SetEnvironment("true");
  sys::Process first = f.Run({});
  ASSERT_GT(first.pid, 0);
  Stop stop{first};
  ASSERT_TRUE(f.WaitForEntries("v1-events.txt", "ready", 1, 60000)) << "the program never got ready";
  const auto ready = Clock::now();
  const xwin::WindowId window = xwin::FindTopLevel(u"Tessaro Vidrella HD 2");
  ASSERT_NE(window, 0u);

  // The download manager: this program's folder program with the main window, the skin, the
  // generation and the two channel controls; the language texts wait in the command control.
  const std::vector<std::string> started = WaitForMarker(f, 1);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(proctest::Field(started[0], 0), f.program + "/Vidrella");
  EXPECT_EQ(proctest::Field(started[0], 1), "-downloadmanager");
  EXPECT_EQ(proctest::Field(started[0], 2), std::to_string(window));
  EXPECT_EQ(proctest::Field(started[0], 4), "v1");
  const xwin::WindowId commands = std::stoull(proctest::Field(started[0], 5));
  const xwin::WindowId answers = std::stoull(proctest::Field(started[0], 6));
  EXPECT_EQ(xwin::RootAncestor(commands), xwin::RootAncestor(window));
  EXPECT_EQ(xwin::GetText(answers).value_or(u"?"), u"");
  EXPECT_TRUE(txt::StartsWith(xwin::GetText(commands).value_or(u""), u"setlanguage\x01"));
  // The child ends at once; it is collected, not left behind as a zombie for the whole run.
  bool collected = false;
  for (int i = 0; i < 500 && !collected; ++i) {
    collected = Children(first.pid) == 0;
    if (!collected) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(collected);

  // A later start with two videos hands both over, each on its own line, and ends.
  const std::string a = f.root + "/a.flv", b = f.root + "/b.mp4";
  std::ofstream(a) << "FLV";
  std::ofstream(b) << "mp4";
  sys::Process second = f.Run({txt::FromUtf8(a), txt::FromUtf8(b)});
  EXPECT_EQ(sys::WaitForExit(second, 30000), 0);
  ASSERT_TRUE(f.WaitForEntries("v1-events.txt", "handover", 1, 20000));
  EXPECT_EQ(f.Entries("v1-events.txt", "handover")[0], "handover " + a + "|" + b + "|");

  const std::string cache = f.DataFile("Cache");
  std::filesystem::create_directories(cache + "/deeper/still");
  std::ofstream(cache + "/clip_1.flv") << "x";
  std::ofstream(cache + "/deeper/still/part") << "y";

  xinput::CloseWindow(window);
  EXPECT_EQ(sys::WaitForExit(first, 30000), 0);
  // Never sooner than five seconds after the first pass (the ready note is written after it).
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - ready).count(), 4900);
  EXPECT_FALSE(std::filesystem::exists(cache));
  EXPECT_EQ(xwin::FindTopLevel(kMessageTitle), 0u);
  EXPECT_EQ(proctest::Lines(f.marker).size(), 1u);
}

namespace {

// Notes of the program's notices (without their closing), in order.
std::vector<std::string> Notices(const ProgramFolder& f) {
  std::vector<std::string> out;
  for (const std::string& e : f.Entries("v1-events.txt", "notice"))
    if (e != "notice closed") out.push_back(e.substr(7));
  return out;
}

// Waits for notice number `n` (from 1), answers it with Return once it has the keyboard, and
// returns its text ("" when it did not come or stayed).
std::string AnswerNotice(const ProgramFolder& f, size_t n, const char* title = "My Videos") {
  for (int i = 0; i < 1500 && Notices(f).size() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (Notices(f).size() < n) return {};
  if (!xinput::AwaitFocusedTitled(xwin::Connection(), title, 20000)) return {};
  const size_t closed = f.Entries("v1-events.txt", "notice closed").size();
  xinput::TypeKeys("", true);
  if (!f.WaitForEntries("v1-events.txt", "notice closed", closed + 1, 20000)) return {};
  return Notices(f)[n - 1];
}

}  // namespace

// A read-only data folder: the finished downloads handed over while the program runs cannot
// be saved. The user is told once, naming the folder; the quit says that they are lost.
TEST(FirstGenerationProgram, AFailedSaveOfMyVideosIsToldAndTheQuitSaysItIsLost) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  FirstGeneration f;
  f.SetEnvironment("true");
  const std::string dir = f.DataFile("");
  smalldisk::SmallDisk disk(dir);
  if (!disk.ok) GTEST_SKIP() << "no right to mount a file system here";
  const std::string favourites = "v1\r\n[category]Harbours\r\nhttp://127.0.0.1:1/v/1||Old pier|0|0||0|0\r\n[d-category]\r\n";
  const std::string clip = f.root + "/done.mp4";
  std::ofstream(clip) << "mp4";
  std::ofstream(dir + "favoriten.dat", std::ios::binary) << favourites;
  std::ofstream(dir + "downloadfavs.dat", std::ios::binary) << "Done|" << clip << "|\r\n";
  ASSERT_TRUE(disk.ReadOnly(true));

  sys::Process first = f.Run({});
  ASSERT_GT(first.pid, 0);
  Stop stop{first};
  ASSERT_TRUE(f.WaitForEntries("v1-events.txt", "ready", 1, 60000)) << "the program never got ready";
  const xwin::WindowId window = xwin::FindTopLevel(u"Tessaro Vidrella HD 2");
  ASSERT_NE(window, 0u);
  // The download manager says that downloads have finished.
  const std::vector<std::string> started = WaitForMarker(f, 1);
  ASSERT_EQ(started.size(), 1u);
  ASSERT_TRUE(xwin::SetText(std::stoull(proctest::Field(started[0], 6)), u"1"));

  const std::string told = AnswerNotice(f, 1);
  EXPECT_NE(told.find("could not be saved"), std::string::npos) << told;
  EXPECT_NE(told.find(dir), std::string::npos) << told;
  EXPECT_EQ(proctest::ReadAll(dir + "favoriten.dat"), favourites);

  xinput::CloseWindow(window);
  const std::string atQuit = AnswerNotice(f, 2);
  EXPECT_NE(atQuit.find("are lost"), std::string::npos) << atQuit;
  EXPECT_EQ(sys::WaitForExit(first, 30000), 0);
  EXPECT_EQ(Notices(f).size(), 2u);
  EXPECT_EQ(proctest::ReadAll(dir + "favoriten.dat"), favourites);
}

// Files the start cannot read (cut, noise) are set aside before a save can write over them,
// under names that never replace an earlier copy, and told once in one notice; the program runs
// on its defaults. A favourites line in another encoding is kept in a copy before any rewrite.
TEST(FirstGenerationProgram, UnreadableFilesAreSetAsideAndTold) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  FirstGeneration f;
  f.SetEnvironment("true");
  const std::string dir = f.DataFile("");
  std::filesystem::create_directories(dir);
  const std::string cut = "v144beta\r\n\x10\x00\x00\x00\x20";
  const std::string noise("\x9E\x00\xFF\x13\x80 not a settings file \x01\x02\x03", 28);
  const std::string latin1 = "v1\r\n[category]Harbours\r\nhttp://127.0.0.1:1/v/1||Caf\xE9 at the pier|0|0||0|0\r\n[d-category]\r\n";
  struct Run {
    std::vector<std::pair<std::string, std::string>> files;  // name, damaged bytes
    std::vector<std::string> copies;                         // where they must lie after the start
  } runs[] = {
      {{{"settings1.dat", cut}, {"advertising1.dat", "\x01\x02"}, {"plugins.dat", noise}, {"gui.dat", noise}, {"favoriten.dat", latin1}},
       {"settings1.dat.old", "advertising1.dat.old", "plugins.dat.old", "gui.dat.old"}},
      {{{"settings1.dat", noise}}, {"settings1.dat.old2"}},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.copies[0]);
    for (const auto& [name, bytes] : run.files) std::ofstream(dir + name, std::ios::binary) << bytes;
    std::filesystem::remove(f.dump + "/v1-events.txt");
    sys::Process program = f.Run({});
    ASSERT_GT(program.pid, 0);
    Stop stop{program};
    ASSERT_TRUE(f.WaitForEntries("v1-events.txt", "ready", 1, 60000)) << "the program never got ready";
    const std::string told = AnswerNotice(f, 1, "Settings");
    EXPECT_NE(told.find("put aside"), std::string::npos) << told;
    for (const std::string& copy : run.copies) {
      EXPECT_NE(told.find(dir + copy), std::string::npos) << told;
      for (const auto& [file, bytes] : run.files)
        if (file == copy.substr(0, copy.find(".old"))) {
          EXPECT_EQ(proctest::ReadAll(dir + copy), bytes) << copy;
        }
    }
    const bool favourites = run.files.size() > 1;
    if (favourites) {
      const std::string kept = AnswerNotice(f, 2);
      EXPECT_NE(kept.find(dir + "favoriten.dat.old"), std::string::npos) << kept;
      EXPECT_EQ(proctest::ReadAll(dir + "favoriten.dat.old"), latin1);
    }
    xinput::CloseWindow(xwin::FindTopLevel(u"Tessaro Vidrella HD 2"));
    EXPECT_EQ(sys::WaitForExit(program, 30000), 0);
    EXPECT_EQ(Notices(f).size(), favourites ? 2u : 1u) << "told once";
  }
  // The quits wrote readable files on the defaults; the copies are untouched.
  EXPECT_EQ(proctest::ReadAll(dir + "settings1.dat").substr(0, 8), "v144beta");
  EXPECT_EQ(proctest::ReadAll(dir + "settings1.dat.old"), cut);
  EXPECT_EQ(proctest::ReadAll(dir + "settings1.dat.old2"), noise);
  EXPECT_EQ(proctest::ReadAll(dir + "advertising1.dat").size(), 4u);
}

// A download hand-over with lines that are no record: the downloads it names are taken, the
// file is not deleted but set aside beside an earlier copy, and the user is told where once.
TEST(FirstGenerationProgram, ADamagedDownloadHandOverIsSetAsideAndTold) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  FirstGeneration f;
  f.SetEnvironment("true");
  const std::string dir = f.DataFile("");
  std::filesystem::create_directories(dir);
  const std::string clip = f.root + "/done.mp4";
  std::ofstream(clip) << "mp4";
  const std::string handOver = "Done|" + clip + "|\r\nCaf\xE9|" + f.root + "/caf\xE9.mp4|\r\n\x9E\xFF\x13 noise\r\n";
  std::ofstream(dir + "downloadfavs.dat", std::ios::binary) << handOver;
  std::ofstream(dir + "downloadfavs.dat.old", std::ios::binary) << "earlier copy";

  sys::Process program = f.Run({});
  ASSERT_GT(program.pid, 0);
  Stop stop{program};
  ASSERT_TRUE(f.WaitForEntries("v1-events.txt", "ready", 1, 60000)) << "the program never got ready";
  const xwin::WindowId window = xwin::FindTopLevel(u"Tessaro Vidrella HD 2");
  ASSERT_NE(window, 0u);
  // The download manager says that downloads have finished.
  const std::vector<std::string> started = WaitForMarker(f, 1);
  ASSERT_EQ(started.size(), 1u);
  ASSERT_TRUE(xwin::SetText(std::stoull(proctest::Field(started[0], 6)), u"1"));

  const std::string told = AnswerNotice(f, 1);
  EXPECT_NE(told.find("put aside"), std::string::npos) << told;
  EXPECT_NE(told.find(dir + "downloadfavs.dat.old2"), std::string::npos) << told;
  EXPECT_EQ(proctest::ReadAll(dir + "downloadfavs.dat.old2"), handOver);
  EXPECT_EQ(proctest::ReadAll(dir + "downloadfavs.dat.old"), "earlier copy");
  EXPECT_FALSE(std::filesystem::exists(dir + "downloadfavs.dat"));
  EXPECT_NE(proctest::ReadAll(dir + "favoriten.dat").find(clip), std::string::npos) << proctest::ReadAll(dir + "favoriten.dat");

  xinput::CloseWindow(window);
  EXPECT_EQ(sys::WaitForExit(program, 30000), 0);
  EXPECT_EQ(Notices(f).size(), 1u) << "told once";
  EXPECT_EQ(proctest::ReadAll(dir + "downloadfavs.dat.old2"), handOver);
}
