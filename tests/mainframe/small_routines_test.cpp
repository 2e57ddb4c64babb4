// Small routines of the main window: the information text block's lines, a popup's fade-in and
// the shadows of the about box's texts.
#include <gtest/gtest.h>

#include "platform/gfx/draw.h"
#include "platform/screen/screen.h"
#include "platform/screen/sprite.h"
#include "vidrella2/ui/dialogs/about_box.h"
#include "vidrella2/ui/wall/info_text.h"
#include "vidrella2/ui/frame/main_frame.h"
#include "vidrella2/ui/wall/wall_model.h"
#include "platform/gfx/images.h"

using namespace v2::ui;
using txt::Text;

namespace {

// Ten pixels per character: a line holds at most 66 of them.
int Measure(txt::View t) { return int(t.size()) * 10; }

TEST(InfoText, WordsFillLinesAndTheFifthIsCutWithAnEllipsis) {
  EXPECT_TRUE(WrapInfoText(u"", Measure).empty());
  EXPECT_EQ(WrapInfoText(u"  a   short  text ", Measure), (std::vector<Text>{u"a short text"}));
  const Text word(32, u'w');  // two words and their blank: 65 characters, three do not fit
  const Text two = word + u" " + word;
  EXPECT_EQ(WrapInfoText(two + u" " + word, Measure), (std::vector<Text>{two, word}));
  // A word wider than a line stands alone rather than being lost.
  const Text wide(80, u'x');
  EXPECT_EQ(WrapInfoText(u"a " + wide + u" b", Measure), (std::vector<Text>{u"a", wide, u"b"}));

  Text longText;
  for (int i = 0; i < 12; ++i) longText += word + u" ";
  std::vector<Text> lines = WrapInfoText(longText, Measure);
  ASSERT_EQ(lines.size(), size_t(kInfoLines));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(lines[size_t(i)], two);
  EXPECT_EQ(lines[4].substr(lines[4].size() - 3), u"...");
  EXPECT_LT(Measure(lines[4]), kInfoLineWidth);
  EXPECT_GE(Measure(lines[4]), kInfoLineWidth - 10);
  // Exactly five full lines need no cut.
  Text five;
  for (int i = 0; i < 10; ++i) five += word + u" ";
  EXPECT_EQ(WrapInfoText(five, Measure), (std::vector<Text>(5, two)));
}

TEST(Fades, APopupFadesInUpToItsTargetAndNeverBack) {
  struct Case {
    float alpha, step, target, want;
  } cases[] = {
      {0, 25, 255, 25}, {240, 25, 255, 255}, {255, 25, 255, 255}, {100, -30, 255, 100}, {0, 200, 150, 150},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(FadeStep(c.alpha, c.step, c.target), c.want) << c.alpha << " " << c.step;
}

// The about box on a green wall: the headings carry their dark shadow above and below the
// letters, the names under them only above.
TEST(AboutBox, HeadingsShadowedBothWaysNamesOnlyAbove) {
  ASSERT_TRUE(screen::OpenOffscreen(1024, 512));
  wall::Wall().skin.background = gfx::Rgb(0, 120, 0);
  int sprite = screen::CreateSprite(gfx::kAny, 1024, 512);
  ASSERT_NE(sprite, 0);
  DrawAboutBox(sprite, u"Vidrella (Version 2)");
  ASSERT_TRUE(gfx::StartDrawing(screen::SpriteOutput(sprite)));
  auto near = [](gfx::Colour c, int r, int g, int b) {
    return std::abs(gfx::Red(c) - r) < 12 && std::abs(gfx::Green(c) - g) < 12 && std::abs(gfx::Blue(c) - b) < 12;
  };
  // Over the rows y0..y1: columns whose top white pixel has shadow right above it, and whose
  // bottom white pixel has shadow right below it.
  auto shadows = [&](int y0, int y1, int& above, int& below) {
    above = below = 0;
    for (int x = 0; x < 1024; ++x) {
      int top = -1, bottom = -1;
      for (int y = y0; y < y1; ++y) {
        if (near(gfx::Point(x, y), 255, 255, 255)) {
          if (top < 0) top = y;
          bottom = y;
        }
      }
      if (top < 0) continue;
      above += near(gfx::Point(x, top - 1), 26, 26, 26);
      below += near(gfx::Point(x, bottom + 1), 26, 26, 26);
    }
  };
  int above = 0, below = 0;
  shadows(105, 134, above, below);  // the first heading
  EXPECT_GT(above, 20);
  EXPECT_GT(below, 20);
  shadows(134, 170, above, below);  // the names under it
  EXPECT_GT(above, 20);
  EXPECT_LT(below, 3);
  gfx::StopDrawing();
  screen::FreeSprite(sprite);
  screen::CloseScreen();
}

}  // namespace

