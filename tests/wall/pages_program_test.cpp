// The pages that cover the wall (settings, about) in the running program: the settings page
// moves with the wheel and with the wall's scroll column, which then serves the page and
// leaves the hidden wall where it stood; the about page, lower than the wall, shows no column
// over it and follows a change of language made on the settings page.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "tests/support/test_server.h"
// Xlib's macros last: they clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "tests/support/x_input.h"
#include "tests/wall/program_support.h"

namespace {

using namespace wallprog;

// A value of the settings page's dump; -100000 when missing.
int PageValue(const Folder& f, const std::string& key) {
  const std::string v = f.Value("page.txt", key);
  return v.empty() ? -100000 : std::stoi(v);
}

// Share of the pixels of two grabs of one size that differ by more than a little.
double Changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.empty() || a.size() != b.size()) return 0;
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    int d = 0;
    for (int s = 0; s < 24; s += 8) d = std::max(d, std::abs(int(a[i] >> s & 255) - int(b[i] >> s & 255)));
    n += d > 40;
  }
  return double(n) / double(a.size());
}

TEST(PagesProgram, SettingsScrollsByWheelAndColumnAndAboutFollowsTheLanguage) {
  HarbourWall h;
  ASSERT_TRUE(h.Start());
  Folder& f = h.f;
  const Running& r = h.r;
  Display* d = xwin::Connection();
  const std::optional<xwin::Geometry> g = xwin::GetGeometry(xwin::FindTopLevel(u"Tessaro Vidrella HD"));
  ASSERT_TRUE(g);
  const int tab = g->width / 6, x0 = (g->width - tab * 6) / 2;
  // A header section button, pressed again until the main process has sent its command.
  auto section = [&](int button, const std::string& word) {
    const size_t before = f.Lines("main.log", "sent " + word);
    for (int attempt = 0; attempt < 5 && f.Lines("main.log", "sent " + word) == before; ++attempt) {
      Click(g->rootX + x0 + tab * button + tab / 2, g->rootY + 83);
      f.WaitFor([&] { return f.Lines("main.log", "sent " + word) > before; }, 8000);
    }
    return f.Lines("main.log", "sent " + word) > before;
  };
  const std::string tileAtRest = f.Value("wall.txt", "tile0");
  ASSERT_FALSE(tileAtRest.empty());
  const std::string bin = VIDRELLA_TEST_BIN_DIR;

  // About in English: the page is lower than the wall, and no column stands over it.
  ASSERT_TRUE(section(5, "about"));
  ASSERT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "column").rfind("- ", 0) == 0; }, 20000))
      << f.Value("wall.txt", "column");
  std::vector<uint32_t> english, now;
  // The page has faded in once two grabs a few frames apart agree.
  ASSERT_TRUE(f.WaitFor([&] {
    english = Grab(r.wallX, r.wallY, r.wallW, r.wallH);
    FramesPass(f, 3);
    now = Grab(r.wallX, r.wallY, r.wallW, r.wallH);
    return !english.empty() && Changed(english, now) == 0;
  }, 30000));
  SavePng(english, r.wallW, r.wallH, bin + "/pages-about-english.png");
  // A click on an empty spot of the about page, over a tile of the hidden wall, leaves the wall
  // alone.
  auto wallFocuses = [&] { return Number(f, "focused"); };
  ASSERT_EQ(wallFocuses(), 0) << f.Value("wall.txt", "focused");
  Click(r.wallX + 12, r.wallY + r.wallH / 3);
  ASSERT_TRUE(FramesPass(f, 3));
  EXPECT_EQ(wallFocuses(), 0) << "a click on the about page focused a tile of the wall beneath";

  ASSERT_TRUE(section(2, "settings"));
  ASSERT_TRUE(f.WaitFor([&] { return PageValue(f, "alpha") == 255; }, 30000)) << ReadAll(f.dump + "/page.txt");
  // The languages lie below the wall: the column serves the page.
  const int overflow = PageValue(f, "overflow");
  ASSERT_GT(overflow, 0) << ReadAll(f.dump + "/page.txt");
  ASSERT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "column").rfind("1 page ", 0) == 0; }, 20000))
      << f.Value("wall.txt", "column");

  // A click on an empty spot of the page, over a tile of the hidden wall, leaves the wall alone.
  Click(r.wallX + 12, r.wallY + r.wallH / 3);
  ASSERT_TRUE(FramesPass(f, 3));
  EXPECT_EQ(wallFocuses(), 0) << "a click on the settings page focused a tile of the wall beneath";

  // Three wheel notches down over the page move it three steps up.
  MovePointer(r.wallX + r.wallW / 2, r.wallY + r.wallH / 2);
  ASSERT_TRUE(FramesPass(f, 2));  // the wall has looked at the pointer there
  Wheel(5, 3, 60);
  ASSERT_TRUE(f.WaitFor([&] { return PageValue(f, "target") == std::max(-3 * 72, -overflow); }, 20000))
      << ReadAll(f.dump + "/page.txt");
  // Up again, and further up than its top: it stops there.
  Wheel(4, 5, 60);
  ASSERT_TRUE(f.WaitFor([&] { return PageValue(f, "target") == 0 && PageValue(f, "y") == 0; }, 20000))
      << ReadAll(f.dump + "/page.txt");

  // The explanation under the first heading stays within the section's underline (600 wide,
  // from the page's x + 40) and above the option buttons (52 below the section's top).
  auto explanationBand = [&] { return Grab(r.wallX + PageValue(f, "x") + 40, r.wallY + 60 + 2, 760, 48); };
  std::vector<uint32_t> englishBand;
  auto explanationFits = [&](const std::string& language) {
    SCOPED_TRACE(language);
    const std::vector<uint32_t> band = explanationBand();
    ASSERT_EQ(band.size(), 760u * 48u);
    if (language == "english") englishBand = band;
    int inside = 0, past = 0;
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 760; ++x) {
        const uint32_t p = band[size_t(y) * 760 + size_t(x)];
        if ((p >> 16 & 255) < 200 || (p >> 8 & 255) < 200 || (p & 255) < 200) continue;
        (x < 600 ? inside : past) += 1;
      }
    }
    SavePng(band, 760, 48, bin + "/pages-explanation-" + language + ".png");
    EXPECT_GT(inside, 50) << "no explanation under the heading";
    EXPECT_EQ(past, 0) << "the explanation runs past the section's underline";
  };
  explanationFits("english");

  // The option buttons' captions fit their pictures (150 x 24): no letter reaches an end of
  // the second and the third, whose English captions are the longest.
  for (int i : {1, 2}) {
    const int bx = r.wallX + PageValue(f, "x") + (i % 3) * 170 + 95, by = r.wallY + 60 + (i / 3) * 40 + 52;
    const std::vector<uint32_t> button = Grab(bx, by, 150, 24);
    ASSERT_EQ(button.size(), 150u * 24u);
    int letters = 0, atEnds = 0;
    for (int y = 0; y < 24; ++y) {
      for (int x = 0; x < 150; ++x) {
        const uint32_t p = button[size_t(y) * 150 + size_t(x)];
        if ((p >> 16 & 255) < 200 || (p >> 8 & 255) < 200 || (p & 255) < 200) continue;
        ++letters;
        atEnds += x < 3 || x >= 147;
      }
    }
    SavePng(button, 150, 24, bin + "/pages-option-" + std::to_string(i) + ".png");
    EXPECT_GT(letters, 20) << "no caption on option button " << i;
    EXPECT_EQ(atEnds, 0) << "the caption of option button " << i << " runs past its ends";
  }

  // The column's down button, held, takes the page to its end and no further.
  MovePointer(r.wallX + r.wallW - 5, r.wallY + r.wallH - 5);
  ASSERT_TRUE(FramesPass(f, 2));  // the wall has looked at the pointer there
  XTestFakeButtonEvent(d, 1, True, 0);
  XFlush(d);
  const bool atEnd = f.WaitFor([&] { return PageValue(f, "target") == -overflow; }, 60000);
  XTestFakeButtonEvent(d, 1, False, 0);
  XFlush(d);
  ASSERT_TRUE(atEnd) << ReadAll(f.dump + "/page.txt") << f.Value("wall.txt", "column");
  ASSERT_TRUE(f.WaitFor([&] { return PageValue(f, "y") == -overflow; }, 20000));
  // The runner stands at the bottom of its travel.
  ASSERT_TRUE(f.WaitFor([&] {
    std::istringstream c(f.Value("wall.txt", "column"));
    std::string needed, serves;
    int thumb = 0;
    c >> needed >> serves >> thumb;
    return thumb > r.wallH / 2;
  }, 20000)) << f.Value("wall.txt", "column");
  SavePng(Grab(r.wallX, r.wallY, r.wallW, r.wallH), r.wallW, r.wallH, bin + "/pages-settings-languages.png");

  // The first language row (German) is in view now and chosen with a click.
  const int rowY = -overflow + 865 + 50 + 11, pageX = PageValue(f, "x");
  ASSERT_GT(rowY, 0);
  ASSERT_LT(rowY, r.wallH);
  for (int attempt = 0; attempt < 5 && f.Lines("main.log", "command selectlanguage") == 0; ++attempt) {
    Click(r.wallX + pageX + 65 + 100, r.wallY + rowY);
    f.WaitFor([&] { return f.Lines("main.log", "command selectlanguage") > 0; }, 8000);
  }
  ASSERT_GT(f.Lines("main.log", "command selectlanguage"), 0u) << "the language was not chosen";
  ASSERT_TRUE(FramesPass(f, 3));
  EXPECT_EQ(wallFocuses(), 0) << "the click on a language row also focused a tile of the wall beneath";
  EXPECT_EQ(f.Lines("main.log", "loadclip"), 0u) << ReadAll(f.dump + "/main.log");
  // Back at the page's top, the German explanation fits as the English one did.
  MovePointer(r.wallX + r.wallW / 2, r.wallY + r.wallH / 2);
  ASSERT_TRUE(FramesPass(f, 2));
  Wheel(4, 20, 60);
  ASSERT_TRUE(f.WaitFor([&] { return PageValue(f, "target") == 0 && PageValue(f, "y") == 0; }, 20000))
      << ReadAll(f.dump + "/page.txt");
  ASSERT_TRUE(f.WaitFor([&] {
    const std::vector<uint32_t> a = explanationBand();
    FramesPass(f, 3);
    return Changed(a, englishBand) > 0 && Changed(a, explanationBand()) == 0;
  }, 20000)) << "the explanation kept its English text";
  explanationFits("german");

  // About again: in German now.
  ASSERT_TRUE(section(5, "about")) << ReadAll(f.dump + "/main.log");
  ASSERT_TRUE(f.WaitFor([&] {
    now = Grab(r.wallX, r.wallY, r.wallW, r.wallH);
    return Changed(english, now) > 0.001;
  }, 30000)) << "the about page kept its English texts";
  // Taken once the settings page has faded out and the picture has settled, for a look.
  f.WaitFor([&] { return PageValue(f, "alpha") == 0; }, 20000);
  f.WaitFor([&] {
    FramesPass(f, 3);
    std::vector<uint32_t> later = Grab(r.wallX, r.wallY, r.wallW, r.wallH);
    const bool settled = Changed(later, now) == 0;
    now = later;
    return settled;
  }, 20000);
  SavePng(now, r.wallW, r.wallH, bin + "/pages-about-german.png");

  // Back on the wall: neither the wheel nor the column moved it while the pages covered it.
  ASSERT_TRUE(section(0, "onlinevideos"));
  EXPECT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "moving") == "0" && f.Value("wall.txt", "tile0") == tileAtRest; },
                        20000))
      << tileAtRest << " became " << f.Value("wall.txt", "tile0");
}

// A title longer than the wall is wide: its hover label ends with an ellipsis and stays on the
// wall.
TEST(PagesProgram, ALongTitlesHoverLabelIsCutAndStaysOnTheWall) {
  const std::string title =
      "Red harbour seen from the old lighthouse at dawn, with the fishing boats coming in one after "
      "another while the gulls circle over the pier, the market opens and the town wakes up behind "
      "them, filmed from the breakwater in one long take without a cut";
  HarbourWall h;
  ASSERT_TRUE(h.Start({}, ReplaceAll(Fixture("ravelo-wall-page1.html"), "\"Red harbour\"", "\"" + title + "\"")));
  Folder& f = h.f;
  const Running& r = h.r;
  // The label, as wide as the wall, would reach past an edge from any tile that is not in the
  // wall's middle.
  const TilePlace red = TileOnScreen(f, r, title);
  ASSERT_GE(red.x, 0) << ReadAll(f.dump + "/wall.txt");
  MovePointer(red.x, red.y);
  ASSERT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "hover") == title; }, 20000)) << f.Value("wall.txt", "hover");
  auto caption = [&](int& left, int& right, std::string& cut) {
    std::istringstream in(f.Value("wall.txt", "caption"));
    return bool(in >> left >> right >> cut);
  };
  int left = 0, right = 0;
  std::string cut;
  ASSERT_TRUE(f.WaitFor([&] { return caption(left, right, cut) && cut == "cut"; }, 20000)) << f.Value("wall.txt", "caption");
  EXPECT_GE(left, 0);
  EXPECT_LE(right, r.wallW);
  EXPECT_GT(right - left, r.wallW / 2) << "the cut label is much shorter than the wall";
  FramesPass(f, 3);
  SavePng(Grab(r.wallX, r.wallY, r.wallW, r.wallH), r.wallW, r.wallH, std::string(VIDRELLA_TEST_BIN_DIR) + "/pages-hover-long.png");
  // A short title is shown whole, centred under its tile.
  const TilePlace blue = TileOnScreen(f, r, "Blue harbour");
  ASSERT_GE(blue.x, 0);
  MovePointer(blue.x, blue.y);
  ASSERT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "hover") == "Blue harbour"; }, 20000));
  ASSERT_TRUE(f.WaitFor([&] { return caption(left, right, cut) && cut == "whole"; }, 20000)) << f.Value("wall.txt", "caption");
  EXPECT_LT(std::abs((left + right) / 2 - (blue.x - r.wallX)), 40) << f.Value("wall.txt", "caption");
}

// Help on the settings page of a program without its help pages: the notice that says so lies
// over the hidden wall, and its OK answered with a click leaves the wall alone, no tile under it
// taken for the click.
TEST(PagesProgram, TheHelpNoticesOkOverTheSettingsPageLeavesTheWallAlone) {
  HarbourWall h;
  Folder& f = h.f;
  // The language files without the help pages.
  const fs::path lang = fs::path(f.program) / "lang";
  const fs::path shipped = fs::read_symlink(lang);
  fs::remove(lang);
  fs::create_directories(lang);
  for (const auto& e : fs::directory_iterator(shipped))
    if (e.path().filename().string().rfind("VDLH-", 0) != 0) fs::create_symlink(e.path(), lang / e.path().filename());
  ASSERT_TRUE(h.Start());
  const xwin::WindowId mainWindow = xwin::FindTopLevel(u"Tessaro Vidrella HD");
  const std::optional<xwin::Geometry> g = xwin::GetGeometry(mainWindow);
  ASSERT_TRUE(g);
  const int tab = g->width / 6, x0 = (g->width - tab * 6) / 2;
  for (int attempt = 0; attempt < 5 && f.Lines("main.log", "sent settings") == 0; ++attempt) {
    Click(g->rootX + x0 + tab * 2 + tab / 2, g->rootY + 83);
    f.WaitFor([&] { return f.Lines("main.log", "sent settings") > 0; }, 8000);
  }
  ASSERT_TRUE(f.WaitFor([&] { return PageValue(f, "alpha") == 255; }, 30000)) << ReadAll(f.dump + "/page.txt");
  for (int attempt = 0; attempt < 5 && f.Lines("main.log", "help failed") == 0; ++attempt) {
    Click(g->rootX + x0 + tab * 4 + tab / 2, g->rootY + 83);
    f.WaitFor([&] { return f.Lines("main.log", "help failed") > 0; }, 8000);
  }
  ASSERT_GT(f.Lines("main.log", "help failed"), 0u) << ReadAll(f.dump + "/main.log");
  // The notice, titled as the section it helps with.
  ASSERT_TRUE(f.WaitFor([&] { return !f.Entry("main.log", "notice Help:").empty(); }, 20000))
      << ReadAll(f.dump + "/main.log");
  std::optional<xwin::Geometry> n;
  ASSERT_TRUE(f.WaitFor([&] {
    const xwin::WindowId w = xwin::FindTopLevel(u"Help");
    return w && (n = xwin::GetGeometry(w)) && n->mapped && n->width > 150 && n->height > 60;
  }, 20000)) << "no notice\n" << ReadAll(f.dump + "/main.log");
  // Its OK button, at the middle of its foot.
  const int okX = n->rootX + n->width / 2, okY = n->rootY + n->height - 18;
  MovePointer(okX, okY);
  ASSERT_TRUE(FramesPass(f, 2));
  const size_t closed = f.Lines("main.log", "notice closed");
  Click(okX, okY);
  const bool gone = f.WaitFor([&] { return f.Lines("main.log", "notice closed") > closed; }, 20000);
  if (!gone) SavePng(Grab(0, 0, 1600, 1000), 1600, 1000, std::string(VIDRELLA_TEST_BIN_DIR) + "/pages-help-notice.png");
  ASSERT_TRUE(gone) << "the click on OK at " << okX << "," << okY << " did not close the notice of " << n->rootX
                    << "," << n->rootY << " " << n->width << "x" << n->height << "\n"
                    << ReadAll(f.dump + "/main.log");
  ASSERT_TRUE(FramesPass(f, 5));
  EXPECT_EQ(Number(f, "focused"), 0) << "the click on the notice's OK focused a tile of the wall beneath";
  EXPECT_EQ(f.Lines("main.log", "command loadclip"), 0u) << ReadAll(f.dump + "/main.log");
  EXPECT_EQ(PageValue(f, "alpha"), 255) << "the settings page went";
}

}  // namespace
