// The start-up's command line and single-instance texts, the loop's reading of what later
// starts hand over, the download manager's command line and the pass timing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "vidrella1/app/main_loop.h"
#include "vidrella1/app/startup.h"
#include "vidrella1/ui/results/ui_common.h"
#include "platform/gfx/fonts.h"

using namespace v1;
namespace fs = std::filesystem;

namespace {

struct TempFolder {
  fs::path root = fs::temp_directory_path() / ("v1start-cmd-" + std::to_string(getpid()));
  TempFolder() {
    fs::remove_all(root);
    fs::create_directories(root);
  }
  ~TempFolder() { fs::remove_all(root); }
  Text File(const std::string& name, const std::string& bytes) const {
    std::ofstream(root / name, std::ios::binary) << bytes;
    return txt::FromUtf8((root / name).string());
  }
};

}  // namespace

TEST(CommandLine, FilesTermsAndNeither) {
  TempFolder t;
  const Text a = t.File("a.flv", "x"), b = t.File("B.MP4", "x"), empty = t.File("empty.mov", "");
  const Text avi = t.File("back\\slash.avi", "x");
  struct Case {
    std::vector<Text> args;
    std::vector<Text> files;
    Text term;
    Text handOver;
  } cases[] = {
      {{a, b}, {a, b}, u"", a + u"\n" + b + u"\n"},
      {{u"funny", u"cats"}, {}, u"funny cats ", u"\x01" u"funny cats \n"},
      {{}, {}, u"", u"\x01\n"},
      // Wrong extension, and the "\" keeps it from being a search term.
      {{avi}, {}, u"", u"\x01\n"},
      // A host name has an extension: no term.
      {{u"www.portal.example"}, {}, u"", u"\x01\n"},
      // An empty file is no video; with a file given no term is made.
      {{empty, u"cats"}, {}, u"", u"\x01\n"},
      {{a, u"cats"}, {a}, u"", a + u"\n"},
  };
  for (const Case& c : cases) {
    const CommandLine cl = ParseCommandLine(c.args);
    EXPECT_EQ(cl.files, c.files) << txt::N(c.handOver);
    EXPECT_EQ(cl.searchTerm, c.term) << txt::N(c.handOver);
    EXPECT_EQ(HandOverText(cl), c.handOver);
  }
}

TEST(HandOver, EachStartKeepsItsPart) {
  // Two file starts, then a search start, then a start without parameters, all before the
  // first instance looked.
  const HandOver h = ParseHandOver(u"/v/a.flv\n/v/b.mp4\n\x01" u"funny cats \n\x01\n");
  EXPECT_EQ(h.files, (std::vector<Text>{u"/v/a.flv", u"/v/b.mp4"}));
  EXPECT_EQ(h.terms, (std::vector<Text>{u"funny cats ", u""}));
  EXPECT_TRUE(ParseHandOver(u"").files.empty());
  EXPECT_TRUE(ParseHandOver(u"").terms.empty());
  EXPECT_EQ(ParseHandOver(u"  \n/v/c.mov\n").files, std::vector<Text>{u"/v/c.mov"});
  // The other generation's later start hands a search text over without the search mark.
  const HandOver plain = ParseHandOver(u"funny cats\n");
  EXPECT_TRUE(plain.files.empty());
  EXPECT_EQ(plain.terms, std::vector<Text>{u"funny cats"});
}

TEST(DownloadManager, CommandLineNamesThisGeneration) {
  EXPECT_EQ(DownloadManagerArguments(4194305, u"red", 4194310, 4194311),
            (std::vector<Text>{u"-downloadmanager", u"4194305", u"red", u"v1", u"4194310", u"4194311"}));
}

TEST(PassTiming, SmoothsOverSixPassesAndRatesThePass) {
  EXPECT_DOUBLE_EQ(SmoothPassTime(15.0, 45), 20.0);
  double s = 15.0;
  for (int i = 0; i < 200; ++i) s = SmoothPassTime(s, 3);
  EXPECT_NEAR(s, 3.0, 1e-9);
  EXPECT_DOUBLE_EQ(PassRate(4), 250.0);
  EXPECT_DOUBLE_EQ(PassRate(0), 1000.0);
  EXPECT_DOUBLE_EQ(PassRate(-5), 1000.0);
}

TEST(ReturnKey, OneSearchPerPress) {
  P().mainWindow = 7;
  P().returnHandled = 0;
  QueuedEvent ret;
  ret.window = 7;
  ret.event = 13101;  // the Return shortcut's menu event
  QueuedEvent other = ret;
  other.window = 8;
  QueuedEvent click = ret;
  click.event = 13100;
  EXPECT_TRUE(AcceptReturn(ret));
  EXPECT_FALSE(AcceptReturn(ret));  // the key's repeats while it is held
  EXPECT_FALSE(AcceptReturn(ret));
  EXPECT_TRUE(AcceptReturn(other));
  EXPECT_TRUE(AcceptReturn(click));
  P().returnHandled = 0;  // the key was seen up
  EXPECT_TRUE(AcceptReturn(ret));
  P().mainWindow = 0;
  P().returnHandled = 0;
}

TEST(Launch, OnlyExactlyTrue) {
  EXPECT_TRUE(LaunchAllowed(u"true"));
  for (const char16_t* v : {u"", u"TRUE", u"true ", u"1", u"yes"}) EXPECT_FALSE(LaunchAllowed(v)) << txt::N(v);
}

// The splash's sizes come first; the second part adds the rest, the three falling-size tables
// and the turned caption font, and loading again keeps every font.
TEST(StartFonts, TwoPartsWithTheFallingTablesAndTheTurnedFont) {
  Fonts& f = UiFonts();
  const Fonts before = f;
  f = Fonts{};
  auto px = [](int points) { return (points * 96 + 36) / 72; };
  LoadStartFonts(1);
  EXPECT_EQ(gfx::FontPixelSize(f.arial6), px(6));
  EXPECT_EQ(gfx::FontPixelSize(f.arial9Bold), px(9));
  EXPECT_EQ(f.arial10, 0);
  EXPECT_EQ(f.turned, 0);
  LoadStartFonts(2);
  EXPECT_EQ(gfx::FontPixelSize(f.arial10), px(10));
  EXPECT_EQ(gfx::FontPixelSize(f.arial7Bold), px(7));
  EXPECT_EQ(f.fallingA[0], 0);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(gfx::FontPixelSize(f.fallingA[i]), px(8 - i)) << i;
  for (int i = 0; i <= 5; ++i) EXPECT_EQ(gfx::FontPixelSize(f.fallingB[i]), px(8 - i)) << i;
  for (int i = 0; i <= 8; ++i) EXPECT_EQ(gfx::FontPixelSize(f.fallingC[i]), px(9 - i)) << i;
  EXPECT_EQ(gfx::FontPixelSize(f.turned), 13);
  const int turned = f.turned, tableC = f.fallingC[8], first = f.arial6;
  LoadUiFonts();
  EXPECT_EQ(f.turned, turned);
  EXPECT_EQ(f.fallingC[8], tableC);
  EXPECT_EQ(f.arial6, first);
  f = before;
}
