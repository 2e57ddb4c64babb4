// The horizontal scroll bar under the wall. The video manager publishes its camera and its
// per-entry counts as a view-state text; the main process turns that text into the bar's
// position and length with easing, and tells the video manager "scrollview" when the user
// presses on the marker of the visible range.
#pragma once

#include <functional>
#include <vector>

#include "platform/text/text.h"

namespace wall {

struct ViewState {
  int kind = 0;          // 0 search results, 1 categories
  float position = 0;    // the wall's horizontal scroll
  float turn = 0;
  float depth = 0;       // camera depth
  int jump = 0;          // 1: the bar goes to its place at once
  float rowHeight = 0;
  std::vector<int> counts;  // per result tab, or per category
};
txt::Text ViewStateText(const ViewState& v);

constexpr float kNotPlaced = -10000;

struct ScrollBar {
  txt::Text lastText;
  int kind = 0;
  float position = 0, turn = 0, depth = 577, rowHeight = 0;
  float rangeStart = 0, rangeEnd = 0;
  int columns = 0;
  float barCurrent = kNotPlaced, barTarget = 0;
  float turnCurrent = kNotPlaced, turnTarget = 0;
  int barLength = 0;
  int largest = 0;
  std::vector<int> publishedTabCounts;  // as the video manager published them
  std::vector<int> tabCounts;           // in the strip's order
  std::vector<int> categoryCounts;
  int categoryCount = 0;
  bool drag = false;
  bool redraw = false;
};

struct ScrollBarInput {
  int width = 0, height = 0;  // the main window's client area
  txt::Text viewState;
  int section = 0;            // 0 online videos, 1 my videos
  bool wallActive = true;
  // A left press on the window since the last frame; the mouse then stands where it was made.
  bool leftPressed = false;
  int mouseX = -1, mouseY = -1;
  // The result tabs' numbers in the strip's order, which the user may change by dragging tabs.
  // The video manager publishes its counts by ascending tab number.
  std::vector<int> tabOrder;
};

// One frame. `send` takes the record for the video manager. True when "scrollview" was sent.
bool UpdateWallScrollBar(ScrollBar& bar, const ScrollBarInput& in, const std::function<void(txt::View)>& send);
// Per-tab counts published by ascending tab number, put into the order of `tabOrder`. Counts
// that do not match the tabs (a tab just opened or closed) stay as published.
std::vector<int> CountsInTabOrder(const std::vector<int>& published, const std::vector<int>& tabOrder);
// After a section switch the bar goes to its place on the next frame.
void ResetScrollBarPlacement(ScrollBar& bar);
// The marker of the visible range: x, y, width, height.
void ScrollMarker(const ScrollBar& bar, int height, int rect[4]);

ScrollBar& MainScrollBar();

// Video manager: the view state of the wall as it stands (counts per tab or category).
ViewState CurrentViewState(const std::vector<int>& tabNumbers, bool jump);

}  // namespace wall
