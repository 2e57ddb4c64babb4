/*
 * Shows the context menu of a tile on the wall and runs the chosen item against that tile.
 * ShowTileMenu builds the menu with the categories as list items and hands over a callback;
 * RunTileMenuItem then looks the tile up again, since the choice comes later, and sorts the id
 * into category, conversion or fixed item. Playing, playlist and category changes act on the
 * wall's own data, while downloads and conversions go out as text commands.
 */
#include "vidrella2/ui/menus/tile_menus.h"

#include <vector>

#include "platform/gui/gui.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/core/video_manager_state.h"
#include "vidrella2/ui/menus/label_menus.h"
#include "vidrella2/ui/pages/playlist_panel.h"
#include "vidrella2/ui/menus/popup_menus.h"
#include "vidrella2/ui/wall/tabs_categories.h"
#include "vidrella2/ui/wall/wall_favourites.h"
#include "vidrella2/ui/wall/wall_model.h"

namespace v2::ui {

using txt::Text;

namespace {

// The same numbers as the item ids in PopupMenuItems; a change there has to be made here too.
constexpr int kPlay = 1, kCopyAddress = 2, kDownload = 3, kRemove = 4, kAddToPlaylist = 5, kWebsite = 6;

// The tile behind a menu, when it is still on the wall: the menu's answer comes later, and
// the results of a closed tab or a removed clip are gone by then.
void SaveKeptClips() {
  // With no data folder known, the change stays in memory.
  if (!State().dataFolder.empty()) tabs::SaveMyVideos(State().dataFolder);
}

// The key is compared as an address and not read through, because the tile it pointed to may have
// been deleted.
wall::WallItem* StillThere(const wall::WallItem* key, int kind) {
  auto& list = kind == kMenuCategoryClip ? wall::Clips() : wall::Results();
  for (auto& item : list)
    if (item.get() == key) return item.get();
  return nullptr;
}

}  // namespace

int TileMenuKind(const wall::WallItem& item) {
  // Adverts among the results get kind 0, and with it no menu.
  if (item.kind == wall::kResultItem && !item.advertRecord) return kMenuSearchResult;
  if (item.kind == wall::kClipItem) return kMenuCategoryClip;
  return 0;
}

void ShowTileMenu(wall::WallItem* item) {
  if (!item) return;
  const int kind = TileMenuKind(*item);
  if (!kind) return;
  std::vector<ListItem> categories;
  const auto& cats = tabs::Categories();
  // A category's item id is the base plus its index, which RunTileMenuItem subtracts again. The
  // category a clip already belongs to is greyed.
  for (size_t c = 0; c < cats.size(); ++c)
    categories.push_back({cats[c].record.name, kCategoryItemBase + int(c), kind == kMenuCategoryClip && item->category == int(c)});
  const int menu = BuildPopupMenu(400 + kind, kind, State().mediaPlayerPresent, categories);
  TestDumpLine("vm.log", u"tilemenu " + txt::Str(kind) + u" " + item->Title());
  // The callback keeps the bare address and the kind; the kind tells StillThere which list to
  // search.
  const wall::WallItem* key = item;
  v2::ShowVideoManagerMenu(menu, [key, kind](int id) { RunTileMenuItem(key, kind, id); });
}

bool RunTileMenuItem(const wall::WallItem* key, int kind, int id) {
  wall::WallItem* item = StillThere(key, kind);
  if (!item) return false;
  TestDumpLine("vm.log", u"tilemenu item " + txt::Str(id) + u" " + item->Title());
  const auto& cats = tabs::Categories();
  if (id >= kCategoryItemBase && size_t(id - kCategoryItemBase) < cats.size()) {
    // Written to disk only when the clip was really added; the item counts as handled in both
    // cases.
    if (tabs::AddToCategory(id - kCategoryItemBase, item, true)) SaveKeptClips();
    return true;
  }
  // Id 142, for example, gives format 2, which is wma.
  if (const int format = ConversionIndex(id); format >= 0) {
    SendConvertClip(*item, format);
    return true;
  }
  const Text sep(1, kFieldSeparator);
  switch (id) {
    case kPlay:
      wall::FocusTile(item, false);
      wall::Wall().redraw = 1;
      return true;
    case kAddToPlaylist:
      // Both kinds share one switch, so the items that belong to a single kind are checked for it
      // here and at the removal.
      if (kind != kMenuSearchResult) return false;
      tabs::OpenTabView(item, -1);
      tabs::PlaylistRedraw() = true;
      return true;
    case kWebsite:
      if (!item->pageUrl.empty() && wall::OpenWebsite) wall::OpenWebsite(item->pageUrl);
      return true;
    case kCopyAddress:
      gui::SetClipboardText(item->pageUrl);
      return true;
    case kMenuItemMediaPlayer:
      PlayWithMediaPlayer(*item);
      return true;
    case kDownload:
      // As a tile dropped on the main window: the main process hands it to the download manager.
      SendCommand(u"manageclip" + Text(1, kWordSeparator) + item->pageUrl + sep + item->Title() + sep +
                      item->preview.url,
                  1);
      return true;
    case kRemove:
      if (kind != kMenuCategoryClip) return false;
      // The removal may free the tile, so nothing below reads the item any more.
      if (tabs::RemoveClip(item)) SaveKeptClips();
      return true;
    default:
      return false;
  }
}

void PlayWithMediaPlayer(const wall::WallItem& item) {
  const ProcessState& s = State();
  // The menu offers the player under the same condition; it is tested again because this function
  // can be called directly.
  if (!s.mediaPlayerPresent || item.pageUrl.empty()) return;
  TestDumpLine("vm.log", u"mediaplayer " + item.pageUrl);
  RunProgramDetached(s.mediaPlayerPath, {item.pageUrl});
}

void SendConvertClip(const wall::WallItem& item, int format) {
  const Text sep(1, kFieldSeparator);
  TestDumpLine("vm.log", u"convertclip " + txt::Str(int64_t(format)) + u" " + item.Title());
  // The main process hands it to the download manager to convert, or says that none runs.
  SendCommand(u"convertclip" + Text(1, kWordSeparator) + item.pageUrl + sep + item.Title() + sep + item.preview.url +
                  sep + txt::Str(int64_t(format)),
              1);
}

}  // namespace v2::ui
