// The whole program in German on the test display, asked through the address dialog to play
// video pages that cannot play: the extractor fails in each of its ways, or names a clip the
// player cannot open. Each time the wall says why in the user's language and the player
// closes, and the program goes on to the next address.
#include <gtest/gtest.h>

#include <functional>

#include "platform/gui/xwin.h"
#include "tests/processes/program_run.h"
#include "tests/support/test_server.h"
// Xlib's macros last: they clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "tests/support/x_input.h"
#include "tests/processes/close_request.h"

namespace {

using proctest::Field;
using proctest::ProgramFolder;

const std::string kNoPlayableVideo = "Diese Seite enthält kein Video, das abgespielt werden kann.";
const std::string kNotStarted = "Das Video konnte nicht gestartet werden.";

using proctest::WaitUntil;

// Held long enough for the program's polling of the button.
void Click(int x, int y) { xinput::Click(x, y, 200, 300); }

// Types an address into the window that holds the keyboard, then Return.
void TypeAddress(const std::string& text) {
  Display* d = xwin::Connection();
  const KeyCode shiftKey = XKeysymToKeycode(d, XK_Shift_L);
  for (char c : text) {
    KeySym sym = c == '/' ? XK_slash : c == ':' ? XK_colon : c == '.' ? XK_period : KeySym(c);
    const bool shift = c == ':';
    if (shift) XTestFakeKeyEvent(d, shiftKey, True, 0);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), True, 0);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), False, 0);
    if (shift) XTestFakeKeyEvent(d, shiftKey, False, 0);
  }
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Return), True, 0);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Return), False, 0);
  XFlush(d);
}

// The program in German with no portal: every page goes to the extractor in plugins/extract,
// which each case replaces.
struct GermanProgram {
  ProgramFolder f{"playfail"};
  sys::Process main;
  proctest::KillOnExit stop{main};
  xwin::WindowId player = 0;
  std::optional<xwin::Geometry> frame;

  GermanProgram() {
    f.SetEnvironment("true");
    std::ofstream(f.program + "/plugins/plugins.dat") << "";
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    main = f.Start({});
    unsetenv("LC_ALL");
  }
  bool Ready() {
    if (main.pid <= 0 || !f.WaitForEntries("main.log", "ready", 1, 60000)) return false;
    if (!f.WaitForEntries("main.log", "dispatcher", 1, 20000)) return false;
    player = std::stoul(Field(f.Entries("main.log", "dispatcher")[0], 2));
    frame = xwin::GetGeometry(xwin::FindTopLevel(u"Tessaro Vidrella HD"));
    return frame.has_value();
  }
  void Extractor(const std::string& script) const {
    const std::string path = f.program + "/plugins/extract";
    std::filesystem::remove(path);
    if (script.empty()) return;
    std::ofstream(path) << "#!/bin/sh\n" << script;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  // The bottom bar's address button, then the address typed into its dialog.
  void AskToPlay(const std::string& address) const {
    Click(frame->rootX + 30, frame->rootY + frame->height - 35);
    const char16_t* title = u"Videoadresse eingeben";
    auto shown = [title] {
      const xwin::WindowId w = xwin::FindTopLevel(title);
      std::optional<xwin::Geometry> g = w ? xwin::GetGeometry(w) : std::nullopt;
      return g && g->mapped ? g : std::nullopt;
    };
    std::optional<xwin::Geometry> dialog;
    ASSERT_TRUE(WaitUntil([&] { return (dialog = shown()).has_value(); }, 20000)) << "no address dialog";
    // Over its field, which holds the keyboard once the dialog is up.
    xinput::MovePointer(dialog->rootX + 150, dialog->rootY + 66);
    const xwin::WindowId asking = xwin::FindTopLevel(title);
    ASSERT_TRUE(WaitUntil([&] { return xinput::KeysReach(asking); }, 20000)) << "the keyboard never reached the dialog";
    TypeAddress(address);
    ASSERT_TRUE(WaitUntil([&] { return !shown(); }, 20000)) << "the dialog stays open";
  }
  bool PlayerShown() const {
    std::optional<xwin::Geometry> g = xwin::GetGeometry(player);
    return g && g->mapped;
  }
  void Quit() { proctest::QuitByCloseRequest(f, main); }
};

// Waits until the wall has shown `count` notices; the last one, "" when they did not come.
std::string NoticeNumber(const ProgramFolder& f, size_t count) {
  if (!f.WaitForEntries("vm.log", "playnotice", count, 120000)) return "";
  return f.Entries("vm.log", "playnotice")[count - 1].substr(std::string("playnotice ").size());
}

TEST(PlayFailures, APageTheExtractorCannotHandleIsToldInTheUsersLanguage) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(u"Tessaro Vidrella HD MessageWindow"), 0u) << "another instance runs on the display";
  testsrv::Server server;
  testsrv::Reply missing = testsrv::Reply::Text("gone");
  missing.status = 404;
  server.RouteReply("/gone", missing);
  GermanProgram p;
  ASSERT_TRUE(p.Ready()) << "the program did not get ready";

  const struct {
    const char* name;
    std::string extractor;  // "" : none in the program folder
  } cases[] = {
      {"error answer", "echo 'ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found' >&2\nexit 1\n"},
      {"no video on the page", "echo '{\"fulltitle\": \"Nothing here\", \"formats\": []}'\n"},
      {"garbage answer", "echo 'Traceback (most recent call last): {{{'\n"},
      {"crash", "kill -SEGV $$\n"},
      {"not found", ""},
  };
  size_t shown = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    p.Extractor(c.extractor);
    // Every case its own address: the answer of an earlier one is cached.
    ASSERT_NO_FATAL_FAILURE(p.AskToPlay(server.Url("/gone") + "?case" + std::to_string(shown)));
    EXPECT_EQ(NoticeNumber(p.f, ++shown), kNoPlayableVideo);
    const std::vector<std::string> failed = p.f.Entries("main.log", "sent playingfailed");
    ASSERT_EQ(failed.size(), shown);
    EXPECT_EQ(failed.back(), "sent playingfailed " + kNoPlayableVideo);
    EXPECT_TRUE(WaitUntil([&] { return !p.PlayerShown(); }, 20000)) << "the player stays open";
  }
  EXPECT_TRUE(p.f.Entries("main.log", "sent setvideoresolution").empty());
  p.Quit();
}

// A clip whose stream never answers: the player cannot open it, and the play ends with a
// message instead of the loading picture staying up.
TEST(PlayFailures, AClipThePlayerCannotOpenEndsWithAMessage) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(u"Tessaro Vidrella HD MessageWindow"), 0u) << "another instance runs on the display";
  testsrv::SilentPort silent;
  ASSERT_GT(silent.Port(), 0);
  GermanProgram p;
  ASSERT_TRUE(p.Ready()) << "the program did not get ready";
  p.Extractor("echo '{\"fulltitle\": \"Silent\", \"formats\": [{\"url\": \"http://127.0.0.1:" + std::to_string(silent.Port()) +
              "/clip.mp4\", \"ext\": \"mp4\", \"width\": 320, \"height\": 240, \"acodec\": \"mp4a.40.2\", "
              "\"vcodec\": \"mp4v\"}]}'\n");
  ASSERT_NO_FATAL_FAILURE(p.AskToPlay("http://127.0.0.1:" + std::to_string(silent.Port()) + "/watch"));
  EXPECT_EQ(NoticeNumber(p.f, 1), kNotStarted);
  ASSERT_EQ(p.f.Entries("main.log", "sent playingfailed").size(), 1u);
  EXPECT_EQ(p.f.Entries("main.log", "sent playingfailed")[0], "sent playingfailed " + kNotStarted);
  EXPECT_TRUE(WaitUntil([&] { return !p.PlayerShown(); }, 20000)) << "the player stays open";
  p.Quit();
}

}  // namespace
