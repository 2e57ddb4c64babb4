// The search-tab strip's layout and pictures and the six main tab pictures.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/text/text.h"
#include "vidrella1/core/program_state.h"

namespace v1 {

inline constexpr double kMinTabWidth = 102.333;
inline constexpr int kMaxTabWidth = 200;
inline constexpr int kStripHeight = 29;
inline constexpr int kStripSlots = 31;

struct TabPlace {
  int index = 0;   // in the tab list
  int left = 0, width = 0;
};
struct StripLayout {
  double tabWidth = 0, startX = 0;
  int32_t usableWidth = 0;
  int32_t scrolling = 0;
  int32_t firstVisible = 0, visibleTabs = 0;
  std::vector<TabPlace> places;  // visible tabs, left to right
  int addTabX = 0;               // the add-tab control's left edge
  bool closeMarks = false;       // tabs carry their close mark only while there is more than one
  int rightScrollX = 0;
};
// Lays out n tabs on a strip of a main window `mainWidth` wide with border `border`;
// `firstVisible` is the scroll position before the call.
StripLayout PlanSearchTabs(int n, int mainWidth, int border, bool keepLastVisible, int firstVisible);

using txt::FitWithEllipsis;

// The two pictures of one search tab (tab width x 29), freed on a skin change.
struct TabPictures {
  int normal = 0, active = 0;
  int width = 0;
};
TabPictures& PicturesOf(const SearchTab* tab);
// Renders the tab's pictures at strip position `left`; `closeMark` draws the close mark.
void RenderSearchTabCaption(const SearchTab* tab, int left, int width, bool closeMark, int closePressed = 0);
void FreeTabPictures();
// The add-tab control's two pictures at strip position x: [0] inactive, [1] active.
std::array<int, 2> RenderAddTabPictures(int x);

// The six main tab buttons: [tab][0 normal, 1 hover, 2 active].
struct MainTabPictures {
  int32_t width = -1;  // main window width they were rendered for
  int32_t tabWidth = 0;
  std::array<std::array<int, 3>, 6> pictures{};
};
MainTabPictures& MainTabs();
// Renders them when `mainWidth` differs from the last or `force` is set; true when rendered.
bool RenderTabButtons(int mainWidth, int force);

// A player title fitted to its window's width - 119 in the title font.
txt::Text FitPlayerTitle(txt::View title, int windowWidth, int titleFont);

}  // namespace v1
