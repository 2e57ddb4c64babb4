/*
 * Carries the wall's view as one line of text to a small scroll bar and keeps that bar in step
 * with it. CurrentViewState gathers position, depth and counts, ViewStateText writes them as
 * separated fields, and UpdateWallScrollBar reads them back by number, so the field order must
 * change in both together. Each update takes in a changed text, eases the bar towards its new
 * place and then tests for a press on the marker. While `drag` is set, easing and bar length stand
 * still.
 */
#include "vidrella2/ui/wall/wall_scrollbar.h"

#include <algorithm>
#include <cmath>

#include "vidrella2/core/command_channel.h"
#include "vidrella2/ui/wall/tabs_categories.h"
#include "vidrella2/ui/wall/wall_model.h"

namespace wall {

using txt::Text;

namespace {

// The depth at which one screen pixel spans one wall unit; at twice this depth it spans two.
constexpr double kPerspective = 577;
constexpr int kColumnWidth = 150;
constexpr int kWallOffset = 50;
constexpr int kPixelsPerColumn = 5;
constexpr int kBarMargin = 70;
constexpr int kBarExtra = 14;
constexpr int kControlBarHeight = 75;
constexpr int kMarkerHeight = 30;
constexpr int kMarkerOffset = 77;
// A view state can only name as many counts as it has fields; this bounds what a broken or
// hostile text can make the main process allocate.
constexpr size_t kMaxCounts = 100000;

// Decimal text without trailing zeros: the text is compared every frame, so it stays short.
Text F(float v) {
  Text t = txt::StrF(double(v));
  // Whole numbers leave here, or 100 would be stripped to 1.
  if (t.find(u'.') == Text::npos) return t;
  while (!t.empty() && t.back() == u'0') t.pop_back();
  if (!t.empty() && t.back() == u'.') t.pop_back();
  // A tiny negative value ends as "-0" after the stripping; it must read the same as 0, or the
  // text would seem changed.
  return t == u"-0" ? Text(u"0") : t;
}

// Empty text means no counts, not a single 0. Negative numbers become 0.
std::vector<int> Counts(txt::View joined) {
  std::vector<int> out;
  if (joined.empty()) return out;
  for (const Text& part : txt::Split(joined, u"\u0002")) {
    if (out.size() >= kMaxCounts) break;
    out.push_back(std::max(0, int(txt::Val(part))));
  }
  return out;
}

}  // namespace

// The first six fields are the same for both kinds. Field 7 then holds the tab counts, or for
// categories their number, with the counts themselves in field 8.
Text ViewStateText(const ViewState& v) {
  const Text sep(1, v2::kWordSeparator);
  Text joined;
  for (size_t i = 0; i < v.counts.size(); ++i) {
    if (i) joined += u'\u0002';
    joined += txt::Str(int64_t(v.counts[i]));
  }
  Text t = txt::Str(int64_t(v.kind)) + sep + F(v.position) + sep + F(v.turn) + sep + F(v.depth) + sep +
           txt::Str(int64_t(v.jump)) + sep + F(v.rowHeight) + sep;
  if (v.kind == 1) t += txt::Str(int64_t(v.counts.size())) + sep;
  return t + joined;
}

bool UpdateWallScrollBar(ScrollBar& b, const ScrollBarInput& in, const std::function<void(txt::View)>& send) {
  const int W = in.width, half = W / 2, H = in.height;
  // 2. A new view state.
  if (!in.viewState.empty() && in.viewState != b.lastText) {
    // Remembering the text means an unchanged view is not parsed again each frame.
    b.lastText = in.viewState;
    auto field = [&](long i) { return txt::StringField(in.viewState, i, u"\u0001"); };
    b.kind = int(txt::Val(field(1)));
    b.position = float(txt::ValF(field(2)));
    b.turn = float(txt::ValF(field(3)));
    b.depth = float(txt::ValF(field(4)));
    const int jump = int(txt::Val(field(5)));
    b.rowHeight = float(txt::ValF(field(6)));
    const double depth = b.depth;
    // The view's left and right edges, projected onto the wall and expressed in columns. With W =
    // 1154, depth 577 and position 0 the start is (-577 + 577 - 50) / 150 = -0.33 and the end (577
    // + 577 - 50) / 150 = 7.36, which rounds to 8 columns in view.
    b.rangeStart = float(((-half) * depth / kPerspective + W * 0.5 - b.position - kWallOffset) / kColumnWidth);
    b.rangeEnd = float(((W - half) * depth / kPerspective + W * 0.5 - b.position - kWallOffset) / kColumnWidth);
    b.columns = int(std::lround(b.rangeEnd - b.rangeStart));
    // A jump sets current and target alike, so nothing is left to ease.
    if (jump == 1) {
      b.turnCurrent = b.turnTarget = b.turn / 270 * 10;
      b.barCurrent = b.barTarget = float((half - kBarMargin) - b.rangeStart * kPixelsPerColumn -
                                         b.columns * kPixelsPerColumn / 2.0);
    }
    // Stays 0 when the bar's section is not the kind of view described, or when there are no
    // results; the marker then takes no press.
    b.largest = 0;
    if (b.kind == 0) {
      b.publishedTabCounts = Counts(field(7));
      if (in.section == 0) {
        for (int c : b.publishedTabCounts) b.largest = std::max(b.largest, c);
      }
    } else {
      std::vector<int> counts = Counts(field(8));
      // The stated number is held to the counts really present, so the resize below can only
      // shorten the list: 5 stated with 3 counts gives 3.
      b.categoryCount = int(std::clamp<int64_t>(txt::Val(field(7)), 0, int64_t(counts.size())));
      counts.resize(size_t(b.categoryCount));
      b.categoryCounts = std::move(counts);
      if (in.section == 1) {
        for (int c : b.categoryCounts) b.largest = std::max(b.largest, c);
      }
    }
    // Integer halving comes first: a largest count of 21 gives 10 * 5 + 14 = 64 pixels, with W -
    // 70 as the upper limit.
    if (!b.drag) b.barLength = std::min((b.largest / 2) * kPixelsPerColumn + kBarExtra, W - kBarMargin);
    b.redraw = true;
  }
  // The marks follow the strip's order, also when only the strip changed.
  if (b.kind == 0) {
    std::vector<int> ordered = CountsInTabOrder(b.publishedTabCounts, in.tabOrder);
    if (ordered != b.tabCounts) {
      b.tabCounts = std::move(ordered);
      b.redraw = true;
    }
  }
  // 3. Easing.
  if (!b.drag) {
    // Chosen so that the middle of the visible range stays at half - 70 in bar terms: the bar
    // slides while the marker keeps its place.
    b.barTarget = float((half - kBarMargin) - b.rangeStart * kPixelsPerColumn - b.columns * kPixelsPerColumn / 2.0);
    // A bar not yet placed starts at its target instead of sliding in from the kNotPlaced value.
    if (b.barCurrent == kNotPlaced) b.barCurrent = b.barTarget;
    // Each update covers an eleventh of the remaining way: 110 pixels off, it moves 10. The turn
    // below covers a sixth.
    b.barCurrent = (b.barCurrent * 10 + b.barTarget) / 11;
    b.turnTarget = b.turn / 270 * 10;
    if (b.turnCurrent == kNotPlaced) b.turnCurrent = b.turnTarget;
    b.turnCurrent = (b.turnCurrent * 5 + b.turnTarget) / 6;
    if (std::fabs(b.barCurrent - b.barTarget) > 0.05f) b.redraw = true;
  }
  // 4. A press on the marker.
  if (b.largest != 0 && in.wallActive && in.leftPressed && !b.drag) {
    int r[4];
    ScrollMarker(b, H, r);
    if (in.mouseX >= r[0] && in.mouseX < r[0] + r[2] && in.mouseY >= r[1] && in.mouseY < r[1] + r[3]) {
      // The drag begins even when no `send` is given.
      if (send) send(u"scrollview" + Text(1, v2::kWordSeparator));
      b.drag = true;
      return true;
    }
  }
  return false;
}

// `published` runs by ascending tab number, `tabOrder` by place in the strip. For order {7, 2, 5}
// and counts {10, 20, 30}, tab 7 has rank 2 and gets 30, so the result is {30, 10, 20}. With
// differing sizes no match is possible and the counts come back as published.
std::vector<int> CountsInTabOrder(const std::vector<int>& published, const std::vector<int>& tabOrder) {
  if (tabOrder.size() != published.size()) return published;
  std::vector<int> ascending = tabOrder;
  std::sort(ascending.begin(), ascending.end());
  std::vector<int> out(published.size());
  for (size_t j = 0; j < tabOrder.size(); ++j) {
    const size_t rank = size_t(std::lower_bound(ascending.begin(), ascending.end(), tabOrder[j]) - ascending.begin());
    out[j] = published[rank];
  }
  return out;
}

// Makes the next update without a drag put bar and turn straight on their targets.
void ResetScrollBarPlacement(ScrollBar& b) {
  b.barCurrent = kNotPlaced;
  b.turnCurrent = kNotPlaced;
}

// Fills r with left, top, width and height. In a window 600 high the marker spans y 530 to 560.
void ScrollMarker(const ScrollBar& b, int height, int r[4]) {
  r[0] = int(std::lround(b.barCurrent + b.rangeStart * kPixelsPerColumn + kMarkerOffset));
  r[1] = height - kControlBarHeight + 5;
  r[2] = b.columns * kPixelsPerColumn;
  r[3] = kMarkerHeight;
}

ScrollBar& MainScrollBar() {
  static ScrollBar bar;
  return bar;
}

ViewState CurrentViewState(const std::vector<int>& tabNumbers, bool jump) {
  const WallState& w = Wall();
  ViewState v;
  v.kind = w.view == 1 ? 1 : 0;
  v.position = w.scrollX;
  v.turn = w.turnAngle;
  v.depth = w.zoomDepth + float(w.nearDepth);
  v.jump = jump ? 1 : 0;
  v.rowHeight = float(w.rowHeight);
  if (v.kind == 0) {
    // Columns are what the bar shows: the largest result index of a tab, plus one.
    for (int tab : tabNumbers) {
      int n = 0;
      for (const auto& up : Results()) {
        // Gaps count as columns: shown indexes 0, 4 and 9 give 10. A tab with no shown result
        // gives 0 but still takes its place in the list.
        if (up->tab == tab && !up->hidden) n = std::max(n, up->resultIndex + 1);
      }
      v.counts.push_back(n);
    }
  } else {
    for (const tabs::Category& c : tabs::Categories()) v.counts.push_back(c.record.clipCount);
  }
  return v;
}

}  // namespace wall
