/*
 * Draws each favourites category into an image of its own, shows the images as gadgets in a
 * scrolling container, and turns the mouse into scrolling, selection and button commands.
 * AttachCategoryList makes the container; until then RenderCategoryList only prepares the
 * pictures. The press in progress is kept in CategoryListView, while the shown category, the
 * scroll position and the button states are in FavouritesState. UpdateCategoryPanel has to run on
 * each pass, because it finds presses and releases by comparing with the pass before, and it draws
 * again only when something changed.
 */
#include "vidrella1/ui/myvideos/category_list.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/draw.h"
#include "platform/gfx/images.h"
#include "platform/gui/gui.h"
#include "vidrella1/core/play_requests.h"
#include "vidrella1/ui/menus/menu_commands.h"
#include "vidrella1/ui/results/ui_common.h"
#include "vidrella1/ui/skin/skin_loader.h"

namespace v1 {

namespace {

// Measured from the row's own top left. Drawing and hit testing share the button positions, so a
// button moved here stays clickable where it is seen.
constexpr int kMenuButtonX = 170, kPlayButtonX = 193, kButtonY = 4, kNameX = 30, kNameY = 7;

void DrawSlot(const gfx::SkinImage& slot, int x, int y) {
  // A skin without this picture simply leaves the place empty.
  if (!slot.image || !gfx::IsImage(slot.image)) return;
  if (slot.has_alpha) gfx::DrawAlphaImage(slot.image, x, y);
  else gfx::DrawImage(slot.image, x, y);
}

// The skin's font comes first. The built-in one is loaded when it is first needed, so rows can be
// drawn before a skin is there.
int RowFont() {
  if (SkinLoaded() && Skin().tabTextFont) return Skin().tabTextFont;
  if (!UiFonts().arial8) LoadUiFonts();
  return UiFonts().arial8;
}

// Button faces by state: 0 normal, 1 hover, 2 pressed.
const gfx::SkinImage& Face(int button, int state) {
  const SkinRecord& s = Skin();
  if (button == 1) return state == 2 ? s.optionsActive : state == 1 ? s.optionsOver : s.optionsNormal;
  return state == 2 ? s.playlistActive : state == 1 ? s.playlistOver : s.playlistNormal;
}

// A row background narrower than the row is widened to it, its ends kept as they are: the name
// and the two buttons lie on the row's own tab.
void DrawRowBackground(int image) {
  const int sw = gfx::ImageWidth(image), sh = gfx::ImageHeight(image);
  // At most 12 pixels are kept at each end, and at least 2 are left in the middle, so the division
  // below never meets zero. A picture 20 wide keeps 9 and stretches 2; one 2 wide gives 0 and is
  // drawn as it is.
  const int edge = std::min(12, sw / 2 - 1);
  if (sw >= kCategoryRowWidth || edge <= 0) {
    gfx::DrawImage(image, 0, 0);
    return;
  }
  gfx::ClipOutput(0, 0, edge, sh);
  gfx::DrawImage(image, 0, 0);
  gfx::UnclipOutput();
  // The picture is shifted so that its right edge meets the row's, and the clip lets through only
  // that end.
  gfx::ClipOutput(kCategoryRowWidth - edge, 0, edge, sh);
  gfx::DrawImage(image, kCategoryRowWidth - sw, 0);
  gfx::UnclipOutput();
  // The whole picture is stretched and the clip shows its middle. With a picture 100 wide and a
  // row of 220, the factor is 196 / 76, about 2.58: it is drawn 258 wide from x = 12 - 31 = -19,
  // so its column 12 lands at 12 and column 88 at 208, where the right end begins.
  const double stretch = static_cast<double>(kCategoryRowWidth - 2 * edge) / (sw - 2 * edge);
  gfx::ClipOutput(edge, 0, kCategoryRowWidth - 2 * edge, sh);
  gfx::DrawImage(image, edge - static_cast<int>(std::lround(edge * stretch)), 0,
                 static_cast<int>(std::lround(sw * stretch)), sh);
  gfx::UnclipOutput();
}

void DrawRow(FavouriteCategory& c, bool current) {
  const gfx::Colour listColour = gfx::Rgb(45, 45, 50);
  if (!c.rowImage || !gfx::IsImage(c.rowImage))
    c.rowImage = gfx::CreateImage(gfx::kAny, kCategoryRowWidth, kCategoryRowHeight, listColour);
  if (!gfx::StartDrawing(gfx::ImageOutput(c.rowImage))) return;
  // The row is drawn anew from bare ground: the buttons it had while it was the shown one go.
  gfx::Box(0, 0, kCategoryRowWidth, kCategoryRowHeight, listColour);
  // A drop target looks like the shown row, but the buttons further down depend on `current`
  // alone.
  const bool lit = current || &c == CategoryView().dropTarget;
  const int background = lit ? Skin().categoryTabActive : Skin().categoryTabInactive;
  if (background && gfx::IsImage(background)) DrawRowBackground(background);
  else gfx::Box(0, 0, kCategoryRowWidth, kCategoryRowHeight, lit ? gfx::Rgb(150, 20, 20) : listColour);
  gfx::DrawingMode(gfx::kModeTransparent);
  gfx::DrawingFont(RowFont());
  // The name is measured with the font just set, so the font has to be chosen before this line.
  // The full name stays untouched in `name`.
  c.shownName = ShortenCategoryName(c.name, kCategoryNameWidth, [](txt::View s) { return gfx::TextWidth(s); });
  const gfx::Colour text = lit ? (SkinLoaded() ? Skin().searchTabTextActive : gfx::Rgb(255, 255, 255))
                               : (SkinLoaded() ? Skin().searchTabTextNormal : gfx::Rgb(200, 200, 200));
  gfx::DrawText(kNameX, kNameY, c.shownName, text);
  gfx::DrawingMode(gfx::kModeDefault);
  if (current) {
    DrawSlot(Face(1, Favs().buttonStates[0]), kMenuButtonX, kButtonY);
    DrawSlot(Face(2, Favs().buttonStates[1]), kPlayButtonX, kButtonY);
  }
  gfx::StopDrawing();
}

// Negative for rows scrolled off the top. With 28-pixel rows and a scroll of 50, row 3 stands at
// 84 - 50 = 34.
int RowTop(int index) { return index * kCategoryRowHeight - static_cast<int>(Favs().categoryScroll); }

// The list window's place on the screen, from the main window down.
void ListOrigin(int& left, int& top) {
  // Gadget positions count from their parent, so the page's and the container's are added to the
  // window's.
  CategoryListView& v = CategoryView();
  left = gui::WindowX(P().mainWindow) + gui::GadgetX(v.parent) + gui::GadgetX(v.container);
  top = gui::WindowY(P().mainWindow) + gui::GadgetY(v.parent) + gui::GadgetY(v.container);
}

}  // namespace

CategoryListView& CategoryView() {
  static CategoryListView v;
  return v;
}

// With the present constants the menu button covers x 170 to 188 and the play button 193 to 214,
// both for y 4 to 26. The gap between them belongs to neither.
int CategoryRowButtonAt(int x, int y) {
  if (y >= kButtonY && y <= kButtonY + 22) {
    if (x >= kMenuButtonX && x < kMenuButtonX + 19) return 1;
    if (x >= kPlayButtonX && x < kPlayButtonX + 22) return 2;
  }
  return 0;
}

void AttachCategoryList(int parentGadget, int x, int y, int height) {
  CategoryListView& v = CategoryView();
  if (!gui::Initialised() || !parentGadget) return;
  v.parent = parentGadget;
  gui::OpenGadgetList(parentGadget);
  v.container = gui::ContainerGadget(gui::kAny, x, y, kCategoryRowWidth, height);
  // Two lists are open at this point, the container's own and the page's, so two calls close them.
  gui::CloseGadgetList();
  gui::CloseGadgetList();
  Favs().categoryListVisible = height - 45;
  RenderCategoryList(0);
}

void SetCategoryDropTarget(FavouriteCategory* category) {
  CategoryListView& v = CategoryView();
  // A drag reports its row on every step; without this test the whole list would be drawn again
  // each time.
  if (v.dropTarget == category) return;
  v.dropTarget = category;
  RenderCategoryList(0);
}

void RenderCategoryList(int smooth) {
  FavouritesState& f = Favs();
  CategoryListView& v = CategoryView();
  const bool shown = v.container && gui::Initialised() && gui::IsGadget(v.container);
  int i = 0;
  for (auto& c : f.categories) {
    // Drawn before the gadget is made, because the gadget is created with this image. It also
    // happens while no page shows the list, so the pictures are ready.
    DrawRow(*c, c.get() == f.currentCategory);
    if (shown) {
      if (!c->rowGadget || !gui::IsGadget(c->rowGadget)) {
        gui::OpenGadgetList(v.container);
        c->rowGadget = gui::ImageGadget(gui::kAny, 0, RowTop(i), kCategoryRowWidth, kCategoryRowHeight, c->rowImage);
        gui::CloseGadgetList();
      } else {
        gui::ResizeGadget(c->rowGadget, 0, RowTop(i), kCategoryRowWidth, kCategoryRowHeight);
      }
    }
    ++i;
  }
  if (!shown) return;
  // The pictures were drawn again; the gadgets show copies until they are set anew.
  for (auto& c : f.categories) gui::SetGadgetImage(c->rowGadget, c->rowImage);
  (void)smooth;  // the widget layer moves gadgets without a flicker either way
}

void UpdateCategoryPanel(int clickedGadget) {
  FavouritesState& f = Favs();
  CategoryListView& v = CategoryView();
  if (!v.container || !gui::Initialised() || !gui::IsGadget(v.container) || f.categories.empty()) return;
  int left = 0, top = 0;
  ListOrigin(left, top);
  const int mx = gui::DesktopMouseX() - left, my = gui::DesktopMouseY() - top;
  const int windowHeight = gui::GadgetHeight(v.container);
  const bool leftDown = gui::MouseButtonDown(1);
  // True only in the pass that first finds the button down; holding it does not count as a new
  // press.
  const bool pressedNow = leftDown && !v.leftWasDown;
  v.leftWasDown = leftDown;

  const float before = f.categoryScroll;
  // The pass time in units of 16: 32 gives 2.0, and very short passes are held at 0.1 so that the
  // scroll factor never reaches zero.
  const double k = std::max(0.1, P().smoothedPassTime / 16.0);
  f.categoryScroll = ScrollCategoryList(f.categoryScroll, CategoryListHeight(), f.categoryListVisible, windowHeight, my,
                                        mx >= 0 && mx <= kCategoryRowWidth, k);

  // A press on another row makes it the shown category.
  FavouriteCategory* chosen = nullptr;
  // The tests below use the new scroll position, since RowTop reads it. A reported gadget click
  // replaces the test for a fresh press, but the button must still be down, the mouse on that row,
  // and no row captured already.
  int index = 0, currentIndex = 0;
  for (auto& c : f.categories) {
    const int rowTop = RowTop(index);
    if (c.get() == f.currentCategory) currentIndex = index;
    else if (!chosen && (clickedGadget ? clickedGadget == c->rowGadget : pressedNow) && leftDown && !v.capturedRow &&
             mx >= 0 && mx < kCategoryRowWidth && my >= rowTop && my < rowTop + kCategoryRowHeight && my < windowHeight)
      chosen = c.get();
    ++index;
  }
  if (!leftDown) v.capturedRow = 0;

  // The shown row's buttons: hover, press, and the command on release over the button.
  int states[2] = {0, 0};
  const int rowTop = RowTop(currentIndex);
  // While a row is captured the buttons are dead. Otherwise the press that selects a row could
  // also work the button that appears under the mouse.
  const int over = (!v.capturedRow && my >= rowTop && my < rowTop + kCategoryRowHeight) ? CategoryRowButtonAt(mx, my - rowTop) : 0;
  if (over) states[over - 1] = leftDown ? 2 : 1;
  // The menu opens where the widget layer puts popups: at the mouse, which is on the button.
  if (over && pressedNow && v.pressedButton == 0) v.pressedButton = over;
  // The press is forgotten before its command runs, so the command cannot be started twice by one
  // press. Playing also needs the mouse to be over the play button still.
  if (!leftDown && v.pressedButton) {
    const int released = v.pressedButton;
    v.pressedButton = 0;
    if (released == 1) ShowCategoryMenu(P().mainWindow);
    if (released == 2 && over == 2) PlayCategory(f.currentCategory);
  }
  const bool buttonsChanged = states[0] != f.buttonStates[0] || states[1] != f.buttonStates[1];
  f.buttonStates[0] = states[0];
  f.buttonStates[1] = states[1];

  // One redraw per pass is enough, as each covers all rows: a selection also shows a new scroll
  // position and new button faces. The captured row prevents another choice until the button is
  // let go.
  if (chosen) {
    v.capturedRow = chosen->rowGadget;
    SelectCategory(chosen);
    RenderCategoryList(0);
  } else if (f.categoryScroll != before) {
    RenderCategoryList(1);
  } else if (buttonsChanged) {
    RenderCategoryList(0);
  }
}

}  // namespace v1
