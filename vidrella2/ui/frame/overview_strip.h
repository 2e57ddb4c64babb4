// The picture of the wall's scroll bar in the main window's bottom bar: one mark per two
// entries of every result tab (or category), the background of the bar under them, and the
// marks of the visible range over them. The bar's values come from the scroll bar's easing.
#pragma once

#include <vector>

namespace wall {
struct ScrollBar;
}

namespace v2::ui {

struct OverviewInput {
  int clientWidth = 0;
  int section = 0;          // 0 results, 1 categories
  bool wallSection = true;  // the main section shows the wall
};

// Repaints the picture when its repaint flag is set or when forced; the flag is cleared even
// when the wall is not shown. Returns the marks drawn (entry marks, then visible-range marks)
// as x, y pairs for tests when `marks` is given.
struct OverviewMarks {
  std::vector<std::pair<int, int>> entries, range;
  bool background = false;
};
void DrawOverviewStrip(bool force, const wall::ScrollBar& bar, const OverviewInput& in, OverviewMarks* marks = nullptr);

// The program's painter (installed in the frame on first use).
void InstallOverviewStrip();

}  // namespace v2::ui
