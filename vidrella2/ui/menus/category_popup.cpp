/*
 * Shows the categories in a borderless, scrolling popup and turns a clicked entry into a command
 * word for the video manager. CategoryButtonClicked sets the callbacks and opens the popup;
 * CategoryPopupPass then steps fade, scroll and hover, repaints when needed and reads the presses.
 * The choice travels as the hot mark in the shared entry list: a press sets it, and
 * ResumeIfNotMinimized reads it, closes the window and calls `take`. CloseCategoryPopup wipes the
 * marks first and so takes nothing.
 */
#include "vidrella2/ui/menus/category_popup.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "platform/gui/gui.h"
#include "platform/screen/sprite.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/language_texts.h"
#include "vidrella2/core/main_process.h"
#include "vidrella2/ui/dispatch/dispatcher.h"
#include "vidrella2/ui/menus/internet_menu.h"
#include "vidrella2/ui/frame/main_frame.h"
#include "vidrella2/ui/skin/skin_file.h"
#include "vidrella2/ui/frame/skin_gadgets.h"
#include "vidrella2/ui/wall/tabs_categories.h"

namespace v2::ui {

using txt::Text;

namespace {

constexpr int kRowsWidth = 200;
constexpr int kScrollZoneTop = 22, kScrollZoneBottom = 201;
constexpr float kScrollStep = 4.0f;

// A row not painted yet has no measured height: the layout's spacing stands in for it.
int RowHeight(const wall::EntryRecord& e) { return e.textHeight > 0 ? e.textHeight : 20; }

int Nearest(double v) { return int(std::lround(v)); }

}  // namespace

CategoryPopup& TheCategoryPopup() {
  static CategoryPopup p;
  return p;
}

// The marks are worked out anew for every row, so a point of -1, -1 clears them all. With y 40,
// scroll 10 and height 20, a row is hot for y 30 to 49.
bool HoverPopupRows(wall::EntryList& list, float scroll, int x, int y) {
  bool changed = false;
  for (int i = 0; i < list.count && i < int(list.entries.size()); ++i) {
    wall::EntryRecord& e = list.entries[size_t(i)];
    const double top = e.y - scroll;
    const int hot = x >= 0 && x < kRowsWidth && y >= top && y < top + RowHeight(e) ? 1 : 0;
    if (hot != e.selected) {
      e.selected = hot;
      changed = true;
    }
  }
  return changed;
}

int HotPopupRow(const wall::EntryList& list) {
  for (int i = 0; i < list.count && i < int(list.entries.size()); ++i)
    if (list.entries[size_t(i)].selected) return i;
  return -1;
}

float PopupScrollLimit(const wall::EntryList& list, int height) {
  // The laid-out height before the popup's cap of 222 pixels.
  const int full = list.contentHeight + (list.kind == 3 ? 19 : 21);
  // A kind 1 list with content height 300 in a popup of 222 scrolls 300 + 21 - 222 = 99 pixels; a
  // list that fits gives 0.
  return float(std::max(0, full - height));
}

bool StepPopupScroll(CategoryPopup& p, float limit, int mouseY, bool inside, double speed) {
  if (inside && mouseY < kScrollZoneTop) p.scrollTarget -= float(kScrollStep * speed);
  if (inside && mouseY > kScrollZoneBottom) p.scrollTarget += float(kScrollStep * speed);
  // The clamp needs a limit of at least 0, which PopupScrollLimit guarantees.
  p.scrollTarget = std::clamp(p.scrollTarget, 0.0f, limit);
  const float old = p.scroll;
  // Each step covers a fifth of the remaining way: from 0 toward 4 the list goes to 0.8, then
  // 1.44.
  p.scroll = (p.scroll * 4 + p.scrollTarget) / 5;
  // Landing on the target within half a pixel ends the easing, so a resting list reports no change
  // and is not repainted.
  if (std::fabs(p.scroll - p.scrollTarget) < 0.5f) p.scroll = p.scrollTarget;
  return p.scroll != old;
}

void DrawCategoryPopupList(CategoryPopup& p, wall::EntryList& list, bool force) {
  if (!p.repaint && !force) return;
  p.repaint = false;
  const skin::MainSkin& s = skin::Main();
  const int W = p.width, H = p.height;
  // The picture outlives the window and is used again, unless the next list is laid out at another
  // size.
  if (p.picture && (gfx::ImageWidth(p.picture) != W || gfx::ImageHeight(p.picture) != H)) {
    gfx::FreeImage(p.picture);
    p.picture = 0;
  }
  if (!p.picture) p.picture = gfx::CreateImage(gfx::kAny, W, H, s.background);
  if (!p.picture || !gfx::StartDrawing(gfx::ImageOutput(p.picture))) return;
  gfx::DrawingMode(gfx::kModeTransparent);
  gfx::Box(0, 0, W, H, s.background);
  if (s.textMenu) {
    // The top and bottom 20 rows of the 222-pixel picture frame the list at any height.
    gfx::ClipOutput(0, 0, W, 20);
    gfx::DrawAlphaImage(s.textMenu, 0, 0);
    gfx::UnclipOutput();
    gfx::ClipOutput(0, 20, W, H - 40);
    gfx::DrawAlphaImage(s.textMenu, 0, 0);
    gfx::UnclipOutput();
    gfx::ClipOutput(0, H - 20, W, 20);
    // Shifted so that the picture's last 20 rows meet the popup's bottom: at H 122 it is drawn at
    // -100, and its row 202 lands on 102.
    gfx::DrawAlphaImage(s.textMenu, 0, H - 222);
    gfx::UnclipOutput();
  }
  if (!p.font) p.font = gfx::LoadFont(gfx::kAny, u"Arial", 10);
  if (p.font) gfx::DrawingFont(p.font);
  for (int i = 0; i < list.count && i < int(list.entries.size()); ++i) {
    wall::EntryRecord& e = list.entries[size_t(i)];
    // Measured at each painting because RowHeight relies on it: from the first painting on,
    // hovering uses the real height instead of 20.
    e.textWidth = gfx::TextWidth(e.text);
    e.textHeight = gfx::TextHeight(e.text);
    const int w = e.textWidth;
    // Keeps half-scrolled entries off the frame at the top and bottom.
    gfx::ClipOutput(0, 12, kRowsWidth, H - 25);
    gfx::DrawText(Nearest(100 - w / 2.0), Nearest(e.y - p.scroll), e.text,
                  e.selected ? s.internetActive : s.internetNormal);
    gfx::UnclipOutput();
  }
  gfx::StopDrawing();
  if (p.gadget && gui::IsGadget(p.gadget)) gui::SetGadgetImage(p.gadget, p.picture);
  if (p.window && gui::IsWindow(p.window)) gui::RedrawWindow(p.window);
}

bool OpenCategoryPopup(CategoryPopup& p, int kind, int desktopX, int desktopBottom, const std::vector<Text>& names,
                       int cursorWindow) {
  // Closing first also puts the old pointer shape back before a new one is stored below.
  if (p.open) CloseCategoryPopup(p);
  const skin::MainSkin& s = skin::Main();
  p.width = s.textMenu ? std::max(kRowsWidth + 1, gfx::ImageWidth(s.textMenu)) : kRowsWidth + 1;
  // This fills the shared list and gives the height, so it must come before the window is placed
  // and the list painted.
  p.height = wall::LayoutEntryList(desktopX, kind, names, lang::Get("VDL_New_Category"));
  p.scroll = p.scrollTarget = 0;
  p.window = gui::OpenWindow(gui::kAny, desktopX, desktopBottom - p.height, p.width, p.height, u"",
                             gui::kWindowBorderless | gui::kWindowInvisible | gui::kWindowNoTaskbar | gui::kWindowTopmost);
  if (!p.window) return false;
  gui::UseGadgetList(p.window);
  p.gadget = gui::ImageGadget(gui::kAny, 0, 0, p.width, p.height, 0);
  gui::CloseGadgetList();
  // Forced, because the new gadget has no picture yet even when nothing in the list changed.
  DrawCategoryPopupList(p, wall::CategoryPopupList(), true);
  p.alpha = 0;
  // The press that opened the list is not one on it; any after it, made while the list fades
  // in, are.
  gui::SkipPresses(p.presses);
  FadeWindow(p.window, desktopX, desktopBottom - p.height, p.width, p.height, p.tell);
  p.cursorWindow = cursorWindow;
  p.storedCursor = cursorWindow && gui::IsWindow(cursorWindow) ? gui::GetWindowCursor(cursorWindow) : 0;
  if (cursorWindow && gui::IsWindow(cursorWindow)) gui::SetWindowCursor(cursorWindow, gui::kCursorDefault);
  p.open = true;
  return true;
}

void CategoryPopupPass(CategoryPopup& p, double speed) {
  if (!p.open) return;
  wall::EntryList& list = wall::CategoryPopupList();
  // A window that vanished by other means still goes through closing, so that "resume" is sent and
  // the pointer shape restored.
  if (!p.window || !gui::IsWindow(p.window)) {
    CloseCategoryPopup(p);
    return;
  }
  const int x = gui::DesktopMouseX() - gui::WindowX(p.window), y = gui::DesktopMouseY() - gui::WindowY(p.window);
  const bool inside = x >= 0 && y >= 0 && x < p.width && y < p.height;
  if (p.alpha < 255) {
    p.alpha = FadeStep(p.alpha, float(kMenuFadeStep * speed), 255);
    SetWindowAlpha(p.window, int(p.alpha));
    if (p.alpha >= 255) gui::SetWindowCursor(p.window, gui::kCursorDefault);
  }
  // Scroll, then hover, then painting: the hover test needs this pass's scroll, and the picture
  // shows both.
  if (StepPopupScroll(p, PopupScrollLimit(list, p.height), y, inside, speed)) p.repaint = true;
  if (HoverPopupRows(list, p.scroll, inside ? x : -1, inside ? y : -1)) p.repaint = true;
  DrawCategoryPopupList(p, list, false);
  // A press anywhere on the display, however short, at its place: a left one takes the row it
  // fell on (none outside the list) and closes the list, a right one takes nothing.
  for (gui::Press press; gui::NextPress(p.presses, press);) {
    if (!press.down || (press.button != 1 && press.button != 2)) continue;
    if (press.button == 2) {
      CloseCategoryPopup(p);
      return;
    }
    const int px = press.x - gui::WindowX(p.window), py = press.y - gui::WindowY(p.window);
    const bool on = press.window == p.window && px >= 0 && py >= 0 && px < p.width && py < p.height;
    // The pointer may have moved since the press, so the row is found again from the press's own
    // place; a press on another window clears the marks and takes nothing.
    HoverPopupRows(list, p.scroll, on ? px : -1, on ? py : -1);
    ResumeIfNotMinimized(p);
    return;
  }
}

void CloseCategoryPopup(CategoryPopup& p) {
  HoverPopupRows(wall::CategoryPopupList(), p.scroll, -1, -1);
  ResumeIfNotMinimized(p);
}

void ResumeIfNotMinimized(CategoryPopup& p) {
  if (!p.open) return;
  wall::EntryList& list = wall::CategoryPopupList();
  // Read before anything else, since the marks are cleared further down.
  const int hot = HotPopupRow(list);
  // Cleared before `take` runs, so a pass or a close reached from inside it finds the popup shut
  // and does not close it twice.
  p.open = false;
  if (p.window && gui::IsWindow(p.window)) gui::CloseWindow(p.window);
  p.window = p.gadget = 0;
  if (hot >= 0 && p.take) p.take(hot);
  HoverPopupRows(list, p.scroll, -1, -1);
  // Told after `take`, so the entry's action has run before the video goes on.
  if (p.tell) p.tell(u"resume");
  if (p.cursorWindow && gui::IsWindow(p.cursorWindow)) gui::SetWindowCursor(p.cursorWindow, p.storedCursor);
  p.cursorWindow = 0;
}

void AddToCategoryEntry(MainDispatcher& d, const wall::EntryList& list, int entry) {
  if (entry < 0 || entry >= list.count || entry >= int(list.entries.size())) return;
  Text name;
  if (list.kind == 3 && entry == 0) {
    name = tabs::AskNewCategoryName(d.categories, [&d] {
      return d.hooks.askText ? d.hooks.askText(lang::Get("VDL_New_Category")) : Text();
    });
  } else {
    name = list.entries[size_t(entry)].text;
  }
  // An empty name, such as a question left unanswered, sends nothing.
  if (name.empty() || !d.hooks.send) return;
  d.hooks.send(u"addtocategory" + Text(1, kWordSeparator) + name);
}

void CategoryMenuEntry(MainDispatcher& d, const wall::EntryList& list, int entry) {
  if (list.kind == 3) {
    AddToCategoryEntry(d, list, entry);
    return;
  }
  if (entry < 0 || entry >= list.count || entry >= int(list.entries.size()) || !d.hooks.send) return;
  // Any other kind gives an empty word, and nothing is sent.
  const Text word = list.kind == 1 ? u"savecategory" : list.kind == 2 ? u"deletecategory" : Text();
  if (word.empty()) return;
  d.hooks.send(word + Text(1, kWordSeparator) + list.entries[size_t(entry)].text);
}

bool CategoryButtonClicked(MainDispatcher& d, int slot) {
  // This range check also guards the index into Buttons() below.
  if (slot < kButtonSection0 || slot > kButtonSection3) return false;
  const SkinButton& b = Buttons()[size_t(slot)];
  if (slot == kButtonSection0) {
    tabs::AskNewCategoryName(d.categories, [&d] {
      return d.hooks.askText ? d.hooks.askText(lang::Get("VDL_New_Category")) : Text();
    });
    return true;
  }
  if (slot == kButtonSection1) {
    if (d.hooks.send) d.hooks.send(u"loadcategory" + Text(1, kWordSeparator));
    return true;
  }
  CategoryPopup& p = TheCategoryPopup();
  // The popup keeps this reference to the dispatcher after the function returns, so `d` must live
  // as long as the popup can be open.
  p.take = [&d](int entry) { CategoryMenuEntry(d, wall::CategoryPopupList(), entry); };
  p.tell = MainFrame().tellManager;
  const int x = gui::IsWindow(kMainWindow) ? gui::WindowX(kMainWindow) : 0;
  const int y = gui::IsWindow(kMainWindow) ? gui::WindowY(kMainWindow) : 0;
  // Two pixels under the button: window y 100, button y 30 and a sprite 24 high give 156. Without
  // a sprite the height counts as 0.
  const int below = y + int(b.y) + (b.sprites[0] ? screen::SpriteHeight(b.sprites[0]) : 0) + 2;
  const int kind = slot == kButtonSection2 ? 1 : 2;
  // OpenCategoryPopup takes `below` as the bottom edge: 156 with height 222 puts the top at -66,
  // and the resize then moves it down to 156.
  if (OpenCategoryPopup(p, kind, x + int(b.x), below, d.categories, kMainWindow)) {
    // The header lies at the window's top: the list opens downwards from the button.
    gui::ResizeWindow(p.window, x + int(b.x), below, p.width, p.height);
  }
  // True even when no window could be made, because the button belongs to this menu either way.
  return true;
}

}  // namespace v2::ui
