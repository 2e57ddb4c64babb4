// Plain records that the data files fill and that the video manager keeps in its lists:
// categories of "My Videos", the clips in them, and the window placement and options of the
// main process. Only the fields the files carry and the few that the file code itself needs
// live here; the wall and list code add their own tile fields around these.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/text/text.h"

namespace v2 {

using txt::Text;

// Status of a clip whose tile has not been placed or loaded yet.
inline constexpr int kClipStatusNew = -2;

// One clip of a category.
struct ClipItem {
  int status = kClipStatusNew;
  Text pageUrl;      // video page address, or the path of a local file
  Text previewUrl;   // preview-image address
  Text title;
  Text infoText;     // a number kept as text
  int32_t infoNumber = 0;
  Text extraText;
  int32_t value7 = 0;
  int32_t value8 = 0;
  int category = -1;  // index into CategoryList
  Text mediaUrl;      // stream address; never stored in the favourites file
  int32_t localFile = 0;
  int32_t locked = 0;
  int portal = -1;    // index of the portal plug-in that claims pageUrl, -1 = none
};

// One category of "My Videos".
struct CategoryRecord {
  Text name;
  int32_t fixed = 0;      // 1 for the download category: it cannot be renamed or deleted
  int32_t lastFlag = 0;   // 1 when the category is created as the bottom row of the wall
  int32_t clipCount = 0;
};

using CategoryList = std::vector<CategoryRecord>;
using ClipList = std::vector<ClipItem>;  // all clips of all categories, each naming its category

// The categories and clips as the favourites file holds them.
struct Favourites {
  CategoryList categories;
  ClipList clips;
};

// Window rectangle in desktop pixels.
struct WindowRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// What the main process keeps in settings.dat and settings3D.dat.
struct ProgramSettings {
  WindowRect window;
  uint8_t maximized = 0;
  WindowRect restored;    // where a maximized window goes back to
  Text skinVariant;
  uint8_t options[7] = {1, 1, 1, 1, 1, 1, 1};
  uint8_t resultLimit = 1;  // 1 = at most 100 results per portal
  uint8_t option8 = 1;
  uint8_t option9 = 1;
  int32_t volume = 80;
  Text language;            // user-interface language code, e.g. "de-de"

  // settings3D.dat
  uint8_t option3dA = 1;
  float value3d = 1.0f;
  uint8_t hdSearchMode = 2;  // 0 off, 1 high definition only, 2 high definition first
  uint8_t option3dB = 0;
};

// The window placement handed over across a restart (guisettings.dat).
struct GuiSettings {
  Text skinVariant;
  bool hasPlacement = false;  // false when the file held only the skin line
  WindowRect window;
  uint8_t maximized = 0;
  Text language;
};

}  // namespace v2
