// The search-tab strip's own controls: the add-tab control after the last tab and the two
// scroll buttons at the strip's ends, pictures from the skin, pressed and held like buttons.
#include <algorithm>

#include "platform/gfx/draw.h"
#include "platform/gui/gui.h"
#include "platform/sys/sys.h"
#include "vidrella1/core/language.h"
#include "vidrella1/core/searches.h"
#include "vidrella1/ui/results/ui_common.h"
#include "vidrella1/ui/skin/skin_loader.h"
#include "vidrella1/ui/skin/skin_tabs.h"
#include "vidrella1/ui/window/main_window.h"

namespace v1 {

namespace {

// Side in pixels of all three controls and of the plain pictures made for them.
constexpr int kButton = 29;
// A button pressed at 1000 ms scrolls at once, again from 1400 ms on, and then at most every 50 ms
// while it is held.
constexpr int kFirstRepeatMs = 400, kRepeatMs = 50;

// The skin's three pictures of a scroll button: active, inactive, disabled.
PictureSet ScrollPictures(bool right) {
  // Image numbers kept between calls, with first index 1 for the right button. Both are tested on
  // each call that needs them, so a picture freed elsewhere is made anew.
  static int plain[2][2];
  const auto& k = Skin().tabScroll;
  const size_t base = right ? 3 : 0;
  PictureSet set;
  // All three skin pictures must exist, otherwise the plain pair serves all four states. The two
  // sources are not mixed on one button.
  if (SkinLoaded() && k[base] && k[base + 1] && k[base + 2]) {
    set.pressed = set.hover = k[base];
    set.normal = k[base + 1];
    set.disabled = k[base + 2];
    return set;
  }
  int& active = plain[right ? 1 : 0][0];
  int& idle = plain[right ? 1 : 0][1];
  if (!active || !gfx::IsImage(active)) active = ButtonImage(right ? u">" : u"<", kButton, kButton);
  if (!idle || !gfx::IsImage(idle)) {
    idle = gfx::CreateImage(gfx::kAny, kButton, kButton, gfx::Rgb(50, 50, 50));
  }
  set.pressed = set.hover = set.normal = active;
  set.disabled = idle;
  return set;
}

// The offsets of window, strip and gadget are taken off the desktop position, because a control's
// place is relative to the strip. The far edges lie outside: at a width of 29 the columns 0 to 28
// count. A hidden control is not hit.
bool OverStripControl(const MainWindow& m, int gadget) {
  if (!gui::IsGadget(gadget) || gui::GadgetHidden(gadget) || !gui::IsGadget(m.tabStrip)) return false;
  const int mx = gui::DesktopMouseX() - gui::WindowX(m.window) - gui::GadgetX(m.tabStrip) - gui::GadgetX(gadget);
  const int my = gui::DesktopMouseY() - gui::WindowY(m.window) - gui::GadgetY(m.tabStrip) - gui::GadgetY(gadget);
  return mx >= 0 && my >= 0 && mx < gui::GadgetWidth(gadget) && my < gui::GadgetHeight(gadget);
}

// Only the lower end is clamped here. The upper end is kept by the callers, which scroll only
// while TabScrollEnabled holds for that direction.
void ScrollTabs(int direction) {
  MainWindow& m = Main();
  m.firstVisibleTab = std::max(0, m.firstVisibleTab + direction);
  LayoutSearchTabs();
}

// Chooses the picture from capture and mouse position, and starts a press. While another gadget
// holds the capture, a control under the mouse keeps the picture it has.
void FollowStripControl(MainWindow& m, PictureControl& c, const PictureSet& pics, bool enabled, int event, int gadget,
                        int direction) {
  if (!enabled) {
    ShowPicture(c, pics.disabled);
    return;
  }
  // A held control stays pressed even when the mouse has been dragged off it.
  if (!OverStripControl(m, c.gadget)) {
    ShowPicture(c, m.captured == c.gadget ? pics.pressed : pics.normal);
    return;
  }
  if (m.captured == c.gadget) {
    ShowPicture(c, pics.pressed);
  } else if (!m.captured) {
    ShowPicture(c, pics.hover);
    // Setting the capture also keeps the controls followed later in the same round from taking
    // this press.
    if (gadget == c.gadget && IsPress(event)) {
      m.captured = c.gadget;
      ShowPicture(c, pics.pressed);
      gui::CaptureMouse(m.window);
      // Direction 0 is the add-tab control, which acts on release in StripControlReleased.
      if (direction) {
        // The strip scrolls on the press; holding the button repeats the step.
        m.tabRepeatClock = sys::ElapsedMilliseconds();
        m.tabRepeatDelay = kFirstRepeatMs;
        ScrollTabs(direction);
      }
    }
  }
}

}  // namespace

bool TabScrollEnabled(bool right) {
  const MainWindow& m = Main();
  if (!m.tabScrolling) return false;
  if (!right) return m.firstVisibleTab > 0;
  // With 10 tabs and 6 visible, the right button works for a first tab of 0 to 3 and stops at 4.
  // The cast keeps the difference signed, so 3 tabs with 6 visible give -3 and no scrolling.
  return m.firstVisibleTab < static_cast<int>(P().tabs.size()) - m.visibleTabs;
}

void PlaceStripControls(bool scrolling, int visibleTabs, int tabCount, int addTabX) {
  MainWindow& m = Main();
  (void)tabCount;
  // Stored before anything else because TabScrollEnabled reads both values when the pictures are
  // chosen at the end.
  m.tabScrolling = scrolling ? 1 : 0;
  m.visibleTabs = visibleTabs;
  const int stripWidth = m.width - 2 * m.layout.border;
  // The three gadgets are made together on the first call, so the left one's number stands for all
  // of them.
  if (!m.tabScrollLeft.gadget) {
    m.tabScrollLeft.gadget = gui::ImageGadget(gui::kAny, 0, 0, kButton, kButton, ScrollPictures(false).disabled);
    m.tabScrollRight.gadget = gui::ImageGadget(gui::kAny, stripWidth - kButton, 0, kButton, kButton,
                                               ScrollPictures(true).disabled);
    m.addTab.gadget = gui::ImageGadget(gui::kAny, addTabX, 0, kButton, kButton, 0);
  }
  gui::ResizeGadget(m.tabScrollRight.gadget, stripWidth - kButton, 0, kButton, kButton);
  gui::HideGadget(m.tabScrollLeft.gadget, !scrolling);
  gui::HideGadget(m.tabScrollRight.gadget, !scrolling);
  // The add-tab pictures show the strip's background at the control's place.
  if (gui::GadgetX(m.addTab.gadget) != addTabX || !m.addTabPictures.normal) {
    gfx::FreeImage(m.addTabPictures.normal);
    // The pressed picture has the same number as the hover picture, so it must not be freed a
    // second time.
    gfx::FreeImage(m.addTabPictures.hover);
    if (SkinLoaded()) {
      const std::array<int, 2> pics = RenderAddTabPictures(addTabX);
      m.addTabPictures.normal = pics[0];
      m.addTabPictures.hover = m.addTabPictures.pressed = pics[1];
    } else {
      m.addTabPictures.normal = ButtonImage(u"+", kButton, kButton);
      m.addTabPictures.hover = m.addTabPictures.pressed = ButtonImage(u"+", kButton, kButton);
    }
    // Forgetting the shown number makes ShowPicture set the new picture even if it received the
    // number of the freed one.
    m.addTab.shown = 0;
    gui::ResizeGadget(m.addTab.gadget, addTabX, 0, kButton, kButton);
  }
  ShowPicture(m.addTab, OverStripControl(m, m.addTab.gadget) ? m.addTabPictures.hover : m.addTabPictures.normal);
  ShowPicture(m.tabScrollLeft, TabScrollEnabled(false) ? ScrollPictures(false).normal : ScrollPictures(false).disabled);
  ShowPicture(m.tabScrollRight, TabScrollEnabled(true) ? ScrollPictures(true).normal : ScrollPictures(true).disabled);
}

void StripControlsEvent(int event, int gadget) {
  MainWindow& m = Main();
  if (!m.addTab.gadget) return;
  FollowStripControl(m, m.addTab, m.addTabPictures, true, event, gadget, 0);
  FollowStripControl(m, m.tabScrollLeft, ScrollPictures(false), TabScrollEnabled(false), event, gadget, -1);
  // The right button's state is worked out after the left one was followed, so a step just made by
  // the left button already counts.
  FollowStripControl(m, m.tabScrollRight, ScrollPictures(true), TabScrollEnabled(true), event, gadget, 1);
}

bool StripControlReleased(int pressed, int gadget) {
  MainWindow& m = Main();
  // The scrolling was done on the press and its repeats, so the release only lays the tabs out
  // again.
  if (pressed == m.tabScrollLeft.gadget || pressed == m.tabScrollRight.gadget) {
    LayoutSearchTabs();
    return true;
  }
  if (pressed != m.addTab.gadget || !m.addTab.gadget) return false;
  ShowPicture(m.addTab, m.addTabPictures.normal);
  // A new tab opens only when press and release name the same control; dragging away first cancels
  // it, though the release still counts as handled.
  if (pressed == gadget) {
    StorePortalStatesInTab();
    ShowNewSearchTab(Text());
  }
  return true;
}

void RepeatHeldTabScroll() {
  MainWindow& m = Main();
  if (!m.captured || (m.captured != m.tabScrollLeft.gadget && m.captured != m.tabScrollRight.gadget)) return;
  // The mouse position is not tested, so the repeat goes on while the button is held outside the
  // control.
  if (!gui::MouseButtonDown(1)) return;
  const bool right = m.captured == m.tabScrollRight.gadget;
  const int64_t now = sys::ElapsedMilliseconds();
  if (!TabScrollEnabled(right) || now - m.tabRepeatClock < m.tabRepeatDelay) return;
  // The clock restarts from now and not from the time the step was due, so a late pass makes one
  // step and does not catch up on missed ones.
  m.tabRepeatClock = now;
  m.tabRepeatDelay = kRepeatMs;
  ScrollTabs(right ? 1 : -1);
}

}  // namespace v1
