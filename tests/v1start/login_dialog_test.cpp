// The log-in dialog on the test display: Escape leaves the account as it was, typing an
// account and Return hands it to the plug-in.
#include <gtest/gtest.h>

#include <thread>

#include "platform/gui/gui.h"
#include "vidrella1/core/language.h"
#include "vidrella1/ui/dialogs/login_dialog.h"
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

// Runs the dialog while a second thread, on a connection of its own, waits for its window to
// take the keyboard and types into it.
int RunDialog(const std::string& typed, bool escape) {
  std::thread user([&] {
    xinput::OwnConnection in;
    if (!in.d) return;
    xinput::AwaitFocusedTitled(in.d, "Vidrella HD 2 - Note", 60000);
    for (char c : typed) in.Key(KeySym(c));
    in.Key(escape ? XK_Escape : XK_Return);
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
