#include "vidrella2/ui/dialogs/dialogs.h"

#include <algorithm>

#include "platform/gfx/decode.h"
#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "platform/gui/gui.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/download_channel.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/ui/dispatch/dispatcher.h"
#include "vidrella2/ui/frame/main_frame.h"
#include "vidrella2/ui/skin/skin_file.h"
#include "vidrella2/ui/frame/skin_gadgets.h"
#include "vidrella2/ui/frame/tab_strip.h"
#include "vidrella2/ui/skin/tiled_background.h"

namespace v2::ui {

using txt::Text;
using txt::View;

namespace {

constexpr unsigned long kKeyReturn = 0xff0d, kKeyEscape = 0xff1b;
constexpr int kShortcutConfirm = 1, kShortcutCancel = 2;
// Mouse codes of the theme library's event record: moved, left down, left up.
constexpr int32_t kThemeMove = 512, kThemeDown = 513, kThemeUp = 514;

// Typed texts travel in command records: they lose the record separators.
Text Field(const DialogOutcome& o, size_t i) { return i < o.fields.size() ? ChannelSafe(o.fields[i]) : Text(); }

}  // namespace

DialogLayout MessageBoxLayout(View title, View text, View defaultText) {
  DialogLayout l;
  l.title = Text(title);
  l.labels.push_back({6, 38, 300, 17, Text(text)});
  l.fields.push_back({5, 56, 300, 20, Text(defaultText), false});
  l.buttons.push_back({5, 82, 149, 22, LocalText("VDL_OK")});
  l.buttons.push_back({156, 82, 149, 22, LocalText("VDL_Cancel")});
  l.selectFirstField = true;
  return l;
}

DialogLayout NoticeLayout(View title, View text) {
  DialogLayout l;
  l.title = Text(title);
  const std::vector<Text> lines = txt::Split(text, u"\n");
  // About the width of the dialog font's widest letters, so that no line is cut.
  size_t longest = 0;
  for (const Text& line : lines) longest = std::max(longest, line.size());
  l.width = std::clamp(int(longest) * 7 + 12, 310, 1000);
  int y = 38;
  for (const Text& line : lines) {
    l.labels.push_back({6, y, l.width - 10, 17, line});
    y += 17;
  }
  l.height = std::max(111, y + 40);
  l.buttons.push_back({(l.width - 149) / 2, l.height - 29, 149, 22, LocalText("VDL_OK")});
  return l;
}


DialogLayout InputDialogLayout(View title, View text, const std::array<Text, 3>& buttons) {
  DialogLayout l;
  l.title = Text(title);
  l.labels.push_back({6, 38, 300, 17, Text(text)});
  l.fields.push_back({5, 56, 300, 20, Text(), false});
  l.buttons.push_back({5, 82, 99, 22, buttons[0]});
  l.buttons.push_back({106, 82, 99, 22, buttons[1]});
  l.buttons.push_back({207, 82, 99, 22, buttons[2]});
  return l;
}

DialogLayout LoginDialogLayout(View title, View portal, View user, View password) {
  DialogLayout l;
  size_t dot = portal.rfind(u'.');
  l.title = Text(title) + u" - " + Text(dot == View::npos ? portal : portal.substr(0, dot));
  l.height = 135;
  l.labels.push_back({20, 45, 100, 18, LocalText("VDL_User") + u":"});
  l.fields.push_back({120, 43, 160, 20, Text(user), false});
  l.labels.push_back({20, 67, 100, 20, LocalText("VDL_Password") + u":"});
  l.fields.push_back({120, 65, 160, 20, Text(password), true});
  l.buttons.push_back({20, 95, 129, 20, LocalText("VDL_OK")});
  l.buttons.push_back({151, 95, 129, 20, LocalText("VDL_Cancel")});
  return l;
}

Text MessageBoxResult(const DialogOutcome& o, int* out) {
  bool ok = o.button == 1;
  if (out) *out = ok ? 1 : 0;
  return ok ? Field(o, 0) : Text();
}

Text InputDialogResult(const DialogOutcome& o, int* out) {
  bool ok = o.button == 1 || o.button == 2;
  if (out) *out = ok ? o.button : 0;
  return ok ? Field(o, 0) : Text();
}

Text LoginDialogResult(const DialogOutcome& o, View portal) {
  if (o.button != 1) return Text();
  Text sep(1, kFieldSeparator);
  return ChannelSafe(portal) + sep + Field(o, 0) + sep + Field(o, 1);
}

namespace {

struct ButtonView {
  int gadget = 0;
  int theme = 0;                  // the theme library's button number, 0 without one
  std::array<int, 3> pictures{};  // normal, hover, pressed
  int shown = -1;
};

// A plain button picture for when the theme library gives none.
int PlainButtonPicture(const DialogButton& b, int state) {
  int img = gfx::CreateImage(gfx::kAny, b.width, b.height);
  if (!img || !gfx::StartDrawing(gfx::ImageOutput(img))) return img;
  const gfx::Colour fill[3] = {gfx::Rgb(70, 70, 70), gfx::Rgb(95, 95, 95), gfx::Rgb(45, 45, 45)};
  gfx::Box(0, 0, b.width, b.height, fill[state]);
  gfx::OutlineBox(0, 0, b.width, b.height, gfx::Rgb(150, 150, 150));
  gfx::DrawingMode(gfx::kModeTransparent);
  int w = gfx::TextWidth(b.caption), h = gfx::TextHeight(b.caption);
  gfx::DrawText((b.width - w) / 2, (b.height - h) / 2, b.caption, gfx::Rgb(255, 255, 255));
  gfx::StopDrawing();
  return img;
}

int LoadPicture(const char16_t* path) {
  if (!path || !*path) return 0;
  return gfx::LoadImage(gfx::kAny, txt::ToUtf8(path));
}

}  // namespace

DialogOutcome RunDialog(const DialogLayout& l) {
  DialogOutcome o;
  MainFrameState& f = MainFrame();
  const sys::Library* theme = f.themeLibrary && *f.themeLibrary ? f.themeLibrary : nullptr;
  // A hidden main window (the program is ending) is no owner: giving it the focus back would
  // show it again.
  int owner = f.window && gui::IsWindow(f.window) && gui::WindowVisible(f.window) ? f.window : 0;
  // The loop that paints the window waits for the answer: what it has not painted yet (the
  // tabs of a start, whose first notice may come before the strip's first pass) is painted now.
  if (owner) ShowTabStripNow();
  if (owner) gui::DisableWindow(owner, true);
  if (owner) gui::SetWindowCursor(owner, gui::kCursorDefault);
  // A button is pressed and released at the places the user made them, however short the click;
  // the presses before the dialog are not its concern, those once it shows are.
  gui::PressReader presses;
  gui::SkipPresses(presses);
  int win = gui::OpenWindow(gui::kAny, 0, 0, l.width, l.height, l.title,
                            gui::kWindowBorderless | gui::kWindowInvisible | gui::kWindowScreenCentred);
  if (!win) {
    if (owner) gui::DisableWindow(owner, false);
    return o;
  }
  intptr_t handle = intptr_t(gui::WindowID(win));
  bool skinned = theme && sys::CallByName<int>(*theme, "OpenSkinWindowNoIcon", handle, l.title.c_str(),
                                               l.width, l.height, 0) != 0;
  // A skin change while the dialog is open closes it through this slot.
  bool slotTaken = !f.dialogWindow[0];
  if (slotTaken) {
    f.dialogWindow[0] = win;
    f.dialogTheme[0] = handle;
  }
  gui::AddKeyboardShortcut(win, kKeyReturn, 0, kShortcutConfirm);
  gui::AddKeyboardShortcut(win, kKeyEscape, 0, kShortcutCancel);
  gui::UseGadgetList(win);
  std::vector<int> fields;
  for (const DialogLabel& t : l.labels) {
    int g = gui::TextGadget(gui::kAny, t.x, t.y, t.width, t.height, t.text);
    gui::SetGadgetColor(g, 0xFFFFFF, -1);
  }
  for (const DialogField& d : l.fields)
    fields.push_back(gui::StringGadget(gui::kAny, d.x, d.y, d.width, d.height, d.text,
                                       d.password ? gui::kStringPassword : 0u));
  int background = skinned ? LoadPicture(sys::CallByName<const char16_t*>(*theme, "GetWindowImage", handle)) : 0;
  if (background) SetWindowBackImage(win, background);
  else gui::SetWindowColor(win, uint32_t(skin::Main().background) & 0xFFFFFF);
  std::vector<ButtonView> buttons(l.buttons.size());
  for (size_t i = 0; i < l.buttons.size(); ++i) {
    const DialogButton& b = l.buttons[i];
    ButtonView& v = buttons[i];
    if (skinned) {
      v.theme = sys::CallByName<int>(*theme, "SkinButtonGadget", intptr_t{-1}, intptr_t{b.x}, intptr_t{b.y},
                                     intptr_t{b.width}, intptr_t{b.height}, reinterpret_cast<intptr_t>(b.caption.c_str()),
                                     intptr_t{0}, intptr_t{0}, intptr_t{0}, intptr_t{0});
    }
    for (int s = 0; s < 3; ++s) {
      if (v.theme) v.pictures[size_t(s)] = LoadPicture(sys::CallByName<const char16_t*>(*theme, "ButtonImage", v.theme, s));
      if (!v.pictures[size_t(s)]) v.pictures[size_t(s)] = PlainButtonPicture(b, s);
    }
    v.gadget = gui::ImageGadget(gui::kAny, b.x, b.y, b.width, b.height, v.pictures[0]);
    v.shown = 0;
  }
  // Above the main window under any window manager, and with the keyboard: a dialog behind it
  // would leave the user a window that takes no input and cannot be closed.
  if (owner) gui::KeepWindowAbove(win, owner);
  gui::HideWindow(win, false);
  gui::SetActiveWindow(win);
  if (!fields.empty()) {
    gui::SetActiveGadget(fields[0]);
    if (l.selectFirstField) gui::SelectGadgetText(fields[0]);
  }

  int result = -1, pressed = -1;
  bool armed = false;
  int armedX = 0, armedY = 0;
  int lastX = -100000, lastY = -100000;
  auto hitButton = [&](int x, int y) {
    for (size_t i = 0; i < l.buttons.size(); ++i) {
      const DialogButton& b = l.buttons[i];
      if (x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height) return int(i);
    }
    return -1;
  };
  auto tellTheme = [&](int32_t code, int x, int y) {
    if (!skinned) return;
    int32_t record[6] = {int32_t(handle), 0, 0, code, int32_t((x & 0xFFFF) | ((y & 0xFFFF) << 16)), 0};
    sys::CallByName<int>(*theme, "GetWindowEvent", handle, record);
  };
  bool ownerClosed = false;
  const bool notice = l.fields.empty() && l.buttons.size() == 1;
  while (result < 0) {
    int ev = gui::WaitWindowEvent(10);
    // Asked from outside to end: no one is left to answer, and the end must not wait for it.
    if (sys::EndRequested()) {
      result = 0;
      break;
    }
    int mx = gui::DesktopMouseX() - gui::WindowX(win), my = gui::DesktopMouseY() - gui::WindowY(win);
    if (ev == gui::kEventClose && owner && gui::EventWindow() == owner && notice) {
      // A notice is read before the program goes: the close brings it to the front, and is
      // answered once the user has closed it.
      gui::KeepWindowAbove(win, owner);
      gui::SetActiveWindow(win);
      ownerClosed = true;
      TestDumpLine("main.log", u"notice raised");
    } else if (ev == gui::kEventClose && owner && gui::EventWindow() == owner) {
      // The user closes the program while it asks: the question is dropped and the close is
      // answered as soon as the dialog is gone, instead of being lost with the dialog's events.
      ownerClosed = true;
      result = 0;
    } else if (ev && gui::EventWindow() == win) {
      if (ev == gui::kEventMenu && gui::EventMenu() == kShortcutConfirm) result = 1;
      else if (ev == gui::kEventMenu && gui::EventMenu() == kShortcutCancel) result = 0;
      else if (ev == gui::kEventClose) result = 0;
    }
    if (!gui::IsWindow(win)) {  // closed from outside (a skin change)
      win = 0;
      if (result < 0) result = 0;
      break;
    }
    if (mx != lastX || my != lastY) {
      lastX = mx;
      lastY = my;
      tellTheme(kThemeMove, mx, my);
    }
    int clicked = -1;
    // A press arms the button it was made on, and its release clicks it, however short the click.
    // A press held and taken off the button disarms it: the release's own place is no sure
    // guide, as a window manager that holds the press back for itself hands the release on
    // with the place the pointer has reached since.
    for (gui::Press press; win && gui::NextPress(presses, press);) {
      if (press.button != 1) continue;
      const int px = press.x - gui::WindowX(win), py = press.y - gui::WindowY(win);
      if (press.down && press.window == win) {
        pressed = hitButton(px, py);
        armed = true;
        armedX = px;
        armedY = py;
        tellTheme(kThemeDown, px, py);
      } else if (!press.down && pressed >= 0) {
        tellTheme(kThemeUp, armed ? armedX : px, armed ? armedY : py);
        if (!skinned && armed) clicked = pressed;
        pressed = -1;
      }
    }
    if (pressed >= 0 && gui::MouseButtonDown(1)) {
      armed = hitButton(mx, my) == pressed;
      if (armed) {
        armedX = mx;
        armedY = my;
      }
    }
    if (skinned) {
      int number = sys::CallByName<int>(*theme, "ButtonEvents", handle);
      for (size_t i = 0; i < buttons.size(); ++i)
        if (number && buttons[i].theme == number) clicked = int(i);
    }
    if (clicked >= 0 && result < 0) result = clicked + 1;
    int over = hitButton(mx, my);
    for (size_t i = 0; i < buttons.size(); ++i) {
      int state = int(i) == over ? (int(i) == pressed ? 2 : 1) : 0;
      if (state != buttons[i].shown) {
        buttons[i].shown = state;
        gui::SetGadgetImage(buttons[i].gadget, buttons[i].pictures[size_t(state)]);
      }
    }
  }
  o.button = result;
  for (int g : fields) o.fields.push_back(win ? gui::GetGadgetText(g) : Text());
  if (skinned) sys::CallByName<int>(*theme, "CloseSkinWindow", handle);
  if (slotTaken && f.dialogWindow[0] == win) {
    f.dialogWindow[0] = 0;
    f.dialogTheme[0] = 0;
  }
  if (win) gui::CloseWindow(win);
  if (background) gfx::FreeImage(background);
  for (ButtonView& v : buttons)
    for (int p : v.pictures)
      if (p) gfx::FreeImage(p);
  if (owner) {
    gui::DisableWindow(owner, false);
    gui::SetActiveWindow(owner);
  }
  gui::FlushEvents();
  if (ownerClosed) gui::PostCloseRequest(owner);
  return o;
}

Text SkinMessageBox(View title, View text, View defaultText, int* out) {
  return MessageBoxResult(RunDialog(MessageBoxLayout(title, text, defaultText)), out);
}

Text SkinInputDialog(View title, View text, const std::array<Text, 3>& buttons, int* out) {
  return InputDialogResult(RunDialog(InputDialogLayout(title, text, buttons)), out);
}

Text SkinLoginDialog(View portal, View user, View password) {
  DialogOutcome o = RunDialog(LoginDialogLayout(LocalText("VDL_Login"), portal, user, password));
  return LoginDialogResult(o, portal);
}

DialogLayout ConfirmDialogLayout(View title, View question) {
  DialogLayout l;
  l.title = Text(title);
  l.labels.push_back({6, 45, 300, 17, Text(question)});
  l.buttons.push_back({5, 82, 149, 22, LocalText("VDL_Yes")});
  l.buttons.push_back({156, 82, 149, 22, LocalText("VDL_No_")});
  return l;
}

bool SkinConfirmDialog(View title, View question) {
  return RunDialog(ConfirmDialogLayout(title, question)).button == 1;
}

void SkinNotice(View title, View text) {
  TestDumpLine("main.log", u"notice " + Text(title) + u": " + txt::ReplaceString(text, u"\n", u" "));
  RunDialog(NoticeLayout(title, text));
  TestDumpLine("main.log", u"notice closed");
}

AddressRecords AddressAnswerRecords(View typed, int button) {
  AddressRecords r;
  const Text address = txt::Trim(ChannelSafe(typed));
  if (address.empty()) return r;
  if (button == 1) {
    r.toVideoManager = CommandRecordText(u"playvideo", {address});
  } else if (button == 2) {
    r.toDownloadManager = CommandRecordText(u"download", {address, u"-", u""});
    r.toVideoManager = CommandRecordText(u"adddownload", {address, u""});
  }
  return r;
}

void AskVideoAddress() {
  int button = 0;
  const Text typed = SkinInputDialog(LocalText("VDL_Enter_URL_Adress"), LocalText("VDL_Adress_of_Video"),
                                     {LocalText("VDL_Play"), LocalText("VDL_Download"), LocalText("VDL_Cancel")},
                                     &button);
  const AddressRecords r = AddressAnswerRecords(typed, button);
  if (!r.toDownloadManager.empty() && !DownloadProgramReady(TheDispatcher(), false)) return;
  if (!r.toDownloadManager.empty()) SendClipManagerCommand(r.toDownloadManager);
  if (!r.toVideoManager.empty()) SendCommand(r.toVideoManager, 0);
}

}  // namespace v2::ui
