/*
 * Lists the skin folders of both generations and renders a captioned preview sprite for each.
 * EnsureSkinsListed takes the current skin's name from Dialog() and runs ListSkins, which empties
 * the shared g_list and refills it one generation at a time; each new entry passes through
 * LoadSkinPreview and on to DrawSkinChooser. Captions take their colours from Dialog(), so the
 * dialog skin has to be loaded before anything is drawn. Entries are addressed by their position
 * in g_list.
 */
#include "vidrella2/ui/skin/skin_list.h"

#include "platform/gfx/draw.h"
#include "platform/screen/sprite.h"
#include "platform/screen/sprite3d.h"
#include "platform/sys/sys.h"
#include "vidrella2/ui/skin/skin_file.h"

namespace v2::skin {

namespace {

SkinListState g_list;
bool g_listed = false;

// The 3D sprite goes before the sprite it was made from. Zeroed handles let a later call on the
// same entry find nothing to free.
void FreeEntry(SkinEntry& e) {
  if (e.sprite3d) screen::FreeSprite3D(e.sprite3d);
  if (e.sprite) screen::FreeSprite(e.sprite);
  if (e.previewImage) gfx::FreeImage(e.previewImage);
  e.sprite3d = e.sprite = e.previewImage = 0;
}

void ListGeneration(const char16_t* generation, int flag) {
  Text root = SkinBaseFolder() + u"skins/" + generation + u"/";
  // Sorted names without "." and ".." (the listing's order is not the same on every system).
  for (const Text& name : sys::ListFolder(root)) {
    if (name == u"." || name == u"..") continue;
    if (!sys::FolderExists(root + name) || !SkinFileUsable(generation, name)) continue;
    SkinEntry e;
    e.folder = name;
    e.generation = flag;
    // Counts on across both generations: after three v2 skins, the first unnamed v1 skin is
    // captioned "default 4".
    int index = int(g_list.entries.size());
    SkinFile f;
    f.folder = root + name + u"/";
    f.Open(f.folder + u"skin.ini");
    f.Select(u"Skin");
    // Only v2 may claim the current index, so a v1 folder of the same name is not marked.
    if (flag == 1 && name == g_list.currentSkin) g_list.currentIndex = index;
    e.displayName = f.Value(u"Skin_name", u"default " + txt::Str(index + 1));
    g_list.entries.push_back(e);
    // Must follow push_back, because the preview is stored through the entry's index.
    LoadSkinPreview(index, f.Value(u"Skin_img", name + u"_s.png"));
  }
}

}  // namespace

SkinListState& SkinList() { return g_list; }

void FreeSkinList() {
  for (SkinEntry& e : g_list.entries) FreeEntry(e);
  g_list.entries.clear();
  g_list.currentIndex = -1;
  g_list.chooserWidth = 0;
  g_listed = false;
}

void EnsureSkinsListed() {
  if (g_listed) return;
  g_list.currentSkin = Dialog().name;
  ListSkins();
}

int ListSkins() {
  FreeSkinList();
  g_listed = true;
  ListGeneration(u"v2", 1);
  ListGeneration(u"v1", 0);
  // Each 150-wide preview takes a 200 step and the last has no gap after it: 4 entries give 750.
  g_list.chooserWidth = int(g_list.entries.size()) * 200 - 50;
  return int(g_list.entries.size());
}

void LoadSkinPreview(int index, txt::View pictureName) {
  if (index < 0 || index >= int(g_list.entries.size())) return;
  SkinEntry& e = g_list.entries[size_t(index)];
  if (!pictureName.empty()) e.picture = Text(pictureName);
  // Re-rendering after a choice keeps the picture the skin file named.
  Text picture = e.picture.empty() ? e.folder + u"_s.png" : e.picture;
  Text folder = SkinFolder(e.generation == 1 ? u"v2" : u"v1", e.folder);
  FreeEntry(e);
  gfx::SkinImage si;
  gfx::LoadImageFile(sys::ResolvePath(folder + txt::Trim(picture)), si);
  e.previewImage = si.image;
  DrawSkinChooser(index);
}

void DrawSkinChooser(int index) {
  if (index < 0 || index >= int(g_list.entries.size())) return;
  SkinEntry& e = g_list.entries[size_t(index)];
  if (e.sprite3d) screen::FreeSprite3D(e.sprite3d);
  if (e.sprite) screen::FreeSprite(e.sprite);
  e.sprite = screen::CreateSprite(gfx::kAny, 150, 100);
  e.sprite3d = e.sprite ? screen::CreateSprite3D(gfx::kAny, e.sprite) : 0;
  if (!e.sprite || !gfx::StartDrawing(screen::SpriteOutput(e.sprite))) return;
  if (e.previewImage) gfx::DrawImage(e.previewImage, 0, 0);
  gfx::DrawingMode(gfx::kModeTransparent);
  gfx::DrawingFont(g_list.captionFont);
  bool active = e.generation == 1 && index == g_list.currentIndex;
  gfx::DrawText(0, 82, e.displayName, active ? Dialog().skinActive : Dialog().skinInactive);
  gfx::StopDrawing();
}

bool ChooseSkinEntry(int index) {
  if (index < 0 || index >= int(g_list.entries.size())) return false;
  const SkinEntry& e = g_list.entries[size_t(index)];
  if (e.generation != 1) return false;
  int old = g_list.currentIndex;
  g_list.currentIndex = index;
  g_list.currentSkin = e.folder;
  FreeDialogSkin();
  // Loaded before the redraws below, which take the caption colours from the new dialog skin.
  LoadDialogSkin(e.folder);
  // The old entry is drawn again because it loses the active colour; currentIndex already points
  // at the new one.
  if (old >= 0) LoadSkinPreview(old);
  LoadSkinPreview(index);
  return true;
}

}  // namespace v2::skin
