/*
 * Keeps the manager's captions, page texts and wall pictures in step with its skin and language.
 * Restyling, text changes and rebuilding share one caption pass, which also asks the wall for a
 * redraw. A skin choice runs release, choose, take, restyle in that order, so that nothing is
 * drawn from the old skin's pictures.
 */
#include "vidrella2/ui/wall/manager_sprites.h"

#include "platform/text/text.h"
#include "vidrella2/core/language_texts.h"
#include "vidrella2/core/plugin_host.h"
#include "vidrella2/core/video_manager_state.h"
#include "vidrella2/ui/dialogs/about_box.h"
#include "vidrella2/ui/skin/skin_file.h"
#include "vidrella2/ui/pages/skin_language_page.h"
#include "vidrella2/ui/skin/skin_list.h"
#include "vidrella2/ui/wall/tabs_categories.h"
#include "vidrella2/ui/wall/wall_draw.h"
#include "vidrella2/ui/wall/wall_model.h"
#include "vidrella2/ui/wall/wall_portals.h"

namespace v2::ui {

namespace {

void DrawAllCaptions() {
  for (int c = 0; c < int(tabs::Categories().size()); ++c) tabs::DrawCategoryCaption(c);
  DrawCurrentPortalCaptions();
  wall::Wall().redraw = 1;
}

}  // namespace

void CreateManagerSprites() {
  wall::TakeDialogSkin();
  wall::EnsureWallSkin();
}

void RebuildManagerSprites() {
  DrawAllCaptions();
  wall::RebuildWallList();
}

void RenderManagerTexts() {
  const int d = tabs::DownloadCategory();
  // The index may be negative or beyond the list, and then only the name update is skipped; the
  // captions are still drawn.
  if (d >= 0 && size_t(d) < tabs::Categories().size()) {
    tabs::Category& c = tabs::Categories()[size_t(d)];
    const txt::Text& name = lang::Get("VDL_Downloads");
    // An empty text leaves the old name standing, and an unchanged one keeps the measured width.
    if (!name.empty() && name != c.record.name) {
      c.record.name = name;
      c.nameWidth = -1;  // measured again for the new name
    }
  }
  DrawAllCaptions();
  RenderPageTexts();
  ForgetAboutPicture();
}

void RestyleManagerSprites() {
  wall::EnsureWallSkin();
  DrawAllCaptions();
  RenderPageTexts();
}

void ChooseManagerSkin(int index) {
  const auto& entries = skin::SkinList().entries;
  // Returns before anything is released, so a refused entry leaves the current skin whole.
  if (index < 0 || size_t(index) >= entries.size() || entries[size_t(index)].generation != 1) return;
  // The wall lets go of the old skin's pictures before they are freed.
  wall::ReleaseWallSkinPictures();
  skin::ChooseSkinEntry(index);
  // ApplyDialogSkin falls back on this name when the dialog skin has none.
  VM().skinName = skin::Dialog().name;
  wall::TakeDialogSkin();
  RestyleManagerSprites();
}

}  // namespace v2::ui
