// The header's six section buttons: clicks, the two buttons that stay pressed, and the
// cross-fade of their state pictures.
#include <gtest/gtest.h>

#include <vector>

#include "vidrella2/ui/header_buttons.h"

using namespace v2::ui;

namespace {

struct Header {
  std::array<HeaderButton, 6> buttons{};
  HeaderState st;
  std::vector<int> sections;
  std::vector<std::pair<int, int>> opened;
  int section = 0;

  Header() {
    st.hooks.switchSection = [this](int s) {
      sections.push_back(s);
      section = s;
    };
    st.hooks.open = [this](int b, int x) { opened.push_back({b, x}); };
  }
  bool Frame(int x, int y, bool left, bool modal = false) {
    HeaderInput in;
    in.mouseX = x;
    in.mouseY = y;
    in.leftDown = left;
    in.clientWidth = 900;
    in.buttonWidth = 150;
    in.currentSection = section;
    in.modalOpen = modal;
    return HeaderButtonsMouse(buttons, st, in);
  }
  void Click(int x) {
    Frame(x, 80, true);
    Frame(x, 80, false);
  }
};

TEST(HeaderButtons, SectionButtonsSwitchAndTheOthersStayPressed) {
  Header h;
  // Width 900 with buttons 150 wide: they stand at 0, 150, ..., 750.
  h.Click(150 + 10);
  h.Click(750 + 10);
  h.Click(300 + 10);
  EXPECT_EQ(h.sections, std::vector<int>({1, 5, 2}));
  // Button 3 opens its drop-down at its x and stays pressed while the pointer goes elsewhere.
  h.Click(450 + 10);
  ASSERT_EQ(h.opened.size(), 1u);
  EXPECT_EQ(h.opened[0], std::make_pair(3, 450));
  EXPECT_TRUE(h.st.dropDown);
  for (int i = 0; i < 5; ++i) h.Frame(10, 400, false);
  EXPECT_EQ(h.buttons[3].state, 2);
  EndHeaderModal(h.buttons, h.st);
  h.Frame(10, 400, false);
  EXPECT_EQ(h.buttons[3].state, 0);
  // The current section's button does not act again.
  h.Click(300 + 10);
  EXPECT_EQ(h.sections.size(), 3u);
}

TEST(HeaderButtons, HoverOnlyWithoutAModalWindow) {
  Header h;
  h.Frame(160, 80, false);
  EXPECT_EQ(h.buttons[1].state, 1);
  h.Frame(10, 400, false);
  EXPECT_EQ(h.buttons[1].state, 0);
  h.Frame(160, 80, false, true);
  EXPECT_EQ(h.buttons[1].state, 0);
  h.Frame(160, 80, true, true);
  h.Frame(160, 80, false, true);
  EXPECT_TRUE(h.sections.empty());
  // The header band is y 69..107.
  h.Frame(10, 107, false);
  EXPECT_TRUE(h.st.hover);
  h.Frame(10, 108, false);
  EXPECT_FALSE(h.st.hover);
}

TEST(HeaderButtons, CrossFadeFillsTheCurrentStateWithWhatTheOthersLeave) {
  Header h;
  h.buttons[1].alpha = {0, 0, 255};  // was pressed
  h.buttons[1].state = 0;
  EXPECT_TRUE(h.Frame(10, 400, false));
  // One frame at speed 1: the pressed picture loses 5, the normal one shows the rest.
  EXPECT_FLOAT_EQ(h.buttons[1].alpha[2], 250);
  EXPECT_FLOAT_EQ(h.buttons[1].alpha[0], 255 * (1 - 250.0f / 255));
  for (int i = 0; i < 60; ++i) h.Frame(10, 400, false);
  EXPECT_FLOAT_EQ(h.buttons[1].alpha[2], 0);
  EXPECT_FLOAT_EQ(h.buttons[1].alpha[0], 255);
  // Settled: nothing changes, no repaint.
  EXPECT_FALSE(h.Frame(10, 400, false));
}

}  // namespace
