// The skinned dialogs on the test display, with and without the window-theme library: typing
// and Return confirm, Escape and the second button cancel, a click on the first button confirms.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/gui/gui.h"
#include "platform/sys/sys.h"
#include "vidrella2/ui/dialogs/dialogs.h"
#include "vidrella2/ui/frame/main_frame.h"
#include "vidrella2/ui/skin/skin_file.h"

// Xlib's macros last: they clash with names in the headers above.
#include "tests/support/x_input.h"

using namespace v2::ui;

namespace {

// A user at the keyboard and mouse, on a connection of its own, acting once the dialog titled
// with `title` shows and holds the keyboard.
class User {
 public:
  User(const std::string& title, std::function<void(User&)> act) : thread_([this, title, act] {
      xinput::OwnConnection in;
      if (!in.d) return;
      in_ = &in;
      xinput::AwaitFocusedTitled(in.d, title, 20000);
      act(*this);
      in_ = nullptr;
    }) {}
  ~User() { thread_.join(); }
  // Dialog-window coordinates of the centred dialog.
  void MoveTo(int x, int y, int height = 111) {
    int sw = DisplayWidth(in_->d, 0), sh = DisplayHeight(in_->d, 0);
    in_->MoveTo((sw - 310) / 2 + x, (sh - height) / 2 + y);
    Pause();
  }
  void Click(int x, int y, int height = 111) {
    MoveTo(x, y, height);
    in_->Button(true);
    Pause();
    in_->Button(false);
  }
  void Key(KeySym k) {
    in_->Key(k);
    Pause();
  }
  void Type(const std::string& s) {
    for (char ch : s) Key(KeySym(ch));
  }

 private:
  static void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(60)); }
  xinput::OwnConnection* in_ = nullptr;
  std::thread thread_;
};

class DialogsGui : public ::testing::TestWithParam<bool> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gui::Init());
    v2::skin::SetSkinBaseFolder(txt::FromUtf8(std::string(VIDRELLA_SOURCE_DIR) + "/data/"));
  }
  void SetUp() override {
    if (GetParam()) {
      theme_ = sys::OpenLibrary(txt::FromUtf8(std::string(VIDRELLA_STAGE_DIR) + "/plugins/quorlite.so"));
      ASSERT_TRUE(theme_);
      MainFrame().themeLibrary = &theme_;
    }
  }
  void TearDown() override {
    MainFrame().themeLibrary = nullptr;
    if (theme_) sys::CloseLibrary(theme_);
  }
  sys::Library theme_;
};

TEST_P(DialogsGui, MessageBoxTakesTheTypedTextOnReturn) {
  int out = -1;
  txt::Text got;
  {
    User u("Title", [](User& u) {
      u.MoveTo(150, 66);
      u.Type("abc");
      u.Key(XK_Return);
    });
    got = SkinMessageBox(u"Title", u"Name:", u"old", &out);
  }
  // The default text was selected: typing replaced it.
  EXPECT_EQ(got, u"abc");
  EXPECT_EQ(out, 1);
}

TEST_P(DialogsGui, EscapeAndTheSecondButtonCancel) {
  int out = -1;
  {
    User u("Title", [](User& u) {
      u.MoveTo(150, 66);
      u.Type("xyz");
      u.Key(XK_Escape);
    });
    EXPECT_EQ(SkinMessageBox(u"Title", u"Name:", u"", &out), u"");
  }
  EXPECT_EQ(out, 0);
  {
    User u("Title", [](User& u) { u.Click(156 + 70, 82 + 10); });
    EXPECT_EQ(SkinMessageBox(u"Title", u"Name:", u"kept", &out), u"");
  }
  EXPECT_EQ(out, 0);
}

TEST_P(DialogsGui, LoginConfirmedByItsFirstButton) {
  txt::Text got;
  {
    User u(" - site", [](User& u) {
      u.MoveTo(200, 53, 135);
      u.Type("bob");
      u.Click(20 + 60, 95 + 10, 135);
    });
    got = SkinLoginDialog(u"site.com", u"", u"secret");
  }
  EXPECT_EQ(got, u"site.com\x03" u"bob\x03secret");
  {
    User u(" - site", [](User& u) { u.Key(XK_Escape); });
    EXPECT_EQ(SkinLoginDialog(u"site.com", u"bob", u"secret"), u"");
  }
}

INSTANTIATE_TEST_SUITE_P(ThemeLibrary, DialogsGui, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Skinned" : "Plain"; });

}  // namespace
