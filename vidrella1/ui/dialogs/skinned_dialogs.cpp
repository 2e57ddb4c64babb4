#include "vidrella1/ui/dialogs/skinned_dialogs.h"

#include <algorithm>
#include <cmath>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/gfx/decode.h"
#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "platform/inet/hosts.h"
#include "platform/sys/sys.h"
#include "vidrella1/core/clip_manager.h"
#include "vidrella1/core/language.h"
#include "vidrella1/ui/results/ui_common.h"
#include "vidrella1/ui/skin/skin_buttons.h"
#include "vidrella1/ui/skin/skin_change.h"
#include "vidrella1/ui/skin/skin_loader.h"
#include "vidrella1/ui/window/command_buttons.h"
#include "vidrella1/ui/window/main_window.h"
#include "vidrella2/core/language_texts.h"
#include "vidrella2/core/process_state.h"

namespace v1 {

namespace {

constexpr int kReturnItem = 1, kEscapeItem = 2;
// What ended a pass of a dialog's loop, besides a button (its index from 0).
constexpr int kClosed = -1, kReturn = -2, kEscape = -3, kNothing = -100;

int Half(double v) { return static_cast<int>(v * 0.5); }
int Near(double v) { return static_cast<int>(std::nearbyint(v)); }  // ties to even

struct Button {
  int skinned = 0;  // the theme library's number, 0 when it gave none
  int gadget = 0;   // the picture gadget that shows it
  int pictures[3] = {0, 0, 0};  // normal, hover, pressed
  int shown = -1;
};

struct Dialog {
  int window = 0;
  intptr_t skin = 0;
  intptr_t image = 0;  // what the library hands back for its window picture
  int background = 0;
  gfx::Colour text = gfx::Rgb(0, 0, 0);  // the texts' colour on that picture
  std::vector<Button> buttons;
};

// Black text on a light window picture; a dark one (the black skin's) takes light text, which
// black would leave unreadable. Judged by the picture's part below its title band.
gfx::Colour TextColourOn(int picture) {
  if (!gfx::IsImage(picture) || !gfx::StartDrawing(gfx::ImageOutput(picture))) return gfx::Rgb(0, 0, 0);
  const int w = gfx::ImageWidth(picture), h = gfx::ImageHeight(picture);
  long sum = 0, n = 0;
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i) {
      const gfx::Colour c = gfx::Point(w * (2 * i + 1) / 16, h * 2 / 5 + (h * 3 / 5 - 1) * j / 8);
      sum += 299 * long(c & 255) + 587 * long((c >> 8) & 255) + 114 * long((c >> 16) & 255);
      ++n;
    }
  gfx::StopDrawing();
  return sum / (n * 1000) < 110 ? gfx::Rgb(235, 235, 235) : gfx::Rgb(0, 0, 0);
}

// The library draws into picture files; the program shows them in its own images.
int LoadLibraryPicture(const char16_t* path) {
  if (!path || !*path) return 0;
  return gfx::LoadImage(gfx::kAny, txt::ToUtf8(path));
}

const sys::Library& Theme() { return P().themeLibrary; }

// Every window the user could reach meanwhile is disabled while a dialog runs.
void DisableOthers(bool disable) {
  Program& p = P();
  for (auto& w : p.players)
    if (gui::IsWindow(w->window)) gui::DisableWindow(w->window, disable);
  if (gui::IsWindow(p.mainWindow)) gui::DisableWindow(p.mainWindow, disable);
}

bool OpenDialog(Dialog& d, int width, int height, View title, int parent, unsigned extraFlags) {
  if (!gui::IsWindow(d.window)) {
    d.window = gui::OpenWindow(gui::kAny, 0, 0, width, height, title,
                               gui::kWindowBorderless | gui::kWindowInvisible | gui::kWindowScreenCentred | extraFlags);
    if (!d.window) return false;
    gui::SetWindowColor(d.window, gfx::Rgb(235, 235, 235));
    const Text t(title);
    d.skin = sys::CallByName<intptr_t>(Theme(), "OpenSkinWindow", static_cast<intptr_t>(gui::WindowID(d.window)), width,
                                       height, t.c_str(),
                                       static_cast<intptr_t>(gui::IsWindow(parent) ? gui::WindowID(parent) : 0));
    gui::AddKeyboardShortcut(d.window, 0xff0d, 0, kReturnItem);
    gui::AddKeyboardShortcut(d.window, 0xff1b, 0, kEscapeItem);
    d.image = sys::CallByName<intptr_t>(Theme(), "GetWindowImage", d.skin);
    d.background = LoadLibraryPicture(reinterpret_cast<const char16_t*>(d.image));
    if (d.background) gui::SetWindowBackground(d.window, d.background, false);
    d.text = TextColourOn(d.background);
    d.buttons.clear();
  }
  return true;
}

void AddButton(Dialog& d, int x, int y, int width, int height, View caption) {
  const Text c(caption);
  Button b;
  b.skinned = sys::CallByName<int>(Theme(), "SkinButtonGadget", d.skin, intptr_t{-1}, intptr_t{x}, intptr_t{y},
                                   intptr_t{width}, intptr_t{height}, c.c_str(), intptr_t{0}, d.image, intptr_t{0});
  for (int state = 0; state < 3 && b.skinned; ++state)
    b.pictures[state] = LoadLibraryPicture(sys::CallByName<const char16_t*>(Theme(), "ButtonImage", b.skinned, state));
  // Without the library's pictures a plain face keeps the dialog usable with the mouse.
  if (!b.pictures[0]) b.pictures[0] = ButtonImage(caption, width, height);
  for (int& p : b.pictures)
    if (!p) p = b.pictures[0];
  gui::UseGadgetList(d.window);
  b.gadget = gui::ImageGadget(gui::kAny, x, y, width, height, b.pictures[0]);
  gui::CloseGadgetList();
  b.shown = 0;
  d.buttons.push_back(b);
}

void FreeButtons(Dialog& d) {
  for (Button& b : d.buttons)
    for (int i = 0; i < 3; ++i)
      if (b.pictures[i] && (i == 0 || b.pictures[i] != b.pictures[0])) gfx::FreeImage(b.pictures[i]);
  d.buttons.clear();
  if (d.background) gfx::FreeImage(d.background);
  d.background = 0;
}

// The modal loop: `ends` decides for each outcome whether the dialog is over.
int RunDialog(Dialog& d, const std::function<bool(int)>& ends, const std::function<bool()>& pass = nullptr) {
  for (;;) {
    if (pass && pass()) return kNothing;
    int outcome = kNothing;
    int32_t record[6] = {0, 0, 0, 0, 0, 0};
    const int event = gui::WaitWindowEvent(10);
    if (!gui::IsWindow(d.window)) return kClosed;
    // Asked from outside to end: no one is left to answer, and the end must not wait for it.
    if (sys::EndRequested() && ends(kClosed)) return kClosed;
    if (event && gui::EventWindow() == d.window) {
      record[0] = d.window;
      record[1] = gui::EventType();
      record[2] = gui::EventMenu();
      record[3] = event;
      // A press's data is its time, not the place the library reads from it.
      const bool press = event == gui::kEventLeftDown || event == gui::kEventLeftDouble || event == gui::kEventRightDown;
      record[4] = press ? 0 : gui::EventData();
      record[5] = gui::EventGadget();
      if (event == gui::kEventClose) outcome = kClosed;
      else if (event == gui::kEventMenu && gui::EventMenu() == kReturnItem) outcome = kReturn;
      else if (event == gui::kEventMenu && gui::EventMenu() == kEscapeItem) outcome = kEscape;
      for (size_t i = 0; i < d.buttons.size(); ++i) {
        const Button& b = d.buttons[i];
        if (b.gadget != gui::EventGadget()) continue;
        // The library follows the mouse through the record: a press on the button, then its
        // release over it (the widget layer's click), in window coordinates.
        const int32_t at = (gui::GadgetX(b.gadget) + 1) + 65536 * (gui::GadgetY(b.gadget) + 1);
        if (event == gui::kEventLeftDown) {
          record[3] = 513;
          record[4] = at;
        } else if (event == gui::kEventGadget && gui::EventType() == gui::kTypeLeftClick) {
          record[3] = 514;
          record[4] = at;
          if (!b.skinned) outcome = static_cast<int>(i);
        }
      }
    }
    if (outcome != kNothing && ends(outcome)) return outcome;
    sys::CallByName<int>(Theme(), "GetWindowEvent", d.skin, static_cast<int32_t*>(record));
    if (record[3] == gui::kEventClose && ends(kClosed)) return kClosed;
    for (Button& b : d.buttons) {
      const int state = b.skinned ? std::clamp(sys::CallByName<int>(Theme(), "ButtonShownState", b.skinned), 0, 2) : 0;
      if (state != b.shown && gui::IsGadget(b.gadget)) {
        b.shown = state;
        gui::SetGadgetImage(b.gadget, b.pictures[state]);
      }
    }
    if (const int clicked = sys::CallByName<int>(Theme(), "ButtonEvents", d.skin))
      for (size_t i = 0; i < d.buttons.size(); ++i)
        if (d.buttons[i].skinned == clicked && ends(static_cast<int>(i))) return static_cast<int>(i);
  }
}

void ShowDialog(const Dialog& d) {
  gui::HideWindow(d.window, false);
  gui::SetActiveWindow(d.window);
}

void EndDialog(Dialog& d, bool keep, int parent) {
  if (keep) {
    gui::HideWindow(d.window, true);
  } else {
    sys::CallByName<int>(Theme(), "CloseSkinWindow", d.skin);
    gui::CloseWindow(d.window);
    FreeButtons(d);
    d = Dialog{};
  }
  DisableOthers(false);
  if (gui::IsWindow(parent)) gui::SetActiveWindow(parent);
}

int Label(const Dialog& d, int x, int y, int width, int height, View text) {
  const int g = gui::TextGadget(gui::kAny, x, y, width, height, text);
  gui::SetGadgetColor(g, d.text);
  return g;
}

struct KeptBox {
  Dialog dialog;
  int label = 0, field = 0;
  int x = 0, y = 0;
};
KeptBox& CategoryBox() {
  static KeptBox b;
  return b;
}
KeptBox& AddressBox() {
  static KeptBox b;
  return b;
}

int& About() {
  static int w = 0;
  return w;
}
int& AboutClose() {
  static int g = 0;
  return g;
}
int& AboutButton() {
  static int g = 0;
  return g;
}
int& AboutCaptions() {
  static int g = 0;
  return g;
}
std::vector<int>& AboutTexts() {
  static std::vector<int> g;
  return g;
}

// The skin's about picture, which the window is cut to and painted with; 0 without one.
int AboutBackground() { return SkinLoaded() && gfx::IsImage(Skin().aboutBackground) ? Skin().aboutBackground : 0; }

// The role column; its blank line keeps each role level with its names.
Text AboutCaptionText() {
  return T("VDL_Chief_Developer") + u":\n" + T("VDL_Productmanagement") + u":\n" + T("VDL_Graphic_and_Design") + u":\n\n" +
         T("VDL_Help_and_Documentation") + u":";
}

// Opens a kept 310 x 111 box once; later uses move it back to where it first stood.
bool PrepareKeptBox(KeptBox& box, View labelText, const std::function<void(Dialog&)>& buttons) {
  if (!gui::IsWindow(box.dialog.window)) {
    box.dialog = Dialog{};
    if (!OpenDialog(box.dialog, 310, 111, kMainWindowTitle, 0, 0)) return false;
    gui::UseGadgetList(box.dialog.window);
    box.label = Label(box.dialog, 6, 40, 300, 17, labelText);
    box.field = gui::StringGadget(gui::kAny, 5, 56, 300, 20, u"");
    gui::CloseGadgetList();
    buttons(box.dialog);
    box.x = gui::WindowX(box.dialog.window);
    box.y = gui::WindowY(box.dialog.window);
  } else {
    gui::ResizeWindow(box.dialog.window, box.x, box.y, 310, 111);
    gui::SetGadgetText(box.label, labelText);
  }
  gui::StickyWindow(box.dialog.window, P().settings.playersOnTop != 0);
  return true;
}

}  // namespace

QuestionGeometry QuestionBoxGeometry(int lines, int widest, bool withCheckBox) {
  QuestionGeometry g;
  g.width = std::max(widest + 70, 300);
  g.height = lines * 15 + 125;
  g.textX = Half(g.width) - Near(widest * 0.5);
  g.textY = Near((g.height - 75) * 0.5 - Near(lines * 15 * 0.5) + 40);
  g.textWidth = widest + 20;
  g.textHeight = lines * 15 + 5;
  if (withCheckBox) {
    g.height += 20;
    g.checkY = g.height - 65;
  }
  g.buttonY = g.height - 34;
  return g;
}

int SkinQuestionBox(View title, View text, int kind, int parent, View checkText, int* checkValue) {
  Program& p = P();
  if (!gui::IsWindow(parent)) parent = gui::GetActiveWindow();
  if (!gui::IsWindow(parent)) parent = p.mainWindow;
  const std::vector<Text> lines = txt::Split(text, u"\n");
  int widest = 0;
  const int font = UiFonts().arial9 ? UiFonts().arial9 : gfx::LoadFont(gfx::kAny, u"Arial", 9);
  const int measure = gfx::CreateImage(gfx::kAny, 1, 1);
  if (gfx::StartDrawing(gfx::ImageOutput(measure))) {
    gfx::DrawingFont(font);
    for (const Text& line : lines) widest = std::max(widest, gfx::TextWidth(line));
    gfx::StopDrawing();
  }
  gfx::FreeImage(measure);
  const bool withCheck = !checkText.empty() && checkValue;
  const QuestionGeometry g = QuestionBoxGeometry(static_cast<int>(std::max<size_t>(lines.size(), 1)), widest, withCheck);

  DisableOthers(true);
  Dialog d;
  if (!OpenDialog(d, g.width, g.height, title, parent, gui::kWindowTopmost)) {
    DisableOthers(false);
    return kind == 4 ? 0 : 1;
  }
  gui::UseGadgetList(d.window);
  const int label = Label(d, g.textX, g.textY, g.textWidth, g.textHeight, text);
  gui::SetGadgetFont(label, u"Arial", 9);
  int check = 0;
  if (withCheck) {
    // It stands on the window picture like the text above it, its square in the skin's colours.
    check = gui::CheckBoxGadget(gui::kAny, g.textX, g.checkY, g.width - 2 * g.textX, 21, checkText);
    gui::SetGadgetColor(check, d.text);
    gui::SetGadgetState(check, *checkValue ? 1 : 0);
    StyleOptionBox(check);
    RegisterCustomControl(check, d.window, d.background);
  }
  gui::CloseGadgetList();
  if (kind == 4) {
    AddButton(d, Half(g.width) - 100, g.buttonY, 99, 20, T("VDL_Yes"));
    AddButton(d, Half(g.width) + 1, g.buttonY, 99, 20, T("VDL_No_"));
  } else {
    AddButton(d, Half(g.width) - 50, g.buttonY, 100, 20, T("VDL_OK"));
  }
  ShowDialog(d);
  const int outcome = RunDialog(d, [&](int o) { return !(kind == 4 && o == kReturn); });
  if (withCheck && gui::IsGadget(check)) *checkValue = gui::GetGadgetState(check);
  ForgetCustomControl(check);
  EndDialog(d, false, parent);
  if (kind != 4) return 1;
  if (outcome == 0) return 6;
  if (outcome == 1 || outcome == kEscape) return 7;
  return 0;
}

Text SkinInputBox(int* confirmed, View preset, int parent) {
  if (!gui::IsWindow(parent)) parent = gui::GetActiveWindow();
  if (!gui::IsWindow(parent)) return Text();
  KeptBox& box = CategoryBox();
  DisableOthers(true);
  if (!PrepareKeptBox(box, T("VDL_Enter_Category_Name"), [](Dialog& d) {
        AddButton(d, 5, 82, 149, 22, T("VDL_OK"));
        AddButton(d, 156, 82, 149, 22, T("VDL_Cancel"));
      })) {
    DisableOthers(false);
    return Text();
  }
  gui::SetGadgetText(box.field, preset);
  ShowDialog(box.dialog);
  gui::SetActiveGadget(box.field);
  gui::SelectGadgetText(box.field);
  const int outcome = RunDialog(box.dialog, [](int) { return true; });
  Text result;
  if (outcome == kReturn || outcome == 0) {
    if (confirmed) *confirmed = 1;
    result = gui::GetGadgetText(box.field);
  }
  EndDialog(box.dialog, true, parent);
  return result;
}

Text SkinInputDialog(int* mode) {
  const int parent = gui::GetActiveWindow();
  KeptBox& box = AddressBox();
  DisableOthers(true);
  if (!PrepareKeptBox(box, T("VDL_Adress_of_Video"), [](Dialog& d) {
        AddButton(d, 5, 82, 99, 22, T("VDL_Play"));
        AddButton(d, 106, 82, 99, 22, T("VDL_Download"));
        AddButton(d, 207, 82, 99, 22, T("VDL_Cancel"));
      })) {
    DisableOthers(false);
    return Text();
  }
  gui::SetGadgetText(box.field, u"");
  ShowDialog(box.dialog);
  gui::SetActiveGadget(box.field);
  const int outcome = RunDialog(box.dialog, [](int) { return true; });
  Text result;
  if (outcome == kReturn || outcome == 0 || outcome == 1) {
    if (mode) *mode = outcome == 1 ? 2 : 1;
    result = gui::GetGadgetText(box.field);
  }
  EndDialog(box.dialog, true, parent);
  return result;
}

Text ConverterOfferAddress(View host, View edition, View systemLanguage, View uiLanguage) {
  return LinkTargetAddress(host, edition, systemLanguage, uiLanguage, u"packdl1");
}

int ConverterOfferWindow() {
  Program& p = P();
  const int parent = p.mainWindow;
  // Nothing fetched from the web is ever run here: the user gets the converter's download page
  // in the browser and installs it from there, as from any other maker's page.
  const Text address = ConverterOfferAddress(inet::Host("linktarget", u"http://www.tessaro.example"), p.edition,
                                             p.systemLanguageCode, p.uiLanguageCode);
  const bool opened = gui::OpenWithShell(address, false);  // the text below tells the user
  const Text text = opened ? T("VDL_Convelle_Page_Opened")
                           : txt::ReplaceString(T("VDL_Convelle_Page_Address"), u"<url>", address);
  SkinQuestionBox(T("VDL_Downloading"), text, 0, parent);
  if (gui::IsWindow(parent)) gui::SetActiveWindow(parent);
  ClipManager().converterOfferActive = 0;
  return 0;
}

void CloseKeptDialogs() {
  for (KeptBox* box : {&CategoryBox(), &AddressBox()}) {
    if (!gui::IsWindow(box->dialog.window)) continue;
    sys::CallByName<int>(Theme(), "CloseSkinWindow", box->dialog.skin);
    gui::CloseWindow(box->dialog.window);
    FreeButtons(box->dialog);
    *box = KeptBox{};
  }
}

namespace {

// The about window takes the new skin's shape, face, close picture and text colour.
void ReskinAboutBox() {
  const int about = About();
  if (!about || !gui::IsWindow(about)) return;
  if (!SkinLoaded() || !ShapeWindowToBitmap(about, Skin().aboutBackground)) {
    gui::SetWindowBackground(about, 0, false);
    gui::SetWindowShapeRoundRect(about, 12, 12);
  }
  // The title bar's close pictures follow the skin by themselves; the button is drawn anew on
  // the new background.
  if (gui::IsGadget(AboutButton())) RebuildImageButton(AboutButton(), T("VDL_Close"), AboutBackground());
  const gfx::Colour text = SkinLoaded() ? Skin().aboutText : gfx::Rgb(255, 255, 255);
  for (int g : AboutTexts())
    if (gui::IsGadget(g)) gui::SetGadgetColor(g, text);
  gui::RedrawWindow(about);
}

}  // namespace

int ShowAboutBox() {
  Program& p = P();
  const unsigned flags = gui::kWindowBorderless | gui::kWindowInvisible | gui::kWindowScreenCentred |
                         (p.settings.playersOnTop ? gui::kWindowTopmost : 0u);
  About() = gui::OpenWindow(gui::kAny, 0, 0, 420, 300, u"About", flags);
  if (!About()) return 0;
  gui::SetWindowColor(About(), gfx::Rgb(35, 35, 40));
  // The skin's about picture gives the window its shape and face.
  if (!SkinLoaded() || !ShapeWindowToBitmap(About(), Skin().aboutBackground)) gui::SetWindowShapeRoundRect(About(), 12, 12);
  gui::UseGadgetList(About());
  AboutClose() = gui::ImageGadget(gui::kAny, 396, 5, 18, 18, Pictures().close.normal);
  // Both close controls answer the pointer as the main window's do: the title bar's picture
  // button with its hover and pressed pictures, the skin's push button on the about face.
  TrackControlPlace(AboutClose(), ControlPlace{About(), {}});
  TrackPictureButton(AboutClose(), [] { return Pictures().close; }, CloseAboutWindow);
  AboutTexts().clear();
  auto text = [](int x, int y, int w, int h, View t) {
    const int g = gui::TextGadget(gui::kAny, x, y, w, h, t);
    gui::SetGadgetColor(g, SkinLoaded() ? Skin().aboutText : gfx::Rgb(255, 255, 255));
    AboutTexts().push_back(g);
    return g;
  };
  text(15, 85, 390, 40,
       Text(kMainWindowTitle) + u" (Version " + kVersion + u")\n\u00A9 Tessaro. All rights reserved.\n\n");
  AboutCaptions() = text(15, 145, 180, 100, AboutCaptionText());
  text(200, 145, 160, 100, u"Tessaro\nTessaro\nTessaro\n\nTessaro");
  AboutButton() = CreateImageButton(gui::kAny, 160, 260, 100, 20, T("VDL_Close"), 0, AboutBackground(), false);
  TrackControlPlace(AboutButton(), ControlPlace{About(), {}});
  gui::CloseGadgetList();
  static bool reskinned = false;
  if (!reskinned) {
    reskinned = true;
    AddReskinStep(ReskinAboutBox);
  }
  return About();
}

int AboutWindow() { return About(); }

int AboutCloseButton() { return About() && gui::IsWindow(About()) ? AboutButton() : 0; }

void RelabelAboutBox() {
  if (!About() || !gui::IsWindow(About())) return;
  if (gui::IsGadget(AboutCaptions())) gui::SetGadgetText(AboutCaptions(), AboutCaptionText());
  if (gui::IsGadget(AboutButton())) RebuildImageButton(AboutButton(), T("VDL_Close"), AboutBackground());
}

Text AboutCaptionsText() { return gui::IsGadget(AboutCaptions()) ? gui::GetGadgetText(AboutCaptions()) : Text(); }

void HandleAboutEvent(int window, int event, int gadget) {
  if (!About() || window != About()) return;
  // Its two close controls act on their release, in the pass that follows the pointer.
  (void)gadget;
  if (event == gui::kEventClose) gui::HideWindow(About(), true);
}

Text HelpTopicPath(View programFolder, View languageCode, int mainTab) {
  const char16_t* topic = mainTab == kTabOnline     ? u"OnlineVideo.htm"
                          : mainTab == kTabMyVideos ? u"MyVideos.htm"
                          : mainTab == kTabSettings ? u"Settings.htm"
                                                    : u"index.htm";
  // The help of a language is a folder of pages under lang/, named as its help file was.
  auto page = [&](View code) { return Text(programFolder) + u"lang/VDLH-" + Text(code) + u"/" + topic; };
  const Text own = page(languageCode);
  if (!languageCode.empty() && sys::FileSize(own) > 0) return own;
  return page(u"en-us");
}

void OpenHelp() {
  Program& p = P();
  const Text path = HelpTopicPath(p.programFolder, p.uiLanguageCode, Main().currentMainTab);
  if (!sys::FileExists(path)) return;
  // An opener that starts but finds no browser says so only by its status.
  const int parent = p.mainWindow;
  gui::OpenWithShell(path, true, [path, parent](int status) {
    v2::TestDumpLine("v1-events.txt", u"help failed " + txt::Str(int64_t(status)));
    SkinQuestionBox(T("VDL_Help"), v2::lang::HelpNotOpenedText(path, status), 0, parent);
  });
}

}  // namespace v1
