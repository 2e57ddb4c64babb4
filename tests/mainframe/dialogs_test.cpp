// The skinned dialogs' layouts and results: the log-in title, which buttons confirm, and typed
// texts that could break a command record apart.
#include <gtest/gtest.h>

#include "vidrella2/ui/dialogs/dialogs.h"

using namespace v2::ui;

namespace {

TEST(Dialogs, LoginTitleKeepsThePortalNameUpToItsLastDot) {
  struct Case {
    const char16_t* portal;
    const char16_t* title;
  };
  for (Case c : {Case{u"video.portal.com", u"Login - video.portal"}, Case{u"ravelo", u"Login - ravelo"},
                 Case{u"x.", u"Login - x"}}) {
    DialogLayout l = LoginDialogLayout(u"Login", c.portal, u"u", u"p");
    EXPECT_EQ(l.title, c.title);
    EXPECT_EQ(l.height, 135);
    ASSERT_EQ(l.fields.size(), 2u);
    EXPECT_FALSE(l.fields[0].password);
    EXPECT_TRUE(l.fields[1].password);
  }
  EXPECT_EQ(MessageBoxLayout(u"t", u"q", u"d").height, 111);
  EXPECT_EQ(InputDialogLayout(u"t", u"q", {u"a", u"b", u"c"}).buttons.size(), 3u);
}

TEST(Dialogs, ResultsByButton) {
  DialogOutcome o;
  o.fields = {u"name"};
  int out = -1;
  for (int button : {0, 1, 2, 3}) {
    o.button = button;
    EXPECT_EQ(MessageBoxResult(o, &out), button == 1 ? u"name" : u"") << button;
    EXPECT_EQ(out, button == 1 ? 1 : 0);
    EXPECT_EQ(InputDialogResult(o, &out), button == 1 || button == 2 ? u"name" : u"") << button;
    EXPECT_EQ(out, button == 1 || button == 2 ? button : 0);
  }
  DialogOutcome login;
  login.fields = {u"bob", u"pw"};
  login.button = 1;
  EXPECT_EQ(LoginDialogResult(login, u"site.com"), u"site.com\x03" u"bob\x03pw");
  login.button = 2;
  EXPECT_EQ(LoginDialogResult(login, u"site.com"), u"");
  login.button = 0;
  EXPECT_EQ(LoginDialogResult(login, u"site.com"), u"");
}

TEST(Dialogs, TypedSeparatorsAreDropped) {
  DialogOutcome o;
  o.button = 1;
  o.fields = {u"b\x01o\x02" u"b", u"p\x03w\x04"};
  EXPECT_EQ(LoginDialogResult(o, u"site"), u"site\x03" u"bob\x03pw");
  EXPECT_EQ(MessageBoxResult(o, nullptr), u"bob");
}

TEST(Dialogs, AddressAnswerPlaysOrDownloads) {
  struct Case {
    const char16_t* typed;
    int button;
    const char16_t* videoManager;
    const char16_t* downloadManager;
  } cases[] = {
      {u" http://127.0.0.1/v/1 ", 1, u"playvideo\x01http://127.0.0.1/v/1", u""},
      {u"http://127.0.0.1/v/2", 2, u"adddownload\x01http://127.0.0.1/v/2\x03",
       u"download\x01http://127.0.0.1/v/2\x03-\x03"},
      {u"http://127.0.0.1/v/3", 0, u"", u""},  // cancelled
      {u"   ", 1, u"", u""},                    // nothing typed
      {u"a\x02" u"b\x01", 1, u"playvideo\x01" u"ab", u""},
  };
  for (const Case& c : cases) {
    AddressRecords r = AddressAnswerRecords(c.typed, c.button);
    EXPECT_EQ(r.toVideoManager, c.videoManager) << c.button;
    EXPECT_EQ(r.toDownloadManager, c.downloadManager) << c.button;
  }
}

}  // namespace
