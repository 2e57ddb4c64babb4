/*
 * Changes the language of the running program and carries the new texts into what is already on
 * screen. SelectLanguageRow switches the language, copies its code into the shared program state
 * and the settings, loads the strings and then calls ApplyLanguage. That order matters, because
 * ApplyLanguage reads the code from the program state and its captions through T().
 */
#include "vidrella1/app/language_choice.h"

#include "platform/gui/gui.h"
#include "platform/inet/hosts.h"
#include "vidrella1/core/adverts.h"
#include "vidrella1/core/clip_manager.h"
#include "vidrella1/core/favourites.h"
#include "vidrella1/core/language.h"
#include "vidrella1/core/portal_host.h"
#include "vidrella1/core/program_state.h"
#include "vidrella1/ui/dialogs/skinned_dialogs.h"
#include "vidrella1/ui/menus/menu_commands.h"
#include "vidrella1/ui/player/player_window.h"
#include "vidrella1/ui/results/ui_common.h"
#include "vidrella1/ui/skin/skin_buttons.h"
#include "vidrella1/ui/window/command_buttons.h"
#include "vidrella1/ui/window/internet_items.h"
#include "vidrella1/ui/window/main_window.h"
#include "vidrella2/core/language_texts.h"
#include "vidrella2/core/process_state.h"

namespace v1 {

namespace {

// A picture button gets a new picture with the caption at its own size.
void RelabelButton(int gadget, txt::View caption) {
  // A gadget of 0, one that no longer exists or one without a picture button record is passed
  // over, so callers need not check first.
  if (const ImageButton* b = gadget && gui::IsGadget(gadget) ? FindImageButton(gadget) : nullptr)
    RebuildImageButton(gadget, caption, b->background);
}

}  // namespace

bool SelectLanguageRow(int row) {
  // The main loop calls this for clicks as well as selection changes, so picking the current row
  // again ends here without a reload.
  if (row < 0 || row == CurrentLanguageIndex()) return false;
  if (!v2::lang::SwitchLanguage(row)) return false;
  P().uiLanguageCode = v2::lang::State().languageCode;
  // The choice is what the settings file keeps for the next start.
  P().settings.languageCode = P().uiLanguageCode;
  LoadLanguageStrings();
  ApplyLanguage();
  v2::TestDumpLine("v1-events.txt", u"language " + P().uiLanguageCode);
  return true;
}

Text ResultCountLabel(int count, txt::View previous) {
  Text label = ResultsStatusText(count);
  // An empty status text keeps what the label already shows instead of blanking it.
  return label.empty() ? Text(previous) : label;
}

void ApplyLanguage() {
  Program& p = P();
  // The download manager shows its own dialogs in the new language.
  SendLanguageTexts();
  p.linkTarget = LinkTargetAddress(inet::Host("linktarget", u"http://www.tessaro.example"), p.edition,
                                   p.systemLanguageCode, p.uiLanguageCode);
  SetBuiltInBanner(T("VDL_Support_us"), p.linkTarget);
  // Banners of this language already loaded need no new feed.
  bool loaded = false;
  // Case does not count, so "DE" matches "de"; a banner that names no language never matches.
  for (const AdRecord& banner : Adverts().banners)
    if (!banner.ad.language.empty() && txt::LCase(banner.ad.language) == txt::LCase(p.uiLanguageCode)) loaded = true;
  if (loaded) {
    Adverts().selectionAllowed = 1;
    SelectAdvert(1);
  } else {
    // Until the feed brings something, the first banner held stands in, or none if the list is
    // empty.
    Adverts().current = Adverts().banners.empty() ? nullptr : &Adverts().banners.front();
    StartAdFeed();
  }
  if (gui::Initialised()) CloseKeptDialogs();
  for (auto& category : Favs().categories)
    if (category->isDownloadCategory) category->name = T("VDL_Downloads");
  // Runs after the renaming above, so that rebuilt menus can pick up the new category name.
  if (Favs().rebuildMenus) Favs().rebuildMenus();
  if (p.mainWindow) {
    MainWindow& m = Main();
    RelabelMainWindow();
    RelabelAboutBox();
    // A notice of a video behind a log-in takes the new texts.
    for (auto& w : p.players)
      if (LockedNoticeShown(*w, nullptr, nullptr)) ShowLockedNotice(*w);
    LayoutSearchTabs();
    FillSkinList();
    FillLanguageList(m.languageList);
  }
  for (auto& portal : p.portals) {
    if (portal->searchLabel) gui::SetGadgetText(portal->searchLabel, T("VDL_SearchDP"));
    RelabelButton(portal->searchButton, T("VDL_Search"));
    if (portal->advancedButton) RelabelButton(portal->advancedButton, T("VDL_Advanced_search"));
    if (portal->statusText)
      gui::SetGadgetText(portal->statusText,
                         ResultCountLabel(portal->resultCount, gui::GetGadgetText(portal->statusText)));
    // Only a flag: the main loop counts it as work in hand and does not go to rest while it is
    // set.
    portal->redraw = 1;
    SendLanguageToPlugin(*portal);
  }
  if (p.mainWindow) {
    BuildMainMenu();
    BuildFixedMenus();
    RenderInternetTabItems();
  }
  for (auto& w : p.players)
    if (gui::IsWindow(w->window)) gui::RedrawWindow(w->window);
  p.gridRedraw = 1;
}

}  // namespace v1
