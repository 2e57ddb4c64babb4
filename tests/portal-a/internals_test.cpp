// Shared portal code that no export shows directly: the kept settings, the
// result-text limits, the address checks and the query encoding.
#include <gtest/gtest.h>

#include "plugins/portal-a/belvix/belvix_session.h"
#include "plugins/portal-a/common/plugin_lifecycle.h"
#include "plugins/portal-a/common/result_pages.h"
#include "plugins/portal-a/common/search_handover.h"
#include "plugins/portal-a/common/stream_resolution.h"
#include "plugins/portal-a/kaptero/gadget_backgrounds.h"
#include "plugins/portal-a/kaptero/kaptero_account.h"
#include "plugins/portal-a/kaptero/kaptero_search.h"

namespace pa {
const PortalData& ThisLibrary() { return kRavelo; }
}  // namespace pa

namespace {

using pa::Text;

TEST(PortalSettings, VideoFilterTable) {
  struct Case {
    const char16_t* filters;
    int32_t flag;
  } cases[] = {{u"HDFilter", 1},    {u"x\u0001HDFilter", 1}, {u"HDFilter\u0001y", 1}, {u"hdfilter", 0},
               {u" HDFilter", 0},   {u"HDFilterX", 0},       {u"", 0},                {u"HDFilter\u0002", 0}};
  for (const Case& c : cases) {
    pa::State().hdFilter.store(1 - c.flag);
    pa::SetVideoFilter(c.filters);
    EXPECT_EQ(pa::State().hdFilter.load(), c.flag) << txt::N(c.filters);
  }
}

TEST(PortalSettings, LanguageTextsPerLibrary) {
  pa::SetLanguage(pa::kRavelo, u" one \u0001two\u0001\u0001 four");
  EXPECT_EQ(pa::UiText(1), u"one");
  EXPECT_EQ(pa::UiText(2), u"two");
  EXPECT_EQ(pa::UiText(3), u"");
  EXPECT_EQ(pa::UiText(4), u"four");
  EXPECT_EQ(pa::UiText(5), u"");
  EXPECT_EQ(pa::UiText(150), u"");
  EXPECT_EQ(pa::UiText(151), u"");
  // kaptero keeps 67 texts as they come, blanks included.
  Text many;
  for (int i = 1; i <= 70; ++i) many += u" t" + txt::Str(i) + u"\u0001";
  pa::SetLanguage(pa::kKaptero, many.c_str());
  EXPECT_EQ(pa::UiText(1), u" t1");
  EXPECT_EQ(pa::UiText(67), u" t67");
  EXPECT_EQ(pa::UiText(68), u"");
}

TEST(PortalResults, OverlongTitlesAreShortenedAndOverlongLinksGiveTheErrorForm) {
  pa::ResultFields f;
  f.link = u"http://v.ravelo.com/v_show/id_1==.html";
  f.title = u"t";
  EXPECT_EQ(txt::N(pa::ResultRecord(7, f)),
            "7\nNeuer Film\nhttp://v.ravelo.com/v_show/id_1==.html\n\nt\n\n0\n\n0\n0\n");
  pa::ResultFields kaptero = f;
  kaptero.withSize = false;
  kaptero.extra = u"-1";
  EXPECT_EQ(txt::N(pa::ResultRecord(7, kaptero)), "7\nNeuer Film\nhttp://v.ravelo.com/v_show/id_1==.html\n\nt\n-1\n0\n\n");
  // The host's memory takes 5,000 characters: a title is shortened to fit, with its last
  // fields kept; a link cannot be shortened, so a record that needs a longer one is not one.
  Text base = pa::ResultRecord(7, f);
  f.title = Text(5000 - base.size() + 1, u'x');
  EXPECT_EQ(pa::ResultRecord(7, f).size(), 5000u);
  f.title += u"xyz";
  Text cut = pa::ResultRecord(7, f);
  EXPECT_EQ(cut.size(), 5000u);
  EXPECT_TRUE(txt::EndsWith(cut, u"x\n\n0\n\n0\n0\n"));
  f.title = u"t";
  f.link += Text(5000, u'a');
  EXPECT_EQ(txt::N(pa::ResultRecord(7, f)), "7\nFehler\n");
}

TEST(PortalResults, BlockParsingEdges) {
  const Text host = u"so.ravelo.com";
  struct Case {
    const char16_t* block;
    const char* expected;
  } cases[] = {
      // a block without a link is the error form, whatever else it has
      {u"<div class=\"v\"><img src=\"http://i/x.jpg\"><a title=\"t\"></a>", "1\nFehler\n"},
      {u"<div class=\"v\"><a href=\"  \"></a>", "1\nFehler\n"},
      // the redirect prefix of the search host is dropped
      {u"<a href=\"http://so.ravelo.com/u?url=http://v.ravelo.com/v_show/id_9\"></a>",
       "1\nNeuer Film\nhttp://v.ravelo.com/v_show/id_9\n\n\n\n0\n\n0\n0\n"},
      // one underscore becomes a blank, commas go from the number
      {u"<a href=\"//v/x\"></a><a title=\"a_b\"></a></label> <span>1,234,567</span>",
       "1\nNeuer Film\nhttp://v/x\n\na b\n1234567\n0\n\n0\n0\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(txt::N(pa::ParseResultBlock(pa::kRavelo, c.block, host, 1)), c.expected);
}

TEST(PortalStreams, WebAddressesAndReplyLimit) {
  for (const char16_t* good : {u"http://a/b", u"HTTPS://cdn.example/v.mp4", u"http://127.0.0.1:8080", u"http://h?x=1"})
    EXPECT_TRUE(pa::IsWebAddress(good)) << txt::N(good);
  for (const char16_t* bad : {u"", u"http://", u"ftp://a/b", u"javascript:alert(1)", u"//cdn/x", u"file:///etc/passwd",
                              u"http://a/b\r\nX-Evil: 1", u" http://a/b", u"http://javascript:alert(1)//x",
                              u"http://user@host/x", u"http://a b/", u"http://host:/x"})
    EXPECT_FALSE(pa::IsWebAddress(bad)) << txt::N(bad);

  std::vector<char16_t> memory(PORTAL_STREAM_MEMORY_BYTES / 2 + 8, u'#');
  Text reply(2499, u'a');
  reply += u"\U0001F600";  // a surrogate pair across the limit
  pa::WriteStreamReply(memory.data(), reply);
  EXPECT_EQ(memory[2498], u'a');
  EXPECT_EQ(memory[2499], 0) << "half a pair is never written";
  EXPECT_EQ(memory[2501], u'#') << "nothing past the caller's memory";
  pa::WriteStreamReply(memory.data(), Text(6000, u'b'));
  EXPECT_EQ(memory[2499], u'b');
  EXPECT_EQ(memory[2500], 0);
  EXPECT_EQ(memory[2501], u'#');
}

TEST(KapteroQuery, EncodingTable) {
  struct Case {
    const char16_t* query;
    const char16_t* encoded;
  } cases[] = {{u"a b&c", u"a+b%26c"}, {u"50%", u"50%25"}, {u"x=1+2?#/\"", u"x%3D1%2B2%3F%23%2F%22"},
               {u"%26", u"%2526"}};
  for (const Case& c : cases) EXPECT_EQ(txt::N(kaptero::EncodeQuery(c.query)), txt::N(c.encoded));
}

TEST(KapteroAccount, LoginStateMachine) {
  EXPECT_EQ(kaptero::LoginState(), kaptero::kLoggedOut);
  kaptero::SetLoginData(u"user", u"pass");
  kaptero::LogIn();
  EXPECT_EQ(kaptero::LoginState(), kaptero::kLoginRequested);
  // New account data log out only a logged-in account, a state the library never enters.
  kaptero::SetLoginData(u"user", u"pass");
  kaptero::SetLoginData(u"other", u"pass");
  EXPECT_EQ(kaptero::LoginState(), kaptero::kLoginRequested);
  kaptero::MarkLoggedOut();  // a page said the video is locked
  EXPECT_EQ(kaptero::LoginState(), kaptero::kLoggedOut);
  kaptero::LogIn();
  kaptero::LogOut();
  EXPECT_EQ(kaptero::LoginState(), kaptero::kLoggedOut);
  kaptero::CreateGadgetBackground(3, 0, 0);
  kaptero::FreeGadgetBackgrounds();  // never painted, so it stays registered
  EXPECT_EQ(kaptero::GadgetBackgroundCount(), 1u);
}

TEST(BelvixSession, SiblingProgramKeepsTheHostSession) {
  EXPECT_TRUE(belvix::RunsInSiblingProgram(u"C:\\Tools\\DRAVIX.EXE"));
  EXPECT_TRUE(belvix::RunsInSiblingProgram(u"/opt/tools/Dravix"));
  EXPECT_FALSE(belvix::RunsInSiblingProgram(u"/opt/vidrella/Vidrella"));
  EXPECT_FALSE(belvix::RunsInSiblingProgram(u"/opt/dravix-tools/Vidrella"));
}

}  // namespace
