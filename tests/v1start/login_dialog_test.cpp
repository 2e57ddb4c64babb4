// The log-in dialog on the test display: Escape leaves the account as it was, typing an
// account and Return hands it to the plug-in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "platform/gui/gui.h"
#include "vidrella1/core/language.h"
#include "vidrella1/core/login_dialog.h"
#include "vidrella1/core/portal_host.h"
#include "tests/v1start/program_folder.h"
// Xlib's macros last: they clash with names in the headers above.
#include "tests/support/x_input.h"

using namespace v1;

namespace {

// The program folder with the English texts and the noting plug-in loaded.
struct Fixture : v1test::ProgramFolder {
  Portal* portal = nullptr;
  Fixture() : ProgramFolder("login") {
    OpenLanguageLibrary();
    ChooseLanguage(u"en-us");
    portal = LoadPortalPlugin({u"Note.example", u"noteportal.dll", 1}, 1, nullptr);
  }
};

// The top-level window whose title holds `part`, 0 when there is none.
Window FindTitled(Display* d, const std::string& part) {
  Window root, parent, *children = nullptr, found = 0;
  unsigned n = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
    for (unsigned k = 0; k < n && !found; ++k) {
      char* name = nullptr;
      if (XFetchName(d, children[k], &name) && name) {
        if (std::string(name).find(part) != std::string::npos) found = children[k];
        XFree(name);
      }
    }
    if (children) XFree(children);
  }
  return found;
}

// True when the keyboard's focus lies in `window` or below it.
bool HoldsFocus(Display* d, Window window) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  for (int depth = 0; focus && focus != PointerRoot && depth < 64; ++depth) {
    if (focus == window) return true;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, focus, &root, &parent, &children, &n)) return false;
    if (children) XFree(children);
    focus = parent;
  }
  return false;
}

// Runs the dialog while a second thread, on a connection of its own, waits for its window to
// take the keyboard and types into it.
int RunDialog(const std::string& typed, bool escape) {
  std::thread user([&] {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    Window dialog = 0;
    for (int i = 0; i < 3000 && !(dialog && HoldsFocus(d, dialog)); ++i) {
      if (!dialog) dialog = FindTitled(d, "Vidrella HD 2 - Note");
      usleep(20000);
    }
    auto press = [d](KeySym s) {
      KeyCode k = XKeysymToKeycode(d, s);
      XTestFakeKeyEvent(d, k, True, 0);
      XTestFakeKeyEvent(d, k, False, 0);
    };
    for (char c : typed) press(KeySym(c));
    press(escape ? XK_Escape : XK_Return);
    XFlush(d);
    XCloseDisplay(d);
  });
  const int result = SkinLoginDialog(u"http://noteportal/watch/7", 0);
  user.join();
  return result;
}

}  // namespace

TEST(LoginDialog, EscapeKeepsTheAccountReturnTakesIt) {
  ASSERT_TRUE(gui::Init());
  Fixture f;
  ASSERT_NE(f.portal, nullptr);
  f.portal->host.userName = u"old";
  EXPECT_EQ(RunDialog("zed", true), 0);
  EXPECT_EQ(f.portal->host.userName, u"old");
  EXPECT_EQ(f.Log().find("login"), std::string::npos);

  EXPECT_EQ(RunDialog("ann", false), 1);
  EXPECT_EQ(f.portal->host.userName, u"ann");  // the focused field starts selected
  EXPECT_NE(f.Log().find("login\n"), std::string::npos);
  EXPECT_EQ(P().currentPortal, f.portal);
}
