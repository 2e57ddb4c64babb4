/*
 * Turns a press on one of the player's buttons into a command word for the video manager or a
 * direct call on the player. Most actions need a playing clip (playerState 2), while the overview
 * and information icons work in any state. The result only says whether the slot is one of the
 * player's, so a press that did nothing still gives true.
 */
#include "vidrella2/ui/player/player_icons.h"

#include "platform/gui/gui.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/main_process.h"
#include "vidrella2/ui/menus/category_popup.h"
#include "vidrella2/ui/frame/main_frame.h"
#include "vidrella2/ui/player/player_page.h"
#include "vidrella2/ui/player/player_window.h"
#include "vidrella2/ui/frame/skin_gadgets.h"

namespace v2::ui {

namespace {

void Send(MainDispatcher& d, txt::View word) {
  if (d.hooks.send) d.hooks.send(txt::Text(word) + kWordSeparator);
}

// The chooser opens above the icon and keeps the wall still while it is open.
void OpenChooserAbove(MainDispatcher& d, int slot) {
  const SkinButton& b = Buttons()[size_t(slot)];
  CategoryPopup& p = TheCategoryPopup();
  // The list is fetched when an entry is chosen, not when the chooser opens. The callback holds a
  // reference to the dispatcher, which must outlive it.
  p.take = [&d](int entry) { AddToCategoryEntry(d, wall::CategoryPopupList(), entry); };
  p.tell = MainFrame().tellManager;
  const int x = gui::IsWindow(kMainWindow) ? gui::WindowX(kMainWindow) : 0;
  const int y = gui::IsWindow(kMainWindow) ? gui::WindowY(kMainWindow) : 0;
  // The button's place is relative to the window, so the window's origin is added: a window at x
  // 100 and an icon at 40 open the chooser at 140.
  OpenCategoryPopup(p, 3, x + int(b.x), y + int(b.y) - 2, d.categories, kMainWindow);
}

}  // namespace

void SetClipInformation(MainDispatcher& d, bool shown) {
  d.clipInfos = shown;
  Send(d, shown ? u"showclipinfos" : u"hideclipinfos");
  // The new state is stored before this call, and a player not yet placed is left alone.
  if (d.player.windowPlaced && d.player.st.playerState == 2) PlacePlayer(d);
}

bool PlayerButtonClicked(MainDispatcher& d, int slot) {
  MainPlayer& p = d.player;
  const bool loaded = p.st.playerState == 2;
  if (slot == kButtonPlay || slot == kButtonPause) {
    if (loaded) SetPlaying(p.st, p.record, MakePlayerHooks(d), slot == kButtonPlay, true);
    return true;
  }
  if (slot < kButtonIcon0 || slot > kButtonIcon6) return false;
  // Slots map to icon numbers by subtraction, so the seven icon slots must stay consecutive and in
  // the skin's icon order.
  switch (slot - int(kButtonIcon0)) {
    case skin::kIconOverview:
      Send(d, u"stopplayview");
      break;
    case skin::kIconFullscreen:
      if (loaded) PlayerWindowLoop(d);
      break;
    case skin::kIconFavourite:
      if (loaded) OpenChooserAbove(d, slot);
      break;
    case skin::kIconDownloadManager:
      if (loaded && !p.pageUrl.empty()) SendClipDownload(d);
      break;
    case skin::kIconCopyUrl:
      if (loaded) gui::SetClipboardText(p.pageUrl);
      break;
    case skin::kIconOpenWebsite:
      if (loaded && !p.pageUrl.empty()) gui::OpenWithShell(p.pageUrl);
      break;
    case skin::kIconInfo:
      SetClipInformation(d, !d.clipInfos);
      break;
    default:
      break;
  }
  return true;
}

}  // namespace v2::ui
