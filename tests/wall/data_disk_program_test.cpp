// The user's data files in the running program when the disk fails them: a save that cannot
// write is told once, in front of the main window, and what it could not write stays in memory
// and goes out once the folder takes it again; a quit that cannot save says so; a file that
// cannot be taken whole is kept beside it, under a name that replaces no earlier copy, and
// the user is told where. The data folder lies on a small file system of the test's own,
// read-only or full as a user's disk may be.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_server.h"
// Xlib's macros last: they clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include "tests/support/x_input.h"
#include "tests/support/window_manager.h"
#include "tests/wall/program_support.h"

namespace {

using namespace wallprog;

using smalldisk::SmallDisk;

std::string DataFolder(const Folder& f) { return f.data + "/Tessaro/Tessaro Vidrella HD 2/"; }

const std::string kFavourites = "v1\r\n[category]Harbours\r\nhttp://127.0.0.1:1/v/1||Old pier|0|0||0|0\r\n[d-category]\r\n";

// The program on its own data folder, with no portal to ask; `firstSeconds` as staged::Start.
staged::Running StartProgram(Folder& f, bool firstSeconds = true) {
  testsrv::PointHosts(f.root + "/hosts.ini", {{"adfeed", "127.0.0.1:1"}, {"ravelo_search", "127.0.0.1:1"}});
  return staged::Start(f, "Ravelo;ravelo.dll;1\n", firstSeconds);
}

// Ends a started program still running when the test leaves, so that a failed check does not
// leave it to take the next test's start as its own second start.
struct EndsWithTest {
  staged::Running& r;
  ~EndsWithTest() {
    if (r.main.pid > 0 && sys::IsRunning(r.main)) sys::KillProcess(r.main);
    if (r.vmPid > 0 && kill(r.vmPid, 0) == 0) kill(r.vmPid, SIGKILL);
  }
};

std::optional<xwin::Geometry> MainWindow() { return xwin::GetGeometry(xwin::FindTopLevel(u"Tessaro Vidrella HD")); }

// The top-level window that holds the keyboard, 0 when none does.
Window FocusedTopLevel(Display* d) {
  xinput::AllowVanishedWindows();
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
    for (unsigned k = 0; k < n && !found; ++k) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(d, children[k], &a) && a.map_state == IsViewable && xinput::HoldsFocus(d, children[k]))
        found = children[k];
    }
    if (children) XFree(children);
  }
  return found;
}

// A new category through the first button under the header and its name dialog; waits until
// the video manager has tried to save it.
::testing::AssertionResult NewCategory(const Folder& f, const std::string& name) {
  Display* d = xwin::Connection();
  std::optional<xwin::Geometry> g = MainWindow();
  if (!g) return ::testing::AssertionFailure() << "no main window";
  const xwin::WindowId main = xwin::FindTopLevel(u"Tessaro Vidrella HD");
  const size_t tries = Count(f, "vm.log", "favourites ");
  Click(g->rootX + g->width / 2 - 303 + 75, g->rootY + 102 + 12);
  Window ask = 0;
  if (!f.WaitFor([&] { return (ask = FocusedTopLevel(d)) != 0 && ask != main; }, 20000))
    return ::testing::AssertionFailure() << "no name dialog took the keyboard";
  xinput::TypeText(name);
  if (!f.WaitFor([&] { return Count(f, "vm.log", "favourites ") > tries; }, 30000))
    return ::testing::AssertionFailure() << "the video manager did not save " << name << "\n" << ReadAll(f.dump + "/vm.log");
  return ::testing::AssertionSuccess();
}

// The notices the main process showed (the lines it noted), without their closing.
std::vector<std::string> Notices(const Folder& f) {
  std::vector<std::string> out;
  std::istringstream in(ReadAll(f.dump + "/main.log"));
  for (std::string l; std::getline(in, l);) {
    const size_t sp = l.find(' ');
    if (sp != std::string::npos && l.compare(sp + 1, 7, "notice ") == 0 && l.compare(sp + 1, 13, "notice closed") != 0 &&
        l.compare(sp + 1, 13, "notice raised") != 0)
      out.push_back(l.substr(sp + 8));
  }
  return out;
}

// The load button of "My Videos" with a file typed into its requester.
::testing::AssertionResult LoadCategory(const Folder& f, const std::string& path) {
  std::optional<xwin::Geometry> g = MainWindow();
  if (!g) return ::testing::AssertionFailure() << "no main window";
  Click(g->rootX + g->width / 2 - 303 + 154 + 75, g->rootY + 102 + 12);
  xwin::WindowId ask = 0;
  if (!f.WaitFor([&] {
        ask = xwin::FindTopLevel(u"Load Category");
        std::optional<xwin::Geometry> ag = ask ? xwin::GetGeometry(ask) : std::nullopt;
        return ag && ag->mapped;
      }, 20000))
    return ::testing::AssertionFailure() << "no file requester";
  if (!AnswerFileRequester(f, ask, path, true)) return ::testing::AssertionFailure() << "the requester stayed";
  return ::testing::AssertionSuccess();
}

// The shown window whose name holds `part`, searched below the root as deep as a window
// manager's frames put it; 0 when there is none.
Window ShownNamed(Display* d, Window under, const std::string& part, int depth = 3) {
  Window root, parent, *children = nullptr, found = 0;
  unsigned n = 0;
  if (!XQueryTree(d, under, &root, &parent, &children, &n)) return 0;
  for (unsigned k = 0; k < n && !found; ++k) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, children[k], &a) || a.map_state != IsViewable) continue;
    char* name = nullptr;
    if (XFetchName(d, children[k], &name) && name) {
      if (std::string(name).find(part) != std::string::npos) found = children[k];
      XFree(name);
    }
    if (!found && depth > 1) found = ShownNamed(d, children[k], part, depth - 1);
  }
  if (children) XFree(children);
  return found;
}

// Waits for notice number `n` (from 1) to show in front with the keyboard, then answers it.
::testing::AssertionResult AnswerNotice(const Folder& f, size_t n, std::string* text, const char* title = "My Videos") {
  if (!f.WaitFor([&] { return Notices(f).size() >= n; }, 30000))
    return ::testing::AssertionFailure() << "no notice " << n << "\n" << ReadAll(f.dump + "/main.log");
  *text = Notices(f)[n - 1];
  Display* d = xwin::Connection();
  if (!f.WaitFor([&] {
        const Window w = ShownNamed(d, DefaultRootWindow(d), title);
        return w && xinput::HoldsFocus(d, w);
      }, 20000))
    return ::testing::AssertionFailure() << "the notice has no keyboard";
  const size_t closed = Count(f, "main.log", "notice closed");
  xinput::TypeKeys("", true);
  if (!f.WaitFor([&] { return Count(f, "main.log", "notice closed") > closed; }, 20000))
    return ::testing::AssertionFailure() << "the notice stayed";
  return ::testing::AssertionSuccess();
}

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void WriteFavourites(const Folder& f, const std::string& text) {
  std::ofstream(DataFolder(f) + "favoriten.dat", std::ios::binary) << text;
}

// With the data folder failing, a new category in "My Videos" tries the first save; its notice
// is answered and its text put in `text`.
::testing::AssertionResult FirstSaveFails(const Folder& f, std::string* text) {
  if (!OpenMyVideos(f, 20000)) return ::testing::AssertionFailure() << "My Videos did not open";
  if (::testing::AssertionResult made = NewCategory(f, "lagoon"); !made) return made;
  return AnswerNotice(f, 1, text);
}

enum class Fault { kReadOnly, kFull };

class FailingDisk : public ::testing::TestWithParam<Fault> {};

// The first failed save is told once, naming the folder; later changes stay in memory with it
// and are all written by the first save the folder takes again.
TEST_P(FailingDisk, AFailedSaveIsToldOnceAndWrittenOnceTheFolderTakesItAgain) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  Folder f;
  SmallDisk disk(DataFolder(f));
  if (!disk.ok) GTEST_SKIP() << "no right to mount a file system here";
  WriteFavourites(f, kFavourites);
  if (GetParam() == Fault::kReadOnly) ASSERT_TRUE(disk.ReadOnly(true));
  else ASSERT_TRUE(disk.Fill());

  staged::Running r = StartProgram(f);
  EndsWithTest ends{r};
  ASSERT_TRUE(r.ok) << ReadAll(f.dump + "/main.log");
  std::string text;
  ASSERT_TRUE(FirstSaveFails(f, &text));
  EXPECT_TRUE(Holds(text, "could not be saved")) << text;
  EXPECT_TRUE(Holds(text, DataFolder(f))) << text;
  EXPECT_EQ(kFavourites, ReadAll(DataFolder(f) + "favoriten.dat"));

  // Still failing: the user has been told.
  ASSERT_TRUE(NewCategory(f, "reef"));
  EXPECT_EQ(f.Entry("vm.log", "favourites"), "favourites unsaved");

  if (GetParam() == Fault::kReadOnly) ASSERT_TRUE(disk.ReadOnly(false));
  else disk.Free();
  ASSERT_TRUE(NewCategory(f, "coral"));
  const std::string saved = ReadAll(DataFolder(f) + "favoriten.dat");
  for (const char* kept : {"[category]Harbours", "|Old pier|", "[category]lagoon", "[category]reef", "[category]coral"})
    EXPECT_TRUE(Holds(saved, kept)) << kept << " missing:\n" << saved;
  EXPECT_EQ(1u, Notices(f).size()) << ReadAll(f.dump + "/main.log");
  EXPECT_EQ(0, staged::Quit(r));
}

INSTANTIATE_TEST_SUITE_P(Disk, FailingDisk, ::testing::Values(Fault::kReadOnly, Fault::kFull),
                         [](const auto& info) { return info.param == Fault::kReadOnly ? "ReadOnly" : "Full"; });

// A quit whose save fails says that the changes are lost before the program goes.
TEST(DataDisk, AQuitThatCannotSaveSaysSo) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  Folder f;
  SmallDisk disk(DataFolder(f));
  if (!disk.ok) GTEST_SKIP() << "no right to mount a file system here";
  WriteFavourites(f, kFavourites);
  ASSERT_TRUE(disk.ReadOnly(true));
  staged::Running r = StartProgram(f);
  EndsWithTest ends{r};
  ASSERT_TRUE(r.ok) << ReadAll(f.dump + "/main.log");
  std::string text;
  ASSERT_TRUE(FirstSaveFails(f, &text));

  xinput::CloseWindow(xwin::FindTopLevel(u"Tessaro Vidrella HD"));
  ASSERT_TRUE(AnswerNotice(f, 2, &text));
  EXPECT_TRUE(Holds(text, "are lost")) << text;
  EXPECT_TRUE(Holds(text, DataFolder(f))) << text;
  EXPECT_EQ(0, sys::WaitForExit(r.main, 30000));
  EXPECT_EQ(kFavourites, ReadAll(DataFolder(f) + "favoriten.dat"));
  staged::Quit(r);
}

// A file of a newer version is set aside, then a file with a line the reader cannot place is
// copied: each start tells where its copy is, and the second copy does not replace the first.
TEST(DataDisk, FilesKeptAsideAreNamedAndNeverReplaceAnEarlierCopy) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  Folder f;
  const std::string dir = DataFolder(f);
  fs::create_directories(dir);
  const std::string newer = "v2\r\n[category]Later\r\nhttp://127.0.0.1:1/v/9||Newer clip|0|0||0|0\r\n";
  const std::string orphan = "v1\r\nhttp://127.0.0.1:1/v/0||Orphan|0|0||0|0\r\n" + kFavourites.substr(4);
  struct Run {
    const std::string* file;
    const char* told;
    const char* copy;
  } runs[] = {{&newer, "put aside", "favoriten.dat.old"}, {&orphan, "is kept as", "favoriten.dat.old2"}};
  for (const Run& run : runs) {
    SCOPED_TRACE(run.copy);
    { std::ofstream(dir + "favoriten.dat", std::ios::binary) << *run.file; }
    fs::remove(f.dump + "/main.log");
    staged::Running r = StartProgram(f, false);
    EndsWithTest ends{r};
    ASSERT_TRUE(r.ok) << ReadAll(f.dump + "/main.log");
    std::string text;
    ASSERT_TRUE(AnswerNotice(f, 1, &text));
    EXPECT_TRUE(Holds(text, run.told)) << text;
    EXPECT_TRUE(Holds(text, dir + run.copy)) << text;
    EXPECT_EQ(*run.file, ReadAll(dir + run.copy));
    EXPECT_EQ(0, staged::Quit(r));
  }
  EXPECT_EQ(newer, ReadAll(dir + "favoriten.dat.old"));
  // The clips the reader could take are in the file the quit wrote.
  EXPECT_TRUE(Holds(ReadAll(dir + "favoriten.dat"), "|Old pier|"));
}

// A download hand-over with lines that are no record: the downloads it names are taken into the
// favourites, the file is set aside beside an earlier copy instead of deleted, and the user is
// told where, once.
TEST(DataDisk, ADamagedDownloadHandOverIsSetAsideAndTold) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  Folder f;
  const std::string dir = DataFolder(f);
  fs::create_directories(dir);
  WriteFavourites(f, kFavourites);
  const std::string handOver = "Quay|/tmp/quay.mp4|\r\nCaf\xE9|/tmp/caf\xE9.mp4|\r\n\x9E\xFF\x13 noise\r\n";
  { std::ofstream(dir + "downloadfavs.dat", std::ios::binary) << handOver; }
  { std::ofstream(dir + "downloadfavs.dat.old", std::ios::binary) << "earlier copy"; }
  staged::Running r = StartProgram(f, false);
  EndsWithTest ends{r};
  ASSERT_TRUE(r.ok) << ReadAll(f.dump + "/main.log");
  std::string text;
  ASSERT_TRUE(AnswerNotice(f, 1, &text));
  EXPECT_TRUE(Holds(text, "put aside")) << text;
  EXPECT_TRUE(Holds(text, dir + "downloadfavs.dat.old2")) << text;
  EXPECT_EQ(handOver, ReadAll(dir + "downloadfavs.dat.old2"));
  EXPECT_EQ("earlier copy", ReadAll(dir + "downloadfavs.dat.old"));
  EXPECT_FALSE(fs::exists(dir + "downloadfavs.dat"));
  EXPECT_TRUE(Holds(ReadAll(dir + "favoriten.dat"), "/tmp/quay.mp4")) << ReadAll(dir + "favoriten.dat");
  EXPECT_EQ(0, staged::Quit(r));
  EXPECT_EQ(1u, Notices(f).size()) << "told once";
}

// The child of the root that holds `w` (its frame under a window manager).
Window TopOf(Display* d, Window w) {
  for (int depth = 0; w && depth < 16; ++depth) {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
    if (children) XFree(children);
    if (parent == root) return w;
    w = parent;
  }
  return 0;
}

// Whether the notice stands in front of the main window: above it in the stacking order,
// kept there for it (transient), and with the keyboard.
::testing::AssertionResult InFront(Display* d, Window notice, Window main) {
  Window owner = 0;
  if (!XGetTransientForHint(d, notice, &owner) || owner != main)
    return ::testing::AssertionFailure() << "the notice is not kept above the main window";
  const Window top = TopOf(d, notice), mainTop = TopOf(d, main);
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  int noticeAt = -1, mainAt = -1;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
    for (unsigned k = 0; k < n; ++k) {
      if (children[k] == top) noticeAt = int(k);
      if (children[k] == mainTop) mainAt = int(k);
    }
    if (children) XFree(children);
  }
  if (noticeAt < mainAt) return ::testing::AssertionFailure() << "the notice lies behind the main window";
  if (!xinput::HoldsFocus(d, notice)) return ::testing::AssertionFailure() << "the notice has no keyboard";
  return ::testing::AssertionSuccess();
}

class NoticeInFront : public ::testing::TestWithParam<bool> {};

// A notice opens in front of the main window with the keyboard, with and without a window
// manager; closing the main window while it is open brings it to the front again.
TEST_P(NoticeInFront, ANoticeStaysInFrontOfTheMainWindowAndItsClose) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  std::optional<testwm::WindowManager> wm;
  ASSERT_TRUE(testwm::ManageIf(wm, GetParam())) << "openbox did not take over the display";
  Folder f;
  fs::create_directories(DataFolder(f));
  WriteFavourites(f, "v2\r\n[category]Later\r\n");
  staged::Running r = StartProgram(f, false);
  EndsWithTest ends{r};
  ASSERT_TRUE(r.ok) << ReadAll(f.dump + "/main.log");
  Display* d = xwin::Connection();
  const Window main = ShownNamed(d, DefaultRootWindow(d), "Tessaro Vidrella HD");
  ASSERT_NE(main, 0u);
  Window notice = 0;
  ASSERT_TRUE(f.WaitFor([&] { return (notice = ShownNamed(d, DefaultRootWindow(d), "My Videos")) != 0; }, 30000))
      << ReadAll(f.dump + "/main.log");
  ASSERT_TRUE(f.WaitFor([&] { return InFront(d, notice, main); }, 20000)) << InFront(d, notice, main).message();

  // The user clicks elsewhere, then asks the main window to close.
  XSetInputFocus(d, main, RevertToPointerRoot, CurrentTime);
  XRaiseWindow(d, TopOf(d, main));
  XSync(d, False);
  xinput::CloseWindow(main);
  ASSERT_TRUE(f.WaitFor([&] { return Count(f, "main.log", "notice raised") > 0; }, 20000)) << ReadAll(f.dump + "/main.log");
  EXPECT_TRUE(f.WaitFor([&] { return InFront(d, notice, main); }, 20000)) << InFront(d, notice, main).message();
  std::string text;
  ASSERT_TRUE(AnswerNotice(f, 1, &text));
  EXPECT_EQ(0, staged::Quit(r));
}

// A PLS playlist is read by its numbered keys whatever the requester offered, and the user
// hears how many of its entries were left out; a file that is no playlist makes no category and
// is told.
TEST(PlaylistFiles, APlsFileIsReadAndAFileOfNoKnownKindIsRefused) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  Folder f;
  // Typed into the requester: a path without capitals.
  const std::string lists = "/tmp/vidrella-lists-" + std::to_string(getpid()) + "/";
  fs::create_directories(lists);
  struct Gone {
    std::string dir;
    ~Gone() { fs::remove_all(dir); }
  } gone{lists};
  { std::ofstream(lists + "evening.pls", std::ios::binary) << "[playlist]\r\nNumberOfEntries=3\r\nFile1=http://127.0.0.1:1/m/1.mp4\r\n"
                                                                 "Title1=Pier at dusk\r\nLength1=61\r\nFile2=gone.mp4\r\nTitle2=Gone\r\n"
                                                                 "File3=http://127.0.0.1:1/m/3.mp4\r\nTitle3=Ferry\r\n"; }
  { std::ofstream(lists + "notes.txt", std::ios::binary) << "shopping\nhttp://127.0.0.1:1/m/9.mp4\n"; }
  staged::Running r = StartProgram(f);
  EndsWithTest ends{r};
  ASSERT_TRUE(r.ok) << ReadAll(f.dump + "/main.log");
  ASSERT_TRUE(OpenMyVideos(f, 20000));
  const std::string favourites = DataFolder(f) + "favoriten.dat";

  ASSERT_TRUE(LoadCategory(f, lists + "evening.pls"));
  ASSERT_TRUE(f.WaitFor([&] { return Holds(ReadAll(favourites), "|Ferry|"); }, 30000)) << ReadAll(favourites);
  const std::string stored = ReadAll(favourites);
  EXPECT_TRUE(Holds(stored, "[category]evening\r\nhttp://127.0.0.1:1/m/1.mp4||Pier at dusk|")) << stored;
  EXPECT_FALSE(Holds(stored, "File1=")) << stored;
  std::string text;
  ASSERT_TRUE(AnswerNotice(f, 1, &text, "Load Category"));
  EXPECT_TRUE(Holds(text, "1 entry of")) << text;

  ASSERT_TRUE(LoadCategory(f, lists + "notes.txt"));
  ASSERT_TRUE(AnswerNotice(f, 2, &text, "Load Category"));
  EXPECT_TRUE(Holds(text, lists + "notes.txt")) << text;
  EXPECT_FALSE(Holds(ReadAll(favourites), "[category]notes")) << ReadAll(favourites);
  EXPECT_EQ(0, staged::Quit(r));
}

// Files the start cannot read (cut, noise) are set aside before anything saves over them, under
// a name that never replaces an earlier copy; one notice names them, the program runs on its
// defaults. A favourites line in another encoding is kept in a copy before the first rewrite.
TEST(DataDisk, UnreadableSettingsAreSetAsideAndTold) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  Folder f;
  const std::string dir = DataFolder(f);
  fs::create_directories(dir);
  const std::string cut = "v100\r\n\x10\x00\x00";
  const std::string noise("\x9E\x00\xFF\x13\x80 not a settings file \x01\x02\x03", 28);
  const std::string latin1 = "v1\r\n[category]Harbours\r\nhttp://127.0.0.1:1/v/1||Caf\xE9 at the pier|0|0||0|0\r\n[d-category]\r\n";
  struct Run {
    std::vector<std::pair<std::string, std::string>> files;  // name, damaged bytes
    std::vector<std::string> copies;                         // where they must lie after the start
  } runs[] = {
      {{{"settings.dat", cut}, {"settings3D.dat", noise}, {"plugins.dat", noise}, {"gui.dat", noise}, {"favoriten.dat", latin1}},
       {"settings.dat.old", "settings3D.dat.old", "plugins.dat.old", "gui.dat.old"}},
      {{{"settings.dat", noise}}, {"settings.dat.old2"}},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.copies[0]);
    for (const auto& [name, bytes] : run.files) std::ofstream(dir + name, std::ios::binary) << bytes;
    fs::remove(f.dump + "/main.log");
    staged::Running r = StartProgram(f, false);
    EndsWithTest ends{r};
    ASSERT_TRUE(r.ok) << ReadAll(f.dump + "/main.log");
    const bool favourites = run.files.size() > 1;
    // The video manager's word about the favourites and the main process's may come in either order.
    std::string settingsText, favouritesText;
    for (size_t n = 1; n <= (favourites ? 2u : 1u); ++n) {
      ASSERT_TRUE(f.WaitFor([&] { return Notices(f).size() >= n; }, 30000)) << ReadAll(f.dump + "/main.log");
      const std::string title = Notices(f)[n - 1].substr(0, Notices(f)[n - 1].find(':'));
      std::string text;
      ASSERT_TRUE(AnswerNotice(f, n, &text, title.c_str()));
      (title == "Settings" ? settingsText : favouritesText) = text;
    }
    for (const std::string& copy : run.copies) {
      EXPECT_TRUE(Holds(settingsText, dir + copy)) << settingsText;
      const std::string name = copy.substr(0, copy.find(".old"));
      for (const auto& [file, bytes] : run.files)
        if (file == name) {
          EXPECT_EQ(bytes, ReadAll(dir + copy)) << copy;
        }
    }
    EXPECT_TRUE(Holds(settingsText, "put aside")) << settingsText;
    if (favourites) {
      EXPECT_TRUE(Holds(favouritesText, dir + "favoriten.dat.old")) << favouritesText;
      EXPECT_EQ(latin1, ReadAll(dir + "favoriten.dat.old"));
    }
    EXPECT_EQ(0, staged::Quit(r));
    EXPECT_EQ(1u, Notices(f).size() - (favourites ? 1 : 0)) << "told once";
  }
  // The quits wrote readable files on the defaults, the copies are untouched.
  EXPECT_EQ("v100", ReadAll(dir + "settings.dat").substr(0, 4));
  EXPECT_EQ(cut, ReadAll(dir + "settings.dat.old"));
  EXPECT_EQ(noise, ReadAll(dir + "settings.dat.old2"));
  EXPECT_TRUE(Holds(ReadAll(dir + "plugins.dat"), "ravelo.dll;1;")) << ReadAll(dir + "plugins.dat");
}

// Playlists of every system read alike: no line end stays in an address or title, and the entry
// that names nothing to play is told in the singular.
TEST(PlaylistFiles, LineEndsOfEverySystemReadAlike) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  Folder f;
  const std::string lists = "/tmp/vidrella-ends-" + std::to_string(getpid()) + "/";
  fs::create_directories(lists);
  struct Gone {
    std::string dir;
    ~Gone() { fs::remove_all(dir); }
  } gone{lists};
  struct Case {
    const char* name;  // the category's name: the file's
    const char* end;
  } cases[] = {{"crlf", "\r\n"}, {"lf", "\n"}, {"cr", "\r"}};
  staged::Running r = StartProgram(f);
  EndsWithTest ends{r};
  ASSERT_TRUE(r.ok) << ReadAll(f.dump + "/main.log");
  ASSERT_TRUE(OpenMyVideos(f, 20000));
  const std::string favourites = DataFolder(f) + "favoriten.dat";
  size_t notice = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string e = c.end;
    { std::ofstream(lists + c.name + ".m3u", std::ios::binary) << "#EXTM3U" + e + "#EXTINF:61,Pier at dusk" + e +
                                                                      "http://127.0.0.1:1/m/1.mp4" + e + "gone.mp4" + e +
                                                                      "#EXTINF:5,Ferry" + e + "http://127.0.0.1:1/m/3.mp4" + e; }
    ASSERT_TRUE(LoadCategory(f, lists + c.name + ".m3u"));
    const std::string header = std::string("[category]") + c.name + "\r\n";
    ASSERT_TRUE(f.WaitFor([&] { return Holds(ReadAll(favourites), header); }, 30000)) << ReadAll(favourites);
    const std::string stored = ReadAll(favourites);
    EXPECT_TRUE(Holds(stored, header + "http://127.0.0.1:1/m/1.mp4||Pier at dusk|")) << stored;
    EXPECT_TRUE(Holds(stored, "\r\nhttp://127.0.0.1:1/m/3.mp4||Ferry|")) << stored;
    EXPECT_FALSE(Holds(stored, "&#13;")) << stored;
    std::string text;
    ASSERT_TRUE(AnswerNotice(f, ++notice, &text, "Load Category"));
    EXPECT_TRUE(Holds(text, "1 entry of the playlist was left out")) << text;
  }
  EXPECT_EQ(0, staged::Quit(r));
}

INSTANTIATE_TEST_SUITE_P(Desktop, NoticeInFront, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Openbox" : "NoWindowManager"; });

}  // namespace
