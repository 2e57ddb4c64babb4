// The Internet tab: the entries the internet/update library lists for the current language,
// drawn into the skin's button pictures of the tab's grid, and a clicked entry handed back.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "vidrella1/core/program_state.h"

namespace v1 {

struct InternetMenuItem {
  int32_t kind = 1;     // 1 entry, 0 separator
  Text text;
  int32_t id = 0;
  intptr_t image = 0;   // the library's icon (an image number here), never freed by us
  int32_t slot = -1;    // grid cell once drawn
};

// The library's menu functions, found by name (a missing one lists nothing).
struct InternetLibrary {
  int (*setProductLang)(const char16_t*) = nullptr;
  int (*count)(int group) = nullptr;
  int (*id)(int group, int index) = nullptr;
  const char16_t* (*text)(int group, int index) = nullptr;
  intptr_t (*image)(int group, int index) = nullptr;
  int (*process)(intptr_t window, int id) = nullptr;
};

inline constexpr int kInternetCells = 14;  // 7 rows of 2
inline constexpr int kInternetSlots = 16;  // pictures the skin makes per state

struct InternetItems {
  std::vector<InternetMenuItem> items;
  int32_t entries = 0, sinceSeparator = 0, pendingSeparators = 0;
  InternetLibrary lib;
};
InternetItems& Internet();

// Binds the library's functions from the opened internet/update library.
void BindInternetLibrary();
void LoadInternetMenuItems();
void AddInternetMenuItem(View text, int32_t id, intptr_t image);
// Reloads the entries when the main window exists and draws them into the slot pictures.
void RenderInternetTabItems();
// The caption's font size (10, 9, 8, else 7 points) and its y: the largest whose width by
// `width` stays below 250 pixels.
struct CaptionFit {
  int points = 7, y = 23;
};
CaptionFit FitInternetCaption(const std::function<int(int points)>& width);
// The entry of a grid cell (row x 2 + column), null for an unused cell.
const InternetMenuItem* InternetItemOfSlot(int slot);
// A released click on a cell: the library handles the entry; 1 quits, 7 restarts.
void ProcessInternetCell(int slot);

}  // namespace v1
