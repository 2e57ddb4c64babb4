// The list of skins the video manager offers on its settings page: every folder of
// "skins/v2/" and then of "skins/v1/" that holds a non-empty skin.ini, each group sorted by
// name, with a 150 x 100 preview sprite carrying the preview picture and the skin's name.
#pragma once

#include <vector>

#include "platform/text/text.h"

namespace v2::skin {

using txt::Text;

struct SkinEntry {
  Text folder;
  Text displayName;
  int previewImage = 0;  // gfx image, 0 when the picture did not load
  int sprite = 0;        // 150 x 100
  int sprite3d = 0;
  int generation = 1;    // 1 = "v2", 0 = "v1"
  Text picture;          // the preview picture's name in the skin folder
};

struct SkinListState {
  std::vector<SkinEntry> entries;
  Text currentSkin = u"red";  // the video manager's current skin
  int currentIndex = -1;      // set only for a v2 entry
  int chooserWidth = 0;       // entries x 200 - 50
  int captionFont = 0;        // the manager's text font (0: the default font)
};
SkinListState& SkinList();

// Fills the list (frees an earlier one). The number of entries.
int ListSkins();
// Lists the skins once, the first time the list is wanted (the settings page shown), with the
// dialog skin then shown as the current one: reading every skin's preview is no part of the
// video manager's start. After FreeSkinList the list is made again when next wanted.
void EnsureSkinsListed();
// Makes the preview picture and sprite of entry `index` again; with `pictureName` empty the
// name read from the skin file (or the default name) is used.
void LoadSkinPreview(int index, txt::View pictureName = u"");
// Renders the entry's sprite: the preview at (0, 0), the name at (0, 82) in the active colour
// for the current v2 skin, else in the inactive colour (of the dialog skin).
void DrawSkinChooser(int index);
void FreeSkinList();

// The manager's side of a choice: a v2 entry becomes current (the old and the new entry are
// redrawn) and its dialog skin is loaded. False for a v1 entry (the manager keeps its skin).
bool ChooseSkinEntry(int index);

}  // namespace v2::skin
