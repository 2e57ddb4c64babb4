#include "vidrella1/app/media_services.h"

#include "platform/inet/hosts.h"
#include "vidrella1/core/adverts.h"
#include "vidrella1/core/clip_manager.h"
#include "vidrella1/core/language.h"
#include "vidrella1/core/program_state.h"
#include "vidrella1/ui/dialogs/skinned_dialogs.h"
#include "vidrella1/ui/menus/menu_commands.h"
#include "vidrella1/ui/skin/skin_change.h"
#include "vidrella1/ui/skin/skin_compose.h"
#include "vidrella1/ui/window/internet_items.h"

namespace v1 {

void StartMediaServices() {
  Program& p = P();
  // The built-in banner leads to the donation page once the texts name it, else to the maker.
  const Text target = p.linkTarget.empty() ? inet::Host("linktarget", u"http://www.tessaro.example") : p.linkTarget;
  InitAdverts(target, p.settings.lastAdvertNumber);
  SetBuiltInBanner(T("VDL_Support_us"), target);
  StartAdFeed();
  ReadPlayerSetting();
  FindConverterProgram();
  ClipManager().ask = [](View title, View text) { return SkinQuestionBox(title, text, 4, P().mainWindow); };
  ClipManager().openOfferWindow = [] { ConverterOfferWindow(); };
  BindInternetLibrary();
}

void BuildMediaMenus() {
  BuildMainMenu();
  BuildFixedMenus();
  RenderInternetTabItems();
  static bool registered = false;
  if (!registered) {
    // The download manager takes on the new skin as well.
    AddReskinStep([] { SendClipManagerState(); });
    registered = true;
  }
}

void MediaPass() {
  Program& p = P();
  if (AdvertPass()) RedrawBannerBox();
  if (p.passCounter % 15 == 1) ImportDownloadFavourites();
}

}  // namespace v1
