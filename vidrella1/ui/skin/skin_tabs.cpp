/*
 * Works out where search tabs lie on their strip and renders the pictures of those tabs, the
 * add-tab control and the six main tabs from the loaded skin. PlanSearchTabs only computes; its
 * left edges and widths suit RenderSearchTabCaption, and its addTabX suits RenderAddTabPictures.
 * Search-tab and main-tab images are kept in file-wide state, and rendering again frees the
 * previous ones, so image numbers copied elsewhere must be fetched anew. The skin must be loaded
 * before rendering, since colours, pieces and icons come from its record.
 */
#include "vidrella1/ui/skin/skin_tabs.h"

#include <algorithm>
#include <map>

#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "vidrella1/core/language.h"
#include "vidrella1/ui/skin/skin_compose.h"
#include "vidrella1/ui/skin/skin_loader.h"

namespace v1 {

namespace {

std::map<const SearchTab*, TabPictures> g_tabPictures;
MainTabPictures g_mainTabs;

// Zeroing the caller's number makes a second call harmless and marks the picture as absent.
void FreeNumber(int& i) {
  if (i) gfx::FreeImage(i);
  i = 0;
}

}  // namespace

StripLayout PlanSearchTabs(int n, int mainWidth, int border, bool keepLastVisible, int firstVisible) {
  StripLayout L;
  L.rightScrollX = mainWidth - 2 * border - 29;
  L.usableWidth = mainWidth - 2 * border - 29;
  // Without tabs there is no place to divide by: places stays empty and addTabX stays 0.
  if (n <= 0) return L;
  L.closeMarks = n > 1;
  double tw = double(L.usableWidth) / n;
  if (tw < kMinTabWidth) {
    tw = kMinTabWidth;
    L.scrolling = 1;
    // Scrolling takes 29 pixels three times: before the tabs, for the add-tab control and for the
    // right scroll button. With width 800 and border 0, tabs fill 29 to 742 and rightScrollX is
    // 771.
    L.usableWidth = mainWidth - 2 * border - 87;
    L.firstVisible = firstVisible;
  } else {
    L.scrolling = 0;
    L.firstVisible = 0;
    tw = std::min(double(L.usableWidth) / n, double(kMaxTabWidth));
  }
  L.startX = L.scrolling * 29;
  if (L.scrolling) {
    // Eight tabs at width 800 get 771 / 8 = 96.4 each, below the minimum, so they scroll: 713 /
    // 102.333 rounds to 7 visible.
    L.visibleTabs = std::max(1, RoundEven(L.usableWidth / tw));
    if (keepLastVisible && L.visibleTabs < n) L.firstVisible = n - L.visibleTabs;
    // Pulls the scroll position back when it would leave empty places at the end: with 8 tabs and
    // 7 visible, position 3 becomes 1.
    if (L.firstVisible + L.visibleTabs > n) L.firstVisible = n - L.visibleTabs;
    L.firstVisible = std::max(0, L.firstVisible);
    tw = std::clamp(double(L.usableWidth) / L.visibleTabs, kMinTabWidth, double(kMaxTabWidth));
  } else {
    // Every tab fits: all are shown at their shared width, at most the maximum (one tab in a
    // wide window keeps 200 rather than a share of the strip's round count of places).
    L.visibleTabs = n;
  }
  L.tabWidth = tw;
  double x = L.startX;
  for (int i = 0; i < n; ++i) {
    if (i < L.firstVisible || i >= L.firstVisible + L.visibleTabs) continue;
    // Both edges are rounded from the running fractional x, so neighbours meet without gaps: from
    // 29 at 102.333 the edges are 29, 131, 234 and the widths 102, 103.
    const int left = RoundEven(x);
    int right = RoundEven(x + tw);
    // A gap of a few pixels after the last tab is closed by widening it.
    if (right + 5 > L.usableWidth) right = L.scrolling * 29 + L.usableWidth;
    L.places.push_back({i, left, right - left});
    x += tw;
  }
  L.addTabX = RoundEven(x);
  return L;
}

// Creates an empty entry on first use. The reference outlives later insertions but not
// FreeTabPictures.
TabPictures& PicturesOf(const SearchTab* tab) { return g_tabPictures[tab]; }

// The background is painted into the picture from `left` on, so a tab that moves needs rendering
// again even at the same width. A width of 0 or less just drops the old pictures.
void RenderSearchTabCaption(const SearchTab* tab, int left, int width, bool closeMark, int closePressed) {
  TabPictures& pics = PicturesOf(tab);
  FreeNumber(pics.normal);
  FreeNumber(pics.active);
  pics.width = width;
  if (width <= 0) return;
  const SkinRecord& s = Skin();
  const int font = CaptionFont();
  txt::Text caption = tab && !tab->caption.empty() ? tab->caption : T("VDL_Unnamed");
  // The caption starts at 30 and must end 17 pixels before the right edge, clear of the close mark
  // at width - 16.
  caption = FitWithEllipsis(caption, width - 47, [&](txt::View t) { return gfx::MeasureTextWidth(font, t); });
  for (int active = 0; active < 2; ++active) {
    const auto& pieces = active ? s.searchTabActive : s.searchTabInactive;
    const int pic = gfx::CreateImage(gfx::kAny, width, kStripHeight, s.backgroundColour);
    (active ? pics.active : pics.normal) = pic;
    if (!pic || !gfx::StartDrawing(gfx::ImageOutput(pic))) continue;
    DrawSearchStripBackground(left, width);
    DrawSkinSlot(pieces[0], 0, 0);
    // The middle piece is a single column, repeated between the two 30-pixel caps.
    for (int x = 30; x < width - 30; ++x) DrawSkinSlot(pieces[1], x, 0);
    DrawSkinSlot(pieces[2], width - 30, 0);
    if (closeMark) {
      const gfx::SkinImage& mark = !active ? s.closeTabInactive : closePressed ? s.closeTabActive2 : s.closeTabActive1;
      DrawSkinSlot(mark, width - 16, 3);
    }
    gfx::DrawingMode(gfx::kModeTransparent);
    gfx::DrawingFont(font);
    gfx::DrawText(30, 7, caption, active ? s.searchTabTextActive : s.searchTabTextNormal);
    gfx::DrawingMode(gfx::kModeDefault);
    gfx::StopDrawing();
  }
}

void FreeTabPictures() {
  for (auto& [tab, pics] : g_tabPictures) {
    FreeNumber(pics.normal);
    FreeNumber(pics.active);
  }
  g_tabPictures.clear();
}

// The caller owns the returned images; nothing here keeps or frees them.
std::array<int, 2> RenderAddTabPictures(int x) {
  const SkinRecord& s = Skin();
  std::array<int, 2> out{};
  for (int i = 0; i < 2; ++i) {
    out[i] = gfx::CreateImage(gfx::kAny, 29, kStripHeight, s.backgroundColour);
    if (!out[i] || !gfx::StartDrawing(gfx::ImageOutput(out[i]))) continue;
    DrawSearchStripBackground(x, 29);
    DrawSkinSlot(i == 0 ? s.addTabInactive : s.addTabActive, 0, 0);
    gfx::StopDrawing();
  }
  return out;
}

MainTabPictures& MainTabs() { return g_mainTabs; }

// An unchanged width skips the work, so a new skin or language needs `force`. After true, the old
// image numbers are freed and holders must take the new ones, as RelabelMainWindow does.
bool RenderTabButtons(int mainWidth, int force) {
  MainTabPictures& m = g_mainTabs;
  if (mainWidth == m.width && !force) return false;
  m.width = mainWidth;
  m.tabWidth = RoundEven(mainWidth / 6.0);
  for (auto& tab : m.pictures)
    for (int& p : tab) FreeNumber(p);
  const SkinRecord& s = Skin();
  const int h = s.tabButtonHeight;
  static const char* kCaptions[6] = {"VDL_Online_Videos", "VDL_My_Videos", "VDL_Settings",
                                     "VDL_Internet",      "VDL_Help",      "VDL_About"};
  // Faces and colours share the state order of MainTabPictures: normal, hover, active.
  const int faces[3] = {s.tabInactive, s.tabOver, s.tabActive};
  const gfx::Colour colours[3] = {s.tabTextNormal, s.tabTextOver, s.tabTextActive};
  // The skin's tab font leads the caption fonts.
  std::array<int, 6> fonts = CaptionFallbackFonts();
  if (s.tabTextFont) fonts[0] = s.tabTextFont;
  for (int i = 0; i < 6; ++i) {
    const txt::Text& caption = T(kCaptions[i]);
    const int iw = gfx::ImageWidth(s.tabIcons[i].image);
    // The first font whose caption fits beside the icon wins; if none does, the last one is used
    // regardless.
    int font = fonts[5];
    for (int f : fonts)
      if (iw + gfx::MeasureTextWidth(f, caption) < m.tabWidth) {
        font = f;
        break;
      }
    const int cw = gfx::MeasureTextWidth(font, caption), th = gfx::MeasureTextHeight(font, caption);
    // Centres icon and caption together, then shifts them 4 pixels left: tab 133, icon 30 and
    // caption 60 give 17.5, rounded to 18.
    const int left = RoundEven((m.tabWidth - (iw + cw)) * 0.5 - 4);
    for (int state = 0; state < 3; ++state) {
      const int pic = BorderedCopy(faces[state], m.tabWidth, h);
      m.pictures[i][state] = pic;
      if (!pic || !gfx::StartDrawing(gfx::ImageOutput(pic))) continue;
      DrawSkinSlot(s.tabIcons[i], left, 0);
      gfx::DrawingMode(gfx::kModeTransparent);
      gfx::DrawingFont(font);
      gfx::DrawText(left + iw + 1, RoundEven((h - th) * 0.5), caption, colours[state]);
      gfx::DrawingMode(gfx::kModeDefault);
      gfx::StopDrawing();
    }
  }
  return true;
}

txt::Text FitPlayerTitle(txt::View title, int windowWidth, int titleFont) {
  return FitWithEllipsis(title, windowWidth - 119, [&](txt::View t) { return gfx::MeasureTextWidth(titleFont, t); });
}

}  // namespace v1
