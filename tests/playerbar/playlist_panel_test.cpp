// The playlist panel's layout rules: the picture boxes of the entries and their cut titles.
#include <gtest/gtest.h>

#include "vidrella2/ui/playlist_panel.h"

using namespace v2::ui;

namespace {

TEST(PlaylistPanel, PicturesFitTheirBoxKeepingTheirShape) {
  struct Case {
    int w, h;
    PictureBox box;
  };
  const Case cases[] = {
      {640, 480, {11, 300, 100, 75}},   // 4:3 fills the box
      {200, 102, {11, 312, 100, 51}},   // wider: full width, centred down
      {300, 300, {23, 300, 75, 75}},    // square: full height, centred across
      {90, 160, {40, 300, 42, 75}},     // upright
      {0, 0, {11, 300, 100, 75}},       // no size: the whole box
  };
  for (const Case& c : cases) EXPECT_EQ(FitEntryPicture(c.w, c.h, 300), c.box) << c.w << " x " << c.h;
}

TEST(PlaylistPanel, TitlesAreCutBelow191Pixels) {
  // Ten pixels a character.
  auto measure = [](txt::View t) { return int(t.size()) * 10; };
  EXPECT_EQ(CutEntryTitle(u"Nineteen characters", measure), u"Nineteen characters");  // 190 fits
  const txt::Text cut = CutEntryTitle(u"Twenty characters!!!", measure);
  EXPECT_EQ(cut, u"Twenty character...");  // blanks are not trimmed, and 190 pixels are kept
  EXPECT_LT(measure(cut), 191);
  // A font in which "..." alone is too wide still ends.
  EXPECT_EQ(CutEntryTitle(u"abc", [](txt::View) { return 500; }), u"...");
}

}  // namespace
