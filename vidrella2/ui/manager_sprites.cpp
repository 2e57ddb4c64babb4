/*
 * Makes the sprites of a clip's menu and repaints the manager's skin- and language-dependent
 * pictures. CreateManagerSprites sets up skin list, wall skin and blank menu sprites; the render
 * and restyle functions paint them later, after a change of language or skin. They share the
 * handles in MenuSprites(), which EnsureSprite checks before each painting.
 */
#include "vidrella2/ui/manager_sprites.h"

#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "platform/screen/sprite.h"
#include "platform/screen/sprite3d.h"
#include "platform/text/text.h"
#include "vidrella2/core/language_texts.h"
#include "vidrella2/core/plugin_host.h"
#include "vidrella2/core/video_manager.h"
#include "vidrella2/ui/skin_file.h"
#include "vidrella2/ui/skin_gadgets.h"
#include "vidrella2/ui/skin_language_page.h"
#include "vidrella2/ui/skin_list.h"
#include "vidrella2/ui/tabs_categories.h"
#include "vidrella2/ui/wall_draw.h"
#include "vidrella2/ui/wall_model.h"
#include "vidrella2/ui/wall_portals.h"

namespace v2::ui {

namespace {

void DrawAllCaptions() {
  for (int c = 0; c < int(tabs::Categories().size()); ++c) tabs::DrawCategoryCaption(c);
  DrawCurrentPortalCaptions();
  wall::Wall().redraw = 1;
}

// A sprite of w x h with its 3D sprite, made when missing.
void EnsureSprite(int& sprite, int& sprite3d, int w, int h) {
  // A lost screen takes its sprites with it.
  if (sprite && !screen::IsSprite(sprite)) sprite = 0;
  // A 3D sprite is built on its 2D one, so it is given up whenever that one is gone, even if its
  // own handle still looks valid.
  if (sprite3d && (!sprite || !screen::IsSprite3D(sprite3d))) sprite3d = 0;
  // A failed creation leaves 0 in the handle, and the next call tries again.
  if (!sprite) sprite = screen::CreateSprite(gfx::kAny, w, h, screen::kSpriteTexture);
  if (sprite && !sprite3d) {
    sprite3d = screen::CreateSprite3D(gfx::kAny, sprite);
    if (sprite3d) screen::ZoomSprite3D(sprite3d, w, h);
  }
}

// Fills the sprite with the key colour, lets `draw` paint on it and keys that colour out.
template <typename Draw>
void PaintKeyed(int sprite, int w, int h, Draw draw) {
  if (!sprite) return;
  // The fill and the keying must use the same colour, or the background would stay visible around
  // the text.
  const gfx::Colour key = skin::Dialog().transparentKey;
  if (gfx::StartDrawing(screen::SpriteOutput(sprite))) {
    gfx::Box(0, 0, w, h, key);
    gfx::DrawingMode(gfx::kModeTransparent);
    draw();
    gfx::StopDrawing();
  }
  screen::TransparentSpriteColour(sprite, key);
}

}  // namespace

MenuEntrySprites& MenuSprites() {
  static MenuEntrySprites m;
  return m;
}

void RenderMenuEntrySprites() {
  // Kept between calls so that repainting loads no further fonts; a font that failed to load stays
  // 0 and is tried again next time.
  static int titleFont = 0, entryFont = 0;
  if (!titleFont) titleFont = gfx::LoadFont(gfx::kAny, u"Arial", 14, gfx::kFontBold);
  if (!entryFont) entryFont = gfx::LoadFont(gfx::kAny, u"Arial", 11);
  MenuEntrySprites& m = MenuSprites();
  const skin::DialogSkin& d = skin::Dialog();
  EnsureSprite(m.title, m.title3d, 250, 40);
  PaintKeyed(m.title, 250, 40, [&] {
    if (titleFont) gfx::DrawingFont(titleFont);
    gfx::DrawText(0, 5, LocalText("VDL_Clips"), d.videoName);
  });
  // The entries of a clip's menu, in the order the language hands them over.
  static const char* const kEntries[3] = {"VDL_Play", "VDL_Copy_URL", "VDL_Remove_favorit"};
  for (size_t i = 0; i < 3; ++i) {
    EnsureSprite(m.entry[i], m.entry3d[i], 250, 30);
    PaintKeyed(m.entry[i], 250, 30, [&] {
      if (d.dot) gfx::DrawAlphaImage(d.dot, 1, 7);
      if (entryFont) gfx::DrawingFont(entryFont);
      gfx::DrawText(15, 5, LocalText(kEntries[i]), d.videoName);
    });
  }
}

void CreateManagerSprites() {
  skin::SkinList().currentSkin = skin::Dialog().name;
  skin::ListSkins();
  wall::TakeDialogSkin();
  wall::EnsureWallSkin();
  // The menu sprites are only made here; RenderMenuEntrySprites puts the text on them.
  MenuEntrySprites& m = MenuSprites();
  EnsureSprite(m.title, m.title3d, 250, 40);
  for (size_t i = 0; i < 3; ++i) EnsureSprite(m.entry[i], m.entry3d[i], 250, 30);
  RenderPageTexts();
}

void RebuildManagerSprites() {
  DrawAllCaptions();
  wall::RebuildWallList();
}

void RenderManagerTexts() {
  const int d = tabs::DownloadCategory();
  if (d >= 0 && size_t(d) < tabs::Categories().size()) {
    tabs::Category& c = tabs::Categories()[size_t(d)];
    const txt::Text& name = lang::Get("VDL_Downloads");
    // An empty text keeps the old name, and an unchanged one keeps the width already measured. The
    // renaming comes before DrawAllCaptions, which paints the new name.
    if (!name.empty() && name != c.record.name) {
      c.record.name = name;
      c.nameWidth = -1;  // measured again for the new name
    }
  }
  RenderMenuEntrySprites();
  DrawAllCaptions();
  RenderPageTexts();
}

void RestyleManagerSprites() {
  wall::EnsureWallSkin();
  RenderMenuEntrySprites();
  DrawAllCaptions();
  RenderPageTexts();
}

void ChooseManagerSkin(int index) {
  const auto& entries = skin::SkinList().entries;
  // Checked before anything is released, so a refused index leaves the present skin and its
  // pictures untouched.
  if (index < 0 || size_t(index) >= entries.size() || entries[size_t(index)].generation != 1) return;
  // The wall lets go of the old skin's pictures before they are freed.
  wall::ReleaseWallSkinPictures();
  skin::ChooseSkinEntry(index);
  // Read after the choice, so the manager records the name of the skin now in force.
  VM().skinName = skin::Dialog().name;
  wall::TakeDialogSkin();
  RestyleManagerSprites();
}

}  // namespace v2::ui
