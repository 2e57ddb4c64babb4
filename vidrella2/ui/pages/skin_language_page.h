// The video manager's page for choosing the skin and the language: a grid of skin previews and
// a list of languages drawn over the wall, which fades in and out, can be dragged up and down
// with the right mouse button, moved by the wheel and the wall's scroll column, and reports a
// choice to the main process.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "platform/text/text.h"
#include "vidrella2/ui/pages/option_buttons.h"
#include "vidrella2/ui/wall/wall_scroll_column.h"

namespace v2::ui {

inline constexpr int kPageOptionButtons = 7;  // the page's option toggles, three to a row

struct SettingsPage {
  int pageX = 0;
  float position = 0, target = 0;
  bool dragging = false;
  int grabY = 0;
  float startTarget = 0;
  int alpha = 0;                  // 0..255
  bool shown = false;
  int hoverSkin = -1;
  int hoverLanguage = -1;
  txt::Text hoverCode;
  std::array<int, 4> origin{};    // section origins; [1] the skin grid's, [3] the language list's
  // Pictures: five headings and one row per language (3D sprites), and their 2D sprites.
  std::array<int, 5> headingSprite{}, heading3d{};
  std::vector<int> languageSprite, language3d;
  txt::Text languageSignature;    // what the rows were drawn for
  // The button of the channels section, which opens the internet library's channel settings.
  OptionButtonRecord channelsButton;
};
SettingsPage& Page();

// O1 = 60; O2 = O1 + 40 x ((buttons - 1) / 3) + 105; O3 = O2 + 450; O4 = O3 + 170.
void ComputePageOrigins(SettingsPage& p, int optionButtons = kPageOptionButtons);

struct PageInput {
  int mouseX = -1, mouseY = -1;  // wall window coordinates
  bool leftDown = false, rightDown = false;
  // Presses taken from the window's events since the last pass, so that one that began and
  // ended between two passes of a starved video manager still counts.
  int leftPresses = 0, rightPresses = 0;
  bool overWall = false;
  int wallWidth = 0;
};
struct PageChoices {
  int skinCount = 0;
  int currentSkin = -1;
  std::vector<txt::Text> languageCodes;  // table order
  txt::Text currentLanguage;
};
struct PageHooks {
  std::function<void(int skin)> selectSkin;
  std::function<void(int language)> selectLanguage;
  std::function<void()> handCursor;
  std::function<void()> hideGadgets;
};

// One frame of the page's layout and mouse work; true when it needs drawing.
bool SettingsPageLayout(SettingsPage& p, const PageInput& in, const PageChoices& c, const PageHooks& hooks);

// Where the channels section's button stands: under its heading, at the page's x + 270.
void ChannelsButtonPlace(const SettingsPage& p, int& x, int& y);
// One frame of that button's mouse work; true when a left press on it asks for the channels.
bool ChannelsButtonMouse(SettingsPage& p, int mouseX, int mouseY, bool leftPressed);

// Draws the page as 3D sprites (inside the wall's 3D pass). `skinPreview3d` in list order;
// `line3d` the dialog skin's horizontal line.
void DrawSettingsPage(SettingsPage& p, const std::vector<int>& skinPreview3d, int line3d);

// The video manager's page: "settings" shows it, the other sections hide it.
void ShowSettingsPage(bool show);
// Draws the page's headings and language rows again, for the language and skin of the moment.
void RenderPageTexts();
bool SettingsPageShown();
// How far the page's content, down to its last language row, reaches below a view of
// `viewHeight` (not above 0 while it fits).
float SettingsPageOverflow(const SettingsPage& p, size_t languages, int viewHeight);
// The page as the wall's scroll column serves it while it is shown.
wall::ColumnView SettingsColumnView();
// The wheel over the shown page moves it, within its content.
void ScrollSettingsPage(int wheelDelta);
// Once per pass of the video manager: pictures, layout and mouse, and the wall's redraw.
void SettingsPagePass();

}  // namespace v2::ui
