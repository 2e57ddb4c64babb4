/*
 * Opens, tracks and closes the floating player windows. CreatePlayerWindow builds the gadgets,
 * stores the record in the program's list, which owns it, and then sends it to the Flash host. A
 * close event only sets `closeRequested`; the window goes when ClosePlayerWindowsOnRequest runs,
 * so the event handler does not free the record it is working on.
 */
#include "vidrella1/ui/player_window.h"

#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "platform/gui/gui.h"
#include "vidrella1/core/flash_host.h"
#include "vidrella1/ui/ui_common.h"

namespace v1 {

namespace {

constexpr uint32_t kFrameColour = gfx::Rgb(40, 40, 46);

// The video container sits at 24, 34, so taking off 48 and 76 leaves margins of 24 at the right
// and 42 below: 800 x 600 gives 752 x 524.
void Layout(PlayerWindow& w) {
  w.videoWidth = w.width;
  w.videoHeight = w.height;
  w.innerWidth = w.videoWidth - 48;
  w.innerHeight = w.videoHeight - 76;
}

}  // namespace

PlayerWindow* CreatePlayerWindow(int width, int height, View title, PlayJob& job) {
  Program& p = P();
  auto rec = std::make_unique<PlayerWindow>();
  PlayerWindow& w = *rec;
  w.window = gui::OpenWindow(gui::kAny, 0, 0, width, height, title, gui::kWindowBorderless);
  if (!w.window) return nullptr;
  w.width = width;
  w.height = height;
  w.title = Text(title);
  w.job = &job;
  Layout(w);
  gui::SetWindowColor(w.window, kFrameColour);
  gui::SetWindowShapeRoundRect(w.window, 12, 12);
  gui::EnableWindowDrop(w.window, true, true);
  gui::UseGadgetList(w.window);
  w.closeButton = gui::ImageGadget(gui::kAny, w.videoWidth - 26, 5, 18, 18, ButtonImage(u"x", 18, 18));
  w.maximizeButton = gui::ImageGadget(gui::kAny, w.videoWidth - 49, 5, 18, 18, ButtonImage(u"+", 18, 18));
  w.minimizeButton = gui::ImageGadget(gui::kAny, w.videoWidth - 72, 5, 18, 18, ButtonImage(u"_", 18, 18));
  int caption = gui::TextGadget(gui::kAny, 33, 9, w.videoWidth - 110, 18, title);
  gui::SetGadgetColor(caption, gfx::Rgb(255, 255, 255));
  w.hostGadget = gui::ContainerGadget(gui::kAny, 24, 34, w.innerWidth, w.innerHeight, gui::kContainerNative);
  gui::CloseGadgetList();
  w.label = gui::TextGadget(gui::kAny, 40, static_cast<int>(w.videoHeight * 0.5 - 10), w.videoWidth - 80, 100, u"",
                            gui::kTextCenter);
  gui::SetGadgetColor(w.label, gfx::Rgb(220, 220, 220));
  gui::StickyWindow(w.window, p.settings.playersOnTop != 0);
  gui::HideWindow(w.window, false);
  w.hostXid = gui::GadgetID(w.hostGadget);
  PlayerWindow* raw = rec.get();
  p.players.push_back(std::move(rec));
  // Sent only now, when the record is in the list and holds `hostXid`. A result of -2 is kept as
  // the failure mark and also raises `flashFailed`; the window stays open and is returned either
  // way.
  raw->flashCreated = SendFlashCommand(1, raw) == -2 ? -2 : 1;
  if (raw->flashCreated == -2) p.flashFailed = 1;
  return raw;
}

PlayerWindow* FindPlayerWindow(int window) {
  for (auto& w : P().players)
    if (w->window == window) return w.get();
  return nullptr;
}

void SetPlayerLabel(PlayerWindow& w, View text) {
  if (gui::IsGadget(w.label)) gui::SetGadgetText(w.label, text);
}

void ClosePlayerWindow(PlayerWindow* w) {
  Program& p = P();
  if (!w) return;
  gui::HideWindow(w->window, true);
  // The command goes out while the window still exists, as the container given to the host lies
  // inside it. Erasing the record at the end destroys it, so the caller must not use `w`
  // afterwards.
  if (w->slot) SendFlashCommand(4, w);
  gui::CloseWindow(w->window);
  if (w->job) w->job->playerWindow = -1;
  p.players.remove_if([&](auto& r) { return r.get() == w; });
}

void ClosePlayerWindowsOnRequest() {
  Program& p = P();
  // Collected first because ClosePlayerWindow erases from `players`, which would break the
  // iterator of a loop over it.
  std::vector<PlayerWindow*> closing;
  for (auto& w : p.players)
    if (w->closeRequested.load() || !gui::IsWindow(w->window)) closing.push_back(w.get());
  for (PlayerWindow* w : closing) ClosePlayerWindow(w);
}

void HandlePlayerWindowEvent(int window, int event, int, int gadget) {
  PlayerWindow* w = FindPlayerWindow(window);
  if (!w) return;
  if (event == gui::kEventClose) w->closeRequested = 1;
  // Gadget 0 is ruled out, so it cannot match a button whose id is 0.
  if ((event == gui::kEventLeftDown || event == gui::kEventGadget) && gadget) {
    if (gadget == w->closeButton) w->closeRequested = 1;
    if (gadget == w->minimizeButton) gui::MinimizeWindow(w->window);
    if (gadget == w->maximizeButton) {
      if (w->maximized) gui::RestoreWindow(w->window);
      else gui::MaximizeWindow(w->window);
      w->maximized = !w->maximized;
    }
  }
}

}  // namespace v1
