// The context menus of the wall's tiles: a right click on a search result offers play, the
// playlist, the categories, the website, the address and the download; on a clip of "My
// Videos" the same with its removal instead of the playlist.
#pragma once

namespace wall {
struct WallItem;
}

namespace v2::ui {

// The menu kind of a tile: search result or clip of a category; 0 for other tiles.
int TileMenuKind(const wall::WallItem& item);
// Shows the tile's menu at the pointer; the chosen item is run against the tile, if it is
// still on the wall by then.
void ShowTileMenu(wall::WallItem* item);
// One chosen item; false when the tile is gone or the item is not of its menu.
bool RunTileMenuItem(const wall::WallItem* key, int kind, int id);
// A conversion chosen in a clip's menu: "convertclip" with the clip's page address, title and
// picture address and the format index, for the main process to hand to the download manager.
void SendConvertClip(const wall::WallItem& item, int format);
// "Play with the media player": the media player named in its settings starts with the clip's
// page address.
void PlayWithMediaPlayer(const wall::WallItem& item);

}  // namespace v2::ui
