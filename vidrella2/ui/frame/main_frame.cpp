#include "vidrella2/ui/frame/main_frame.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/gfx/fonts.h"
#include "platform/screen/screen.h"
#include "platform/screen/sprite.h"
#include "vidrella2/core/language_texts.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/ui/dialogs/dialogs.h"
#include "vidrella2/ui/dispatch/dispatcher.h"
#include "vidrella2/ui/frame/frame_paint.h"
#include "vidrella2/ui/frame/search_hint.h"
#include "vidrella2/ui/skin/skin_file.h"
#include "vidrella2/ui/frame/skin_gadgets.h"
#include "vidrella2/ui/frame/tab_strip.h"
#include "vidrella2/ui/skin/tiled_background.h"

namespace v2::ui {

namespace {

MainFrameState g_frame;

void Sleep1() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// The resize loop's pass over the toolkit: what arrives meanwhile (a close request, a shortcut,
// a drop) waits for the main loop, which takes it once the button is up; the main window's own
// size changes are the loop's doing, laid out as it goes, and are not handed on.
void PumpDuringResize() {
  for (int event = gui::WindowEvent(); event != 0; event = gui::WindowEvent()) {
    if (event == gui::kEventSizeOrActivate && gui::EventType() == gui::kTypeSize && gui::EventWindow() == g_frame.window)
      continue;
    gui::KeepEvent();
  }
}

// The left press a move or resize follows: held until its release comes through the queue, or
// until the button is seen up (a release no window of ours heard of).
struct HeldPress {
  gui::PressReader after;
  bool released = false;
  bool Held() {
    for (gui::Press p; !released && gui::NextPress(after, p);) released = p.button == 1 && !p.down;
    return !released && gui::MouseButtonDown(1);
  }
};

// The search edit lies in the title strip and takes its own presses (the caret, a selection, a
// word chosen by a double click): only the strip around it moves and maximises the window.
bool InSearchEdit(int x, int y) {
  const MainFrameState& f = g_frame;
  if (!f.searchEdit || !gui::IsGadget(f.searchEdit) || gui::GadgetHidden(f.searchEdit)) return false;
  const int gx = gui::GadgetX(f.searchEdit), gy = gui::GadgetY(f.searchEdit);
  return x >= gx && y >= gy && x < gx + gui::GadgetWidth(f.searchEdit) && y < gy + gui::GadgetHeight(f.searchEdit);
}

void ApplyBackground() {
  MainFrameState& f = g_frame;
  const skin::MainSkin& m = skin::Main();
  if (f.window) SetWindowBackColor(f.window, m.background);
  if (f.childPanel && gui::IsGadget(f.childPanel)) gui::SetGadgetColor(f.childPanel, 0, m.background);
}

// The search edit lies on the skin's search field: its background is the piece of the window's
// header under it, the search strip drawn over the header strip, so the field shows through the
// edit as the skin draws it.
void PatternSearchEdit() {
  MainFrameState& f = g_frame;
  if (!f.searchEdit || !gui::IsGadget(f.searchEdit)) return;
  const skin::MainSkin& m = skin::Main();
  FrameState& fs = Frame();
  const FrameLayout l = ComputeFrameLayout(fs.width, fs.height, m.titleBarHeight, m.bottomBarHeight);
  const int w = l.searchEdit.width, h = l.searchEdit.height;
  int pattern = gfx::CreateImage(gfx::kAny, w, h);
  if (pattern && gfx::StartDrawing(gfx::ImageOutput(pattern))) {
    gfx::Box(0, 0, w, h, m.background);
    if (fs.headerStrip) gfx::DrawAlphaImage(fs.headerStrip, -l.searchEdit.x, -l.searchEdit.y);
    // The header draws the search strip at (310, 22).
    if (fs.searchStrip) gfx::DrawAlphaImage(fs.searchStrip, 310 - l.searchEdit.x, 22 - l.searchEdit.y);
    gfx::StopDrawing();
  }
  gui::SetGadgetPattern(f.searchEdit, pattern);
  if (pattern) gfx::FreeImage(pattern);
  ColourSearchEdit();
}

void LoadFonts() {
  FrameState& fs = Frame();
  if (!fs.font8) fs.font8 = gfx::LoadFont(gfx::kAny, u"Arial", 8);
  if (!fs.font10) fs.font10 = gfx::LoadFont(gfx::kAny, u"Arial", 10);
}

void CloseSkinnedDialogs() {
  MainFrameState& f = g_frame;
  for (int i = 0; i < 2; ++i) {
    if (!f.dialogWindow[i]) continue;
    if (f.themeLibrary) sys::CallByName<int>(*f.themeLibrary, "CloseSkinWindow", f.dialogTheme[i]);
    if (gui::IsWindow(f.dialogWindow[i])) gui::CloseWindow(f.dialogWindow[i]);
    f.dialogWindow[i] = 0;
    f.dialogTheme[i] = 0;
  }
}

// Buttons, pictures and strips for the current skin and size.
void RebuildFrame(int w, int h) {
  Gadgets().maximized = g_frame.maximized;
  PlaceMainWindowGadgets(w, h);
  DrawWindowFrame(w, h, true, false);
  SetAllRedrawFlags();
  PatternSearchEdit();
}

}  // namespace

// The hint shows in the skin's dimmer colour, what the user typed in the active one; the
// background stays the field's picture (PatternSearchEdit).
void ColourSearchEdit() {
  MainFrameState& f = MainFrame();
  if (!f.searchEdit || !gui::IsGadget(f.searchEdit)) return;
  const skin::MainSkin& m = skin::Main();
  const gfx::Colour front = TheDispatcher().searchPlaceholder ? m.searchDefaultColour : m.searchActiveColour;
  gui::SetGadgetColor(f.searchEdit, front & 0xFFFFFF, -1);
}

MainFrameState& MainFrame() { return g_frame; }

FrameLayout ComputeFrameLayout(int w, int h, int titleBarHeight, int bottomBarHeight) {
  FrameLayout l;
  // The result tab strip takes a band above the video manager's window.
  int top = titleBarHeight + 27 + kTabStripBand;
  l.childPanel = {8, top, std::max(1, w - 16), std::max(1, h - bottomBarHeight - top)};
  l.searchEdit = {335, 26, std::max(1, w - 500), 16};
  l.searchCut = {335, 26, w - 165 - 335, 42 - 26};
  l.clientCut = {8, top, w - 16, h - bottomBarHeight - top};
  return l;
}

void SetWindowShape(int width, int height, bool redraw, bool apply) {
  MainFrameState& f = g_frame;
  const skin::MainSkin& m = skin::Main();
  FrameLayout l = ComputeFrameLayout(width, height, m.titleBarHeight, m.bottomBarHeight);
  if (!f.window || !gui::IsWindow(f.window)) return;
  if (f.childPanel && gui::IsGadget(f.childPanel))
    gui::ResizeGadget(f.childPanel, l.childPanel.x, l.childPanel.y, l.childPanel.width, l.childPanel.height);
  if (f.searchEdit && gui::IsGadget(f.searchEdit))
    gui::ResizeGadget(f.searchEdit, l.searchEdit.x, l.searchEdit.y, l.searchEdit.width, l.searchEdit.height);
  if (apply) gui::ResizeWindow(f.window, f.rect.x, f.rect.y, width, height);
  // A maximised window fills its work area: square corners there.
  if (f.maximized) gui::ClearWindowShape(f.window);
  else gui::SetWindowShapeRoundRect(f.window, 20, 20);
  if (redraw) gui::RedrawWindow(f.window);
}

bool CreateMainWindow(int window, int screenGadget, int childPanel, int searchEdit, txt::View skin, int x, int y,
                      int width, int height) {
  MainFrameState& f = g_frame;
  // The start-up may have loaded the skin already to decide between the frame and the plain window.
  if (skin::Main().name.empty() && skin::LoadMainSkin(skin).empty()) return false;
  f.window = window;
  f.screenGadget = screenGadget;
  f.childPanel = childPanel;
  f.searchEdit = searchEdit;
  width = std::max(width, f.minWidth);
  height = std::max(height, f.minHeight);
  f.rect = {x, y, width, height};
  LoadFonts();
  gui::ResizeWindow(window, x, y, width, height);
  ApplyBackground();
  if (screenGadget && gui::IsGadget(screenGadget)) gui::HideGadget(screenGadget, false);
  // The first section is the one shown at start.
  Frame().headerButtons[0].state = 2;
  Frame().headerButtons[0].alpha = {0, 0, 255};
  RebuildFrame(width, height);
  SetWindowShape(width, height, false, false);
  RedrawAllViews();
  return true;
}

void MainWindowResized(int width, int height) {
  MainFrameState& f = g_frame;
  if (width < 1 || height < 1) return;
  f.rect.width = width;
  f.rect.height = height;
  if (f.window && gui::IsWindow(f.window)) {
    f.rect.x = gui::WindowX(f.window);
    f.rect.y = gui::WindowY(f.window);
  }
  Gadgets().maximized = f.maximized;
  PlaceMainWindowGadgets(width, height);
  DrawWindowFrame(width, height, false, false);
  SetAllRedrawFlags();
  SetWindowShape(width, height, false, false);
  RedrawAllViews();
}

void ApplySkinV2(txt::View skinName) {
  MainFrameState& f = g_frame;
  FrameState& fs = Frame();
  FreeButtonRecords();
  FreeFramePictures();
  skin::FreeMainSkin();
  txt::Text loaded = skin::LoadMainSkin(skinName);
  ApplyBackground();
  RebuildFrame(fs.width, fs.height);
  SetWindowShape(fs.width, fs.height, true, false);
  RedrawAllViews();
  CloseSkinnedDialogs();
  if (f.themeLibrary && f.window) {
    sys::CallByName<int>(*f.themeLibrary, "SetSkin", static_cast<const char16_t*>(u"v2"),
                         (loaded.empty() ? txt::Text(skinName) : loaded).c_str(), intptr_t(gui::WindowID(f.window)));
  }
}

void CloseSkinWindows() {
  if (!g_frame.window) return;
  // The tab and section captions in the new language; the untitled tabs take their caption
  // from the language as they are painted.
  RenderLanguageCaptions();
  RenderSearchHint();
  SetAllRedrawFlags();
  RedrawAllViews();
  CloseSkinnedDialogs();
}

bool ReloadMainSkin() {
  MainFrameState& f = g_frame;
  FrameState& fs = Frame();
  unsigned long host = screen::IsScreenOpen() ? screen::ScreenHostWindow() : 0;
  if (!host && f.screenGadget && gui::IsGadget(f.screenGadget)) host = gui::GadgetID(f.screenGadget);
  screen::CloseScreen();
  bool opened = screen::OpenScreen(host, 2000, 2000);
  for (int size = 2000; !opened && size > 600; size -= 100) {
    opened = screen::OpenScreen(host, size, size);
    if (!opened) Sleep1();
  }
  if (!opened) return false;
  txt::Text name = skin::Main().name.empty() ? txt::Text(skin::kDefaultSkin) : skin::Main().name;
  FreeButtonRecords();
  FreeFramePictures();
  skin::FreeMainSkin();
  skin::LoadMainSkin(name);
  fs.deviceOk = true;
  RebuildFrame(fs.width, fs.height);
  RedrawAllViews();
  return true;
}

void ToggleMainWindowMaximized() {
  MainFrameState& f = g_frame;
  if (!f.window || gui::WindowMinimized(f.window)) return;
  if (!f.maximized) {
    f.restored = {gui::WindowX(f.window), gui::WindowY(f.window), gui::WindowWidth(f.window),
                  gui::WindowHeight(f.window)};
    gui::Rect work = gui::WorkArea(std::max(0, gui::WindowMonitor(f.window)));
    f.maximized = true;
    f.rect = work;
  } else {
    f.maximized = false;
    f.rect = f.restored;
  }
  gui::ResizeWindow(f.window, f.rect.x, f.rect.y, f.rect.width, f.rect.height);
  MainWindowResized(f.rect.width, f.rect.height);
  SetWindowShape(f.rect.width, f.rect.height, true, false);
  gui::SetActiveWindow(f.window);
}

WindowPlacement MainWindowPlacement(int window) {
  const MainFrameState& f = g_frame;
  WindowPlacement p;
  p.rect = {gui::WindowX(window), gui::WindowY(window), gui::WindowWidth(window), gui::WindowHeight(window)};
  if (f.window && f.window == window) {
    p.maximized = f.maximized;
    if (f.maximized) p.rect = f.restored;
  } else {
    p.maximized = gui::WindowMaximized(window);
  }
  return p;
}

gui::Rect ResizeRect(const gui::Rect& start, int code, int dx, int dy, int minWidth, int minHeight) {
  int left = start.x, top = start.y, right = start.x + start.width, bottom = start.y + start.height;
  bool moveLeft = code == 0 || code == 4 || code == 6;
  bool moveRight = code == 1 || code == 5 || code == 7;
  bool moveTop = code == 2 || code == 4 || code == 5;
  bool moveBottom = code == 3 || code == 6 || code == 7;
  if (moveLeft) left = std::min(left + dx, right - minWidth);
  if (moveRight) right = std::max(right + dx, left + minWidth);
  if (moveTop) top = std::min(top + dy, bottom - minHeight);
  if (moveBottom) bottom = std::max(bottom + dy, top + minHeight);
  return {left, top, right - left, bottom - top};
}

int ResizeEdgeAt(int x, int y, int width, int height, int grip) {
  bool l = x < grip, r = x >= width - grip, t = y < grip, b = y >= height - grip;
  if (t && l) return 4;
  if (t && r) return 5;
  if (b && l) return 6;
  if (b && r) return 7;
  if (l) return 0;
  if (r) return 1;
  if (t) return 2;
  if (b) return 3;
  return -1;
}

void DragMoveWindow(const gui::PressReader& after, int pressX, int pressY) {
  MainFrameState& f = g_frame;
  HeldPress press{after};
  if (!f.window) return;
  if (f.tellManager) f.tellManager(u"pause");
  gui::CaptureMouse(f.window);
  gui::DisableWindow(f.window, true);
  // The point pressed stays under the pointer, also when the pointer moved on before the
  // press was read.
  const int grabX = pressX, grabY = pressY;
  while (press.Held()) {
    int x = gui::DesktopMouseX() - grabX, y = gui::DesktopMouseY() - grabY;
    if (x != f.rect.x || y != f.rect.y) {
      f.rect.x = x;
      f.rect.y = y;
      gui::ResizeWindow(f.window, x, y, -1, -1);
    }
    // The toolkit moves and paints; what arrives meanwhile waits for the main loop.
    gui::PumpEvents();
    Sleep1();
  }
  if (f.tellManager) f.tellManager(u"resume");
  gui::DisableWindow(f.window, false);
  gui::ReleaseMouse();
  gui::SetActiveWindow(f.window);
}

void ResizeByDrag(int code, const gui::PressReader& after, int pressX, int pressY) {
  MainFrameState& f = g_frame;
  if (!f.window || code < 0 || code > 7) return;
  HeldPress press{after};
  gui::CaptureMouse(f.window);
  gui::Rect start{gui::WindowX(f.window), gui::WindowY(f.window), gui::WindowWidth(f.window),
                  gui::WindowHeight(f.window)};
  const int mx = start.x + pressX, my = start.y + pressY;
  while (press.Held()) {
    gui::Rect r = ResizeRect(start, code, gui::DesktopMouseX() - mx, gui::DesktopMouseY() - my, f.minWidth, f.minHeight);
    if (r.x != f.rect.x || r.y != f.rect.y || r.width != f.rect.width || r.height != f.rect.height) {
      f.rect = r;
      gui::ResizeWindow(f.window, r.x, r.y, r.width, r.height);
      MainWindowResized(r.width, r.height);
    }
    if (f.dispatchOnce) f.dispatchOnce();
    Sleep1();
    PumpDuringResize();
  }
  gui::ReleaseMouse();
  gui::DisableWindow(f.window, false);
  EndResize();
  gui::ReturnKeptEvents();
}

void EndResize() {
  MainFrameState& f = g_frame;
  f.maximized = false;
  Gadgets().maximized = false;
  MainWindowResized(f.rect.width, f.rect.height);
}

txt::Text HelpFilePath(txt::View programFolder, txt::View languageCode, int page) {
  static const char16_t* const kTopics[] = {u"OnlineVideo.htm", u"MyVideos.htm", u"Settings.htm", u"Internet.htm"};
  txt::Text topic = page >= 0 && page < 4 ? kTopics[page] : u"index.htm";
  for (txt::View code : {languageCode, txt::View(u"en-us")}) {
    if (code.empty()) continue;
    txt::Text path = txt::Text(programFolder) + u"lang/VDLH-" + txt::Text(code) + u"/" + topic;
    if (sys::FileSize(path) > 0) return path;
  }
  return u"";
}

bool OpenHelp(int page) {
  txt::Text path = HelpFilePath(sys::ProgramFolder(), lang::State().languageCode, page);
  const Text target = path.empty() ? Text() : txt::FromUtf8(sys::ResolvePath(path));
  // This message is the only one: the opener's own report would come on top of it.
  // An opener that starts but finds no browser says so only by its status.
  auto failed = [target](int status) {
    v2::TestDumpLine("main.log", u"help failed " + txt::Str(int64_t(status)));
    SkinNotice(LocalText("VDL_Help"), lang::HelpNotOpenedText(target, status));
  };
  if (!target.empty() && gui::OpenWithShell(target, false, failed)) return true;
  // A help button that does nothing leaves the user guessing: say why nothing opens.
  v2::TestDumpLine("main.log", u"help failed");
  SkinNotice(LocalText("VDL_Help"), target.empty() ? Text(u"The help pages are not installed.") : gui::OpenerMissingText(target));
  return false;
}

void SetWindowAlpha(int window, int alpha) { gui::SetWindowOpacity(window, std::clamp(alpha, 0, 255)); }

float FadeStep(float alpha, float step, float target) { return std::min(target, alpha + std::max(0.0f, step)); }

void FadeWindow(int window, int x, int y, int width, int height, const std::function<void(txt::View)>& tell) {
  // The wall stands still while a popup fades in over it.
  if (tell) tell(u"pause");
  Sleep1();
  gui::ResizeWindow(window, x, y, width, height);
  SetWindowAlpha(window, 0);
  gui::HideWindow(window, false);
  gui::RedrawWindow(window);
}

void BeginModal(bool on) {
  MainFrameState& f = g_frame;
  if (f.modalLock || on == f.modal || !f.window) return;
  f.modal = on;
  gui::DisableWindow(f.window, on);
  if (on) gui::CaptureMouse(f.window);
  else gui::ReleaseMouse();
}

double MainWindowWheel(int delta) {
  g_frame.wheelNotches = double(int16_t(delta)) / 120.0;
  return g_frame.wheelNotches;
}

int ButtonAt(int x, int y) {
  const auto& buttons = Buttons();
  for (int i = kButtonCount - 1; i >= 0; --i) {
    const SkinButton& b = buttons[size_t(i)];
    // A disabled button takes no clicks.
    if (!b.made || b.value != 0 || b.state == 3) continue;
    int sprite = b.sprites[size_t(b.state)] ? b.sprites[size_t(b.state)] : b.sprites[0];
    if (!sprite) continue;
    int bx = int(std::lround(b.x)), by = int(std::lround(b.y));
    if (x >= bx && y >= by && x < bx + screen::SpriteWidth(sprite) && y < by + screen::SpriteHeight(sprite)) return i;
  }
  return -1;
}

int FrameHitCode(int x, int y, int width, int height, bool maximized) {
  if (x < 0 || y < 0 || x >= width || y >= height) return kFrameNone;
  if (!maximized) {
    int edge = ResizeEdgeAt(x, y, width, height, 8);
    if (edge >= 0) return edge;
  }
  return y < 60 ? kFrameTitle : kFrameNone;
}

int MainFrameMouseDown(int x, int y, const gui::PressReader& after) {
  MainFrameState& f = g_frame;
  if (!f.window) return kFrameNone;
  int hit = ButtonAt(x, y);
  switch (hit) {
    case kButtonMinimize:
      gui::MinimizeWindow(f.window);
      return kFrameHandled;
    case kButtonMaximize:
    case kButtonRestore:
      ToggleMainWindowMaximized();
      return kFrameHandled;
    case -1:
      break;
    default:
      return hit;
  }
  if (InSearchEdit(x, y)) return kFrameNone;
  int code = FrameHitCode(x, y, gui::WindowWidth(f.window), gui::WindowHeight(f.window), f.maximized);
  if (code >= 0) {
    ResizeByDrag(code, after, x, y);
    return kFrameHandled;
  }
  if (code == kFrameTitle && !f.maximized) {
    DragMoveWindow(after, x, y);
    return kFrameHandled;
  }
  return kFrameNone;
}

int FrameCursor(int code) {
  switch (code) {
    case 0: case 1: return gui::kCursorSizeWE;
    case 2: case 3: return gui::kCursorSizeNS;
    case 4: case 7: return gui::kCursorSizeNWSE;
    case 5: case 6: return gui::kCursorSizeNESW;
    default: return gui::kCursorDefault;
  }
}

void UpdateFrameCursor(int desktopX, int desktopY) {
  const MainFrameState& f = g_frame;
  if (!f.window || !gui::IsWindow(f.window)) return;
  int code = FrameHitCode(desktopX - gui::WindowX(f.window), desktopY - gui::WindowY(f.window),
                          gui::WindowWidth(f.window), gui::WindowHeight(f.window), f.maximized);
  int cursor = FrameCursor(code);
  if (gui::GetWindowCursor(f.window) != cursor) gui::SetWindowCursor(f.window, cursor);
}

bool MainFrameDoubleClick(int x, int y) {
  MainFrameState& f = g_frame;
  if (!f.window || ButtonAt(x, y) >= 0 || InSearchEdit(x, y)) return false;
  if (FrameHitCode(x, y, gui::WindowWidth(f.window), gui::WindowHeight(f.window), f.maximized) != kFrameTitle) {
    return false;
  }
  ToggleMainWindowMaximized();
  return true;
}

}  // namespace v2::ui
