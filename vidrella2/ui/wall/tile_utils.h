// Small pieces shared by the wall and the main process's popups: the layout of the category
// popup list, flipping a sprite's picture for the mirror images, and dropping references to
// a clip that goes away.
#pragma once

#include <functional>
#include <vector>

#include "platform/text/text.h"
#include "vidrella2/ui/wall/wall_model.h"

namespace wall {

// ---- Category popup list (main process) -------------------------------------------------
struct EntryRecord {
  txt::Text text;
  int y = 0;         // pixels from the popup's top
  int selected = 0;
  int textWidth = 0;
  int textHeight = 0;  // the layout puts 20 here for names under the new-category entry
  int indent = 0;
};
struct EntryList {
  std::vector<EntryRecord> entries;
  int count = 0;
  int contentHeight = 0;
  int kind = 0;
  int x = 0;
};
EntryList& CategoryPopupList();
constexpr int kEntryListMaxHeight = 222;

// Lays the popup list out for `kind` (1 or 2: the names; 3: a new-category entry first) from
// the category names, resizes the popup's picture through `resize` and returns its height.
int LayoutEntryList(int x, int kind, const std::vector<txt::Text>& names, txt::View newCategoryText,
                    const std::function<void(int height)>& resize = nullptr);

// ---- Sprites -------------------------------------------------------------------------------
enum FlipMode { kFlipMirror = 1, kFlipUpsideDown = 16, kFlipTurn = 17 };
// Flips a sprite's picture in place: 16 upside down, 1 left-right, 17 both; other modes leave
// it alone. False when the sprite cannot be drawn on.
bool DrawProgressGraph(int sprite, int mode);

// ---- Clips and entries -----------------------------------------------------------------------
// Every playlist entry that shows this clip lets go of it.
void ForgetWindowReferences(const WallItem* clip);
// Frees the pictures of every playlist entry and empties the list.
void FreeItemImages();
// 1 when the record's kind is 2.
int IsItemKindTwo(const WallItem* item);

}  // namespace wall
