#include "vidrella1/ui/skin/skin_change.h"

#include <vector>

#include "platform/gui/gui.h"
#include "vidrella1/core/program_state.h"
#include "vidrella1/ui/skin/skin_buttons.h"
#include "vidrella1/ui/skin/skin_choice.h"
#include "vidrella1/ui/skin/skin_compose.h"
#include "vidrella1/ui/skin/skin_loader.h"
#include "vidrella1/ui/skin/skin_tabs.h"
#include "vidrella1/ui/window/main_window.h"

namespace v1 {

namespace {
std::vector<std::function<void()>> g_early, g_steps;
}  // namespace

void AddReskinStep(std::function<void()> step, bool beforeCompose) {
  (beforeCompose ? g_early : g_steps).push_back(std::move(step));
}

namespace {

void ReskinOpenWindows() {
  Program& p = P();
  const int main = p.mainWindow;
  const bool hasMain = main && gui::IsWindow(main);
  const int W = hasMain ? gui::WindowWidth(main) : MainBackground().width;
  const int H = hasMain ? gui::WindowHeight(main) : MainBackground().height;
  for (const auto& step : g_early) step();
  ComposeMainBackground(W, H, 1);
  const SkinRecord& s = Skin();
  if (hasMain) {
    gui::SetWindowShapeRoundRect(main, s.ellipseWidth, s.ellipseHeight);
    if (MainBackground().image) gui::SetWindowBackground(main, MainBackground().image, false);
  }
  // Buttons standing on the main background get their faces again; the others belong to
  // windows whose own steps rebuild them on their new backgrounds.
  const int background = MainBackground().image;
  // Buttons on a plain background (the settings page's) are made from the skin's faces alone.
  ForEachImageButton([&](ImageButton& b) {
    if (b.background == background || b.background == 0) RebuildImageButton(b.gadget, b.caption, b.background);
  });
  // The pictures every window takes from are made before the windows' own steps, so that a
  // window shows what was made for it and nothing is freed under it afterwards.
  RenderTabButtons(W, 1);
  RebuildStripImages(-1);
  for (const auto& step : g_steps) step();
  // The search tabs' pictures went with the old skin: the strip is laid out and drawn anew.
  if (hasMain) LayoutSearchTabs();
  if (p.themeLibrary)
    sys::CallByName<int>(p.themeLibrary, "SetSkin", static_cast<const char16_t*>(u"v1"),
                         static_cast<const char16_t*>(s.folder.c_str()),
                         static_cast<intptr_t>(hasMain ? gui::WindowID(main) : 0));
}

}  // namespace

void ApplySkinChange() {
  Program& p = P();
  const int main = p.mainWindow && gui::IsWindow(p.mainWindow) ? p.mainWindow : 0;
  if (main) gui::SetWindowCursor(main, gui::kCursorWait);
  FreeSkinImages();
  // The search tabs' cached pictures go with the old skin; the strip renders them again.
  FreeTabPictures();
  if (main) gui::DisableWindow(main, true);
  LoadSkin(p.settings.skinVariant);
  ReskinOpenWindows();
  if (main) gui::RedrawWindow(main);
  p.gridRedraw = 1;
  p.listChanged = 1;
  if (main) gui::DisableWindow(main, false);
  // Clicks that arrived while the pictures were stale are dropped, not handled afterwards.
  if (gui::Initialised()) {
    for (int i = 0; i < 100000 && gui::WindowEvent(); ++i) {
    }
    gui::FlushEvents();
  }
  if (main) gui::SetWindowCursor(main, gui::kCursorDefault);
}

bool ChooseSkinEntry(int index) {
  std::vector<SkinListEntry>& list = SkinList();
  if (index < 0 || index >= int(list.size())) return false;
  const SkinListEntry& e = list[size_t(index)];
  if (!e.selectable || e.generation != 0 || index == CurrentSkinIndex() || e.folder.empty()) return false;
  P().settings.skinVariant = e.folder;
  SetCurrentSkinIndex(index);
  ApplySkinChange();
  return true;
}

}  // namespace v1
