// Portal pages that try to forge result fields, and searches that must end mid-download:
// the three portal libraries against one local server, driven by the test host.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/portal-a/portal_test_support.h"

namespace portal_test {
namespace {

// Fields a record of each library holds: id, "Neuer Film", link, picture, title, extra, "0",
// duration, and for ravelo and belvix width and height.
constexpr size_t kRaveloFields = 10;
constexpr size_t kKapteroFields = 8;

struct HostileCase {
  const char* name;
  std::string title;     // as the page writes it (HTML for ravelo and belvix, JSON for kaptero)
  std::string link;      // the whole address as the page writes it
  std::u16string want;   // the title the record must carry
  bool result = true;    // false: the error form
  std::string thumb = {};          // the picture's address as the page writes it; "" the usual one
  std::u16string wantLink = {};    // the link and picture the record must carry; "" not looked at
  std::u16string wantThumb = {};
};

// Blocks of ravelo's and belvix's result pages.
std::string RaveloBlock(const HostileCase& c) {
  const std::string thumb = c.thumb.empty() ? "http://img.ravelo.com/t/x.jpg" : c.thumb;
  return "<div class=\"v\"><img src=\"" + thumb + "\"><a href=\"" + c.link + "\"></a><a title=\"" + c.title + "\"></a><span class=\"v-time\">05:00</span><label>plays:</label> "
         "<span>5</span></div>\n";
}

// Items of kaptero's JSON answer: HTML escaped inside a JSON text.
std::string KapteroItem(const HostileCase& c) {
  const std::string thumb = c.thumb.empty() ? "http:\\/\\/img.kaptero.com\\/x.jpg" : c.thumb;
  return "\\n\\t<a href=\\\"" + c.link + "\\\"><img src=\\\"" + thumb + "\\\" alt=\\\"" +
         c.title + "\\\"><\\/a>";
}

const std::string kLongTitle(10000, 'L');

std::vector<HostileCase> RaveloCases() {
  return {
      {"encoded line feeds", "Lake&#10;http://evil.example/&#10;1&#x0a;2&#13;3", "http://v.ravelo.com/a",
       u"Lake http://evil.example/ 1 2 3"},
      {"separators", "A&#1;B&#2;C&#3;D&#0;E", "http://v.ravelo.com/b", u"A B C D\uFFFDE"},
      {"raw controls", "T\x01\x02\x03U", "http://v.ravelo.com/c", u"T   U"},
      {"long title", kLongTitle, "http://v.ravelo.com/d", u""},
      {"link with an encoded line feed", "Fine", "http://v.ravelo.com/e&#10;x", u"Fine"},
      {"script link", "Bad", "javascript:alert('http://v.ravelo.com/')", u"", false},
      {"link and picture with raw blanks", "Spaced", "http://v.ravelo.com/v_show/id 1.html", u"Spaced", true,
       "http://img.ravelo.com/t/a b.jpg", u"http://v.ravelo.com/v_show/id%201.html", u"http://img.ravelo.com/t/a%20b.jpg"},
      {"link with a raw tab", "Tabbed", "http://v.ravelo.com/v_show/id\t1.html", u"", false},
      {"picture with a raw tab", "Kept", "http://v.ravelo.com/h", u"Kept", true, "http://img.ravelo.com/t/a\tb.jpg",
       u"http://v.ravelo.com/h", u""},
  };
}

std::vector<HostileCase> KapteroCases() {
  return {
      {"escaped line feeds", "Lake\\u000ahttp:\\/\\/evil.example\\/\\u000a1", "http:\\/\\/www.kaptero.com\\/a",
       u"Lake http://evil.example/ 1"},
      {"escaped separators", "A\\u0001B\\u0002C\\u0003D\\u0000E", "http:\\/\\/www.kaptero.com\\/b", u"A B C D E"},
      {"encoded line feeds", "X&#10;Y&#x0a;Z", "http:\\/\\/www.kaptero.com\\/c", u"X Y Z"},
      {"long title", kLongTitle, "http:\\/\\/www.kaptero.com\\/d", u""},
      {"raw line feed in the link", "Lost", "http:\\/\\/www.kaptero.com\\/e\nhttp:\\/\\/forged", u"", false},
      {"script link", "Bad", "javascript:alert(1)", u"", false},
      {"link and picture with raw blanks", "Spaced", "http:\\/\\/www.kaptero.com\\/f g", u"Spaced", true,
       "http:\\/\\/img.kaptero.com\\/a b.jpg", u"http://www.kaptero.com/f%20g", u"http://img.kaptero.com/a%20b.jpg"},
      {"raw tab in the link", "Tabbed", "http:\\/\\/www.kaptero.com\\/g\th", u"", false},
  };
}

struct World {
  testsrv::Server server;
  PluginLibrary ravelo, belvix, kaptero;
  std::atomic<int> stalls{0};

  World() {
    const std::string host = server.HostPort();
    server.Route("/search_video/q_hostile_orderby_1_page_1", [](const testsrv::Request&) {
      std::string page = "<html><body><div class=\"sk_result\">\n";
      for (const auto& c : RaveloCases()) page += RaveloBlock(c);
      // A block without its closing tags or quotes at the very end.
      page += "<div class=\"v\"><a href=\"http://v.ravelo.com/open";
      return testsrv::Reply::Text(page);
    });
    server.Route("/nt/search/q_hostile_limitdate_0", [](const testsrv::Request& r) {
      if (r.Param("page") != "1") return testsrv::Reply::Text("<html></html>");
      std::string page = "<html><body><div class=\"sk_result\">\n";
      for (const auto& c : RaveloCases()) page += RaveloBlock(c);
      return testsrv::Reply::Text(page + "</div></body></html>");
    });
    server.Route("/ajax/ajaxSearch", [this](const testsrv::Request& r) {
      if (r.Param("kelime") == "stall") {
        // Sends a little and then stays silent, far beyond any wait of the test.
        ++stalls;
        testsrv::Reply reply = testsrv::Reply::Text(std::string(64 * 1024, ' '));
        reply.stallAfterBytes = 100;
        reply.stallMs = 60000;
        return reply;
      }
      if (r.Param("page") != "1") return testsrv::Reply::Text("{\"html\":\"\",\"count\":0}");
      std::string html;
      for (const auto& c : KapteroCases()) html += KapteroItem(c);
      return testsrv::Reply::Text("{\"html\":\"<div>" + html + "\\n\\t<a href=\\\"http:\\/\\/www.kaptero.com\\/open", "application/json");
    });
    testsrv::PointHosts(TempFolder() + "/hosts-hostile.ini",
                        {{"ravelo_search", host}, {"belvix_search", host}, {"kaptero_search", host}});
    ravelo = LoadPlugin("ravelo.so");
    belvix = LoadPlugin("belvix.so");
    kaptero = LoadPlugin("kaptero.so");
  }
};

World& TheWorld() {
  static World* world = new World();
  return *world;
}

std::vector<Text> Search(const PluginLibrary& lib, const Text& query, int32_t id) {
  HostRecord record;
  record.SetQuery(query);
  record.SetCurrentSearch(id);
  SearchSession search(lib, record, id);
  EXPECT_TRUE(search.WaitForEnd(30000));
  return search.Results();
}

// Every record has exactly its fields, whatever the page wrote into them.
void CheckRecords(const std::vector<Text>& results, const std::vector<HostileCase>& cases, size_t fields) {
  size_t next = 0;
  for (const Text& r : results) {
    std::vector<Text> lines = ResultLines(r);
    if (lines.size() == 2) {
      EXPECT_EQ(lines[1], u"Fehler");
      continue;
    }
    ASSERT_EQ(lines.size(), fields) << txt::N(r);
    for (const Text& line : lines)
      for (char16_t ch : line) EXPECT_GE(ch, 0x20) << txt::N(r);
    EXPECT_EQ(lines[0].size(), 1u);  // the search id
    EXPECT_EQ(lines[1], u"Neuer Film");
    EXPECT_TRUE(txt::StartsWith(lines[2], u"http://")) << txt::N(lines[2]);
    EXPECT_EQ(txt::FindString(lines[2], u"javascript"), 0);
    EXPECT_LE(r.size(), 5000u);
    if (fields == kRaveloFields) {
      EXPECT_EQ(lines[7], u"05:00");
      EXPECT_EQ(lines[8], u"0");
      EXPECT_EQ(lines[9], u"0");
    } else {
      EXPECT_EQ(lines[5], u"-1");
      EXPECT_EQ(lines[7], u"");
    }
    while (next < cases.size() && !cases[next].result) ++next;
    ASSERT_LT(next, cases.size()) << "a result no case asked for: " << txt::N(r);
    {
      const HostileCase& c = cases[next++];
      SCOPED_TRACE(c.name);
      if (c.title == kLongTitle) {
        EXPECT_GT(lines[4].size(), 4000u);
        EXPECT_EQ(lines[4].find_first_not_of(u'L'), Text::npos);
      } else {
        EXPECT_EQ(lines[4], c.want);
      }
      if (!c.wantLink.empty()) {
        EXPECT_EQ(lines[2], c.wantLink);
        EXPECT_EQ(lines[3], c.wantThumb);
      }
    }
  }
  while (next < cases.size() && !cases[next].result) ++next;
  EXPECT_EQ(next, cases.size()) << "results missing";
}

TEST(HostilePages, NoFieldCanBeForgedInAnyLibrary) {
  World& w = TheWorld();
  ASSERT_TRUE(w.ravelo.handle && w.belvix.handle && w.kaptero.handle);
  w.ravelo.Bind<PortalSetVideoFilterFn>("SetVideoFilter")(u"");
  {
    SCOPED_TRACE("ravelo");
    CheckRecords(Search(w.ravelo, u"hostile", 4), RaveloCases(), kRaveloFields);
  }
  {
    SCOPED_TRACE("belvix");
    CheckRecords(Search(w.belvix, u"hostile", 5), RaveloCases(), kRaveloFields);
  }
  {
    SCOPED_TRACE("kaptero");
    CheckRecords(Search(w.kaptero, u"hostile", 6), KapteroCases(), kKapteroFields);
  }
}

TEST(HostilePages, CancellingEndsAStalledDownload) {
  World& w = TheWorld();
  HostRecord record;
  record.SetQuery(u"stall");
  record.SetCurrentSearch(7);
  SearchSession search(w.kaptero, record, 7);
  // The download has begun: the server has the request and sends nothing more.
  const int64_t start = NowMs();
  while (w.stalls.load() == 0 && NowMs() - start < 20000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GT(w.stalls.load(), 0);
  record.AddKillToken(7);
  // Ends long before the server's next chunk.
  EXPECT_TRUE(search.WaitForEnd(20000));
  EXPECT_TRUE(search.Results().empty());
}

}  // namespace
}  // namespace portal_test
