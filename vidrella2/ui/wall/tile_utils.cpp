/*
 * Helpers for tiles and lists: the layout of the category popup, the flipping of a sprite's
 * pixels, and the clean-up of playlist entries. The popup list is one shared object that each
 * layout overwrites. The clean-up works on the entries kept in tabs, and discarding goes through
 * RemovePlaylistEntry.
 */
#include "vidrella2/ui/wall/tile_utils.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/draw.h"
#include "platform/screen/sprite.h"
#include "vidrella2/ui/wall/tabs_categories.h"

namespace wall {

EntryList& CategoryPopupList() {
  static EntryList list;
  return list;
}

// Kind 3 puts the new-category line first and indents the names below it. Three names then stand
// at 42, 67 and 92, with a content height of 105 and a window height of 124; in other kinds they
// stand at 12, 37 and 62, with 75 and 96.
int LayoutEntryList(int x, int kind, const std::vector<txt::Text>& names, txt::View newCategoryText,
                    const std::function<void(int)>& resize) {
  EntryList& l = CategoryPopupList();
  const int n = int(names.size());
  l.kind = kind;
  l.x = x;
  // Two records more than names are made, so only the first `count` are in use.
  l.entries.assign(size_t(n) + 2, EntryRecord{});
  int height = 0;
  if (kind == 3) {
    l.entries[0].text = txt::Text(newCategoryText);
    l.entries[0].y = 12;
    for (int i = 0; i < n; ++i) {
      EntryRecord& e = l.entries[size_t(i) + 1];
      e.text = names[size_t(i)];
      e.y = 42 + 25 * i;
      e.indent = 20;
      e.textHeight = 20;
    }
    l.count = n + 1;
    l.contentHeight = 25 * n + 30;
    height = 25 * n + 49;
  } else {
    for (int i = 0; i < n; ++i) {
      l.entries[size_t(i)].text = names[size_t(i)];
      l.entries[size_t(i)].y = 12 + 25 * i;
    }
    l.count = n;
    l.contentHeight = 25 * n;
    height = 25 * n + 21;
  }
  // Only the window is limited; contentHeight keeps the full length for scrolling.
  height = std::min(height, kEntryListMaxHeight);  // longer lists scroll
  if (resize) resize(height);
  return height;
}

// Flips the sprite's picture in place by rows, columns or both. Other modes change nothing and
// still give true.
bool DrawProgressGraph(int sprite, int mode) {
  if (!screen::IsSprite(sprite)) return false;
  if (!gfx::StartDrawing(screen::SpriteOutput(sprite))) return false;
  uint8_t* buffer = gfx::DrawingBuffer();
  const int pitch = gfx::DrawingBufferPitch();
  const int w = screen::SpriteWidth(sprite), h = screen::SpriteHeight(sprite);
  int bytes = 0;
  switch (gfx::DrawingBufferPixelFormat()) {
    case 1: bytes = 1; break;
    case 2: case 3: bytes = 2; break;
    case 4: case 5: bytes = 3; break;
    case 6: case 7: bytes = 4; break;
    default: break;
  }
  // Drawing has already begun here, so it must be stopped before leaving.
  if (!buffer || bytes == 0 || w <= 0 || h <= 0) {
    gfx::StopDrawing();
    return false;
  }
  const bool rows = mode == kFlipUpsideDown || mode == kFlipTurn;
  const bool columns = mode == kFlipMirror || mode == kFlipTurn;
  if (rows || columns) {
    // A full copy is needed because source and target are the same buffer: in a 3 x 2 sprite
    // turned both ways, (0, 0) takes (2, 1), which is itself overwritten later.
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint32_t v = 0;
        std::memcpy(&v, buffer + size_t(y) * size_t(pitch) + size_t(x) * size_t(bytes), size_t(bytes));
        pixels[size_t(y) * size_t(w) + size_t(x)] = v;
      }
    }
    for (int y = 0; y < h; ++y) {
      const int fromY = rows ? h - 1 - y : y;
      for (int x = 0; x < w; ++x) {
        const int fromX = columns ? w - 1 - x : x;
        uint32_t v = pixels[size_t(fromY) * size_t(w) + size_t(fromX)];
        std::memcpy(buffer + size_t(y) * size_t(pitch) + size_t(x) * size_t(bytes), &v, size_t(bytes));
      }
    }
  }
  gfx::StopDrawing();
  return true;
}

// The entries stay in the playlist and fall back on their own tile; only the pointer to the clip
// is cleared.
void ForgetWindowReferences(const WallItem* clip) {
  if (!clip) return;
  for (tabs::PlaylistEntry& e : tabs::PlaylistEntries()) {
    if (e.item == clip) e.item = nullptr;
  }
}

// Removes from the back, so no remaining entry has to be shifted.
void FreeItemImages() {
  auto& entries = tabs::PlaylistEntries();
  while (!entries.empty()) tabs::RemovePlaylistEntry(entries.size() - 1);
}

// A null item gives 0.
int IsItemKindTwo(const WallItem* item) { return item && item->kind == kEntryItem ? 1 : 0; }

}  // namespace wall
