// The header's six section buttons and the frame's skin buttons: clicks, the buttons that stay
// pressed, and the cross-fade of their state pictures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/screen/screen.h"
#include "platform/screen/sprite.h"
#include "vidrella2/ui/frame/header_buttons.h"
#include "vidrella2/ui/frame/main_frame.h"
#include "vidrella2/ui/frame/skin_gadgets.h"

using namespace v2::ui;

namespace {

struct Header {
  std::array<HeaderButton, 6> buttons{};
  HeaderState st;
  std::vector<int> sections;
  std::vector<std::pair<int, int>> opened;
  int section = 0;
  bool wasDown = false;

  Header() {
    st.hooks.switchSection = [this](int s) {
      sections.push_back(s);
      section = s;
    };
    st.hooks.open = [this](int b, int x) { opened.push_back({b, x}); };
  }
  // A press sampled in a frame comes with the window's press event unless told otherwise.
  bool Frame(int x, int y, bool left, bool modal = false, std::optional<bool> event = std::nullopt) {
    HeaderInput in;
    in.mouseX = x;
    in.mouseY = y;
    in.leftDown = left;
    in.pressEvent = event.value_or(left && !wasDown);
    in.pressX = x;
    in.pressY = y;
    wasDown = left;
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

// The window's press event is the press: a click too short to be sampled still acts, at the
// place of the press; a press sampled without the window's event (on another window over the
// header) does not.
TEST(HeaderButtons, ThePressEventIsThePress) {
  Header h;
  h.Frame(160, 80, false, false, true);
  h.Frame(160, 80, false);
  EXPECT_EQ(h.sections, std::vector<int>({1}));
  // Two quick clicks in two frames right after each other.
  h.Frame(310, 80, false, false, true);
  h.Frame(760, 80, false, false, true);
  EXPECT_EQ(h.sections, std::vector<int>({1, 2, 5}));
  h.Frame(160, 80, true, false, false);
  h.Frame(160, 80, false);
  EXPECT_EQ(h.sections.size(), 3u);
  // The pointer moved on before the frame: the button under the press acts.
  HeaderInput in;
  in.mouseX = 10;
  in.mouseY = 400;
  in.pressEvent = true;
  in.pressX = 600 + 10;
  in.pressY = 80;
  in.clientWidth = 900;
  in.buttonWidth = 150;
  HeaderButtonsMouse(h.buttons, h.st, in);
  ASSERT_EQ(h.opened.size(), 1u);
  EXPECT_EQ(h.opened[0].first, 4);
  // A press event below the band is not the header's.
  EndHeaderModal(h.buttons, h.st);
  in.pressY = 98;
  HeaderButtonsMouse(h.buttons, h.st, in);
  EXPECT_EQ(h.opened.size(), 1u);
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

namespace {

// The frame's skin buttons: hover, a held press, and the cross-fade between their pictures.
TEST(SkinButtons, HoverPressAndFade) {
  ASSERT_TRUE(screen::OpenOffscreen(400, 300));
  auto& buttons = v2::ui::Buttons();
  for (auto& b : buttons) b = v2::ui::SkinButton{};
  v2::ui::SkinButton& b = buttons[v2::ui::kButtonClose];
  b.made = true;
  b.x = 100;
  b.y = 10;
  b.sprites = {screen::CreateSprite(gfx::kAny, 25, 20), screen::CreateSprite(gfx::kAny, 25, 20),
               screen::CreateSprite(gfx::kAny, 25, 20), 0};
  v2::ui::ButtonHover st;
  EXPECT_TRUE(v2::ui::ListHover(buttons, st, 110, 15, false, false, 1));
  EXPECT_EQ(b.state, 1);
  EXPECT_FLOAT_EQ(b.stateAlpha[0], 250);
  // A press elsewhere dragged over the button only hovers it.
  v2::ui::ListHover(buttons, st, 10, 15, true, true, 1);
  v2::ui::ListHover(buttons, st, 110, 15, false, true, 1);
  EXPECT_EQ(b.state, 1);
  v2::ui::ListHover(buttons, st, 110, 15, false, false, 1);
  v2::ui::ListHover(buttons, st, 110, 15, true, true, 1);
  EXPECT_EQ(b.state, 2);
  v2::ui::ListHover(buttons, st, 300, 15, false, true, 1);
  EXPECT_EQ(b.state, 0);
  for (int i = 0; i < 100; ++i) v2::ui::ListHover(buttons, st, 300, 15, false, false, 1);
  EXPECT_EQ(b.stateAlpha, (std::array<float, 4>{255, 0, 0, 0}));
  EXPECT_FALSE(v2::ui::ListHover(buttons, st, 300, 15, false, false, 1));
  // A hidden or disabled button keeps its look.
  b.state = 3;
  v2::ui::ListHover(buttons, st, 110, 15, false, false, 1);
  EXPECT_EQ(b.state, 3);
  // A marked toggle rests on its pressed picture, hovered or not.
  b.state = 0;
  b.marked = true;
  v2::ui::ListHover(buttons, st, 300, 15, false, false, 1);
  EXPECT_EQ(b.state, 2);
  v2::ui::ListHover(buttons, st, 110, 15, false, false, 1);
  EXPECT_EQ(b.state, 2);
  b.marked = false;
  v2::ui::ListHover(buttons, st, 110, 15, false, false, 1);
  EXPECT_EQ(b.state, 1);
  for (auto& x : buttons) x = v2::ui::SkinButton{};
  screen::CloseScreen();
}

// The four view buttons show with my videos only; the about page greys them where they stand.
TEST(SkinButtons, ViewButtonsShowWithMyVideosAndGreyWithAbout) {
  auto& buttons = v2::ui::Buttons();
  for (auto& x : buttons) x = v2::ui::SkinButton{};
  for (int i = 0; i < 4; ++i) buttons[size_t(v2::ui::kButtonSection0 + i)].made = true;
  const v2::ui::SkinButton& b = buttons[v2::ui::kButtonSection2];
  struct Step {
    int section, value, state;
  } steps[] = {{0, 1, 0}, {5, 1, 3}, {1, 0, 0}, {5, 0, 3}, {2, 1, 0}, {5, 1, 3}};
  for (const Step& s : steps) {
    v2::ui::ShowViewButtons(s.section);
    EXPECT_EQ(b.value, s.value) << "section " << s.section;
    EXPECT_EQ(b.state, s.state) << "section " << s.section;
  }
  for (auto& x : buttons) x = v2::ui::SkinButton{};
}

}  // namespace

namespace {

// The help button's page: the user's language, else English, else none.
TEST(HeaderHelp, PageOfTheLanguageOrEnglish) {
  namespace fs = std::filesystem;
  fs::path root = fs::temp_directory_path() / ("v2help-" + std::to_string(::getpid()));
  fs::create_directories(root / "lang/VDLH-en-us");
  fs::create_directories(root / "lang/VDLH-de-de");
  std::ofstream(root / "lang/VDLH-en-us/MyVideos.htm") << "en";
  std::ofstream(root / "lang/VDLH-en-us/index.htm") << "en";
  std::ofstream(root / "lang/VDLH-de-de/MyVideos.htm") << "de";
  std::ofstream(root / "lang/VDLH-de-de/index.htm");  // empty: the English one is taken
  txt::Text folder = txt::FromUtf8(root.string() + "/");
  EXPECT_EQ(v2::ui::HelpFilePath(folder, u"de-de", 1), folder + u"lang/VDLH-de-de/MyVideos.htm");
  EXPECT_EQ(v2::ui::HelpFilePath(folder, u"fr-fr", 1), folder + u"lang/VDLH-en-us/MyVideos.htm");
  EXPECT_EQ(v2::ui::HelpFilePath(folder, u"de-de", 5), folder + u"lang/VDLH-en-us/index.htm");
  EXPECT_EQ(v2::ui::HelpFilePath(folder, u"de-de", 2), u"");
  fs::remove_all(root);
}

}  // namespace
