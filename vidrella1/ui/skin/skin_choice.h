// The skins the user can pick and the shipped plug-in list, found once at start-up before any
// window exists. First-generation skins ("skins/v1/") come first, then those of the second
// generation ("skins/v2/"), which "gui.dat" may list as not selectable.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/text/text.h"

namespace v1 {

struct SkinListEntry {
  txt::Text folder;       // the skin's identity, compared without regard to case
  txt::Text displayName;  // "Skin_name", else "default " + 1-based position in the list
  int previewImage = 0;   // gfx image, 0 when none loaded
  int32_t generation = 0; // 0 "skins/v1/", 1 "skins/v2/"
  int32_t selectable = 0; // 0: listed greyed, ignored when clicked
};
std::vector<SkinListEntry>& SkinList();

struct ShippedPortal {
  txt::Text displayName;
  txt::Text fileName;  // library in "plugins/"
  int32_t number = 0;
  int32_t reserved = 0;
};
std::vector<ShippedPortal>& ShippedPortalList();

// Appends every folder of `generationFolder` (ends with "/") that holds a non-empty skin.ini.
// "." and ".." are skipped by name, not by their place in the listing.
void ListSkinFolder(txt::View generationFolder, int32_t generation, bool secondGenerationSelectable);
// False only when the first line of `guiDatPath` is exactly "2".
bool SecondGenerationSkinsSelectable(txt::View guiDatPath);
// Reads a shipped plug-in list into ShippedPortalList(); a line whose library in
// `pluginsFolder` is missing or empty is left out. False when the list cannot be opened.
bool ReadShippedPortalList(txt::View listPath, txt::View pluginsFolder);

// The whole start-up step: both skin folders under the program folder, gui.dat of the data
// folder, the plug-in list choice (stored in the program state). False when the plug-in list
// cannot be opened; the caller then ends the program.
bool SelectSkinAndPluginList();

// The current skin for the settings' skin name: the first entry whose folder matches without
// regard to case; else the first selectable entry with a name, whose folder then replaces the
// settings value. -1 when the list offers no skin (the program must end).
int ChooseCurrentSkin(txt::Text& settingsSkinName);
int CurrentSkinIndex();
// The start-up's skin: the current entry for the settings' skin name, loaded (the skin "black"
// when its first-generation folder is missing). False when there is no skin to show: the
// program must end.
bool StartSkin();
void SetCurrentSkinIndex(int index);

}  // namespace v1
