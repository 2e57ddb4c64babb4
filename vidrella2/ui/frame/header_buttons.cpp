#include "vidrella2/ui/frame/header_buttons.h"

#include <algorithm>
#include <cmath>

#include "platform/gui/gui.h"
#include "vidrella2/core/main_process.h"
#include "vidrella2/ui/dispatch/dispatcher.h"
#include "vidrella2/ui/menus/category_popup.h"
#include "vidrella2/ui/menus/internet_menu.h"
#include "vidrella2/ui/frame/main_frame.h"
#include "vidrella2/ui/frame/skin_gadgets.h"

namespace v2::ui {

HeaderState& MainHeader() {
  static HeaderState s;
  return s;
}

int SectionButtonOf(int section) {
  switch (section) {
    case 0: case 1: case 2: case 5: return section;
    default: return -1;
  }
}

namespace {
bool InButtonBand(int y) { return y >= 68 && y < 98; }
}  // namespace

bool HeaderButtonsMouse(std::array<HeaderButton, 6>& buttons, HeaderState& st, const HeaderInput& in) {
  const bool pressed = in.pressEvent && InButtonBand(in.pressY);
  bool changed = false;
  int T = int(in.buttonWidth);
  int x0 = int(std::lround((in.clientWidth - T * 6) * 0.5));
  st.hover = in.mouseY >= 69 && in.mouseY <= 107;
  int current = SectionButtonOf(in.currentSection);
  for (int i = 0; i < 6; ++i) {
    HeaderButton& b = buttons[size_t(i)];
    int old = b.state;
    if (i == current || i == st.pressed) {
      b.state = 2;
    } else if (!in.modalOpen) {
      int x = int(x0 + in.buttonWidth * i);
      bool under = in.mouseX >= x && in.mouseX < x + T && InButtonBand(in.mouseY);
      if (pressed && in.pressX >= x && in.pressX < x + T) {
        if (i == 3 || i == 4) {
          b.state = 2;
          st.pressed = i;
          if (st.hooks.beginModal) st.hooks.beginModal(true);
          if (i == 3) {
            st.dropDown = true;
            st.dropDownX = x;
          }
          if (st.hooks.open) st.hooks.open(i, x);
        } else {
          b.state = 2;
          if (st.hooks.switchSection) st.hooks.switchSection(i);
        }
      } else {
        b.state = under && !in.leftDown ? 1 : 0;
      }
    }
    if (b.state != old) changed = true;
  }
  // Cross-fade: the pictures of the other states fade out, the current one fills the rest.
  // Faster while the button is pressed.
  for (HeaderButton& b : buttons) {
    float step = float(in.speed * (b.state == 2 ? 10 : 5));
    if (CrossFadeStates(b.alpha.data(), std::clamp(b.state, 0, 2), [step](int) { return step; })) changed = true;
  }
  return changed;
}

void EndHeaderModal(std::array<HeaderButton, 6>& buttons, HeaderState& st) {
  if (st.pressed < 0) return;
  buttons[size_t(st.pressed)].state = 0;
  st.pressed = -1;
  st.dropDown = false;
  if (st.hooks.beginModal) st.hooks.beginModal(false);
}

void MainHeaderPass() {
  MainFrameState& f = MainFrame();
  if (!f.window || !gui::IsWindow(f.window)) return;
  HeaderState& st = MainHeader();
  static bool installed = false;
  if (!installed) {
    installed = true;
    st.hooks.switchSection = [](int section) { SwitchMainSection(TheDispatcher(), section); };
    st.hooks.beginModal = [](bool on) { BeginModal(on); };
    // Help opens its page and comes back at once; the internet button keeps its menu open.
    // The header lets the pointer go before the help opens: the notice shown when it cannot
    // open must take the clicks on its own button.
    st.hooks.open = [](int button, int x) {
      if (button == 4) {
        EndHeaderModal(Frame().headerButtons, MainHeader());
        OpenHelp(TheDispatcher().section);
      } else {
        OpenInternetMenu(x);
      }
    };
  }
  InternetMenuPass();
  CategoryPopupPass(TheCategoryPopup(), 1.0);
  HeaderInput in;
  in.mouseX = gui::DesktopMouseX() - gui::WindowX(f.window);
  in.mouseY = gui::DesktopMouseY() - gui::WindowY(f.window);
  in.leftDown = gui::MouseButtonDown(1);
  in.modalOpen = f.modal && st.pressed < 0;
  in.clientWidth = Frame().width;
  in.buttonWidth = float(Gadgets().tabWidth);
  in.currentSection = TheDispatcher().section;
  in.speed = std::clamp(Main().speedFactor, 0.1, 10.0);
  // Each press on the window acts at its place, however short the click was.
  static gui::PressReader reader;
  bool changed = false;
  for (gui::Press press; gui::NextPress(reader, press);) {
    if (!press.down || press.button != 1 || press.window != f.window) continue;
    HeaderInput at = in;
    at.pressEvent = true;
    at.pressX = press.x - gui::WindowX(f.window);
    at.pressY = press.y - gui::WindowY(f.window);
    changed |= HeaderButtonsMouse(Frame().headerButtons, st, at);
    // What the press chose or opened holds from now on.
    in.modalOpen = f.modal && st.pressed < 0;
    in.currentSection = TheDispatcher().section;
  }
  changed |= HeaderButtonsMouse(Frame().headerButtons, st, in);
  if (changed) Frame().flags.sectionButton = true;
  ShowViewButtons(in.currentSection);
}

void ShowViewButtons(int section) {
  // Shown only with my videos; the about page greys them where they stand, so over it they
  // show only when my videos came before. The buttons are remade with every size change, so
  // their look is applied again whenever it differs.
  static int shownBefore = 1;
  if (section != 5) shownBefore = section == 1 ? 0 : 1;
  bool changed = false;
  for (int i = 0; i < 4; ++i) {
    SkinButton& b = Buttons()[size_t(kButtonSection0 + i)];
    if (!b.made) continue;
    const int value = shownBefore;
    int state = section == 5 ? 3 : (b.state == 3 ? 0 : b.state);
    if (b.value != value || b.state != state) {
      if (state == 3) {
        SetItemState(kButtonSection0 + i, value, true);
      } else {
        b.value = value;
        if (state != b.state) SetButtonState(kButtonSection0 + i, state);
      }
      changed = true;
    }
  }
  if (changed) Frame().flags.frame = Frame().flags.button = Frame().flags.tabStrip = true;
}

}  // namespace v2::ui
