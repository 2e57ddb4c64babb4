/*
 * Turns the menu entries of the internet library into pictures for the tab's grid and passes a
 * clicked cell back to the library. One shared list links the two halves: loading refills it,
 * drawing gives its entries their cells, and a click finds its entry by that cell. The library
 * functions have to be bound before loading, since without the count and id functions the list
 * stays empty. An entry that was never drawn has no cell, so no click reaches it.
 */
#include "vidrella1/ui/window/internet_items.h"

#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "vidrella1/core/program_state.h"
#include "vidrella1/ui/skin/skin_loader.h"

namespace v1 {

namespace {

constexpr int kCaptionLimit = 250;

// Arial bold at 10, 9, 8 and 7 points, loaded on first use.
int CaptionFont(int points) {
  static std::array<int, 4> fonts{};
  // Size 10 maps to index 0 and size 7 to index 3; a size outside 7 to 10 would index past the
  // array.
  int& f = fonts[static_cast<size_t>(10 - points)];
  if (!f) f = gfx::LoadFont(gfx::kAny, u"Arial", points, gfx::kFontBold);
  return f;
}

template <class Fn>
Fn Bind(const char* name) {
  // The cast checks nothing, so the pointer types in InternetLibrary must match the library's real
  // signatures.
  return reinterpret_cast<Fn>(sys::LibrarySymbol(P().innetLibrary, name));
}

void DrawEntry(const InternetMenuItem& item, int target, int background, bool pressed, gfx::Colour colour) {
  if (!target || !gfx::StartDrawing(gfx::ImageOutput(target))) return;
  if (background) gfx::DrawImage(background, 0, 0);
  const int icon = static_cast<int>(item.image);
  if (icon > 0 && gfx::IsImage(icon)) gfx::DrawImage(icon, pressed ? 30 : 27, 19, 20, 20);
  gfx::DrawingMode(gfx::kModeTransparent);
  const CaptionFit fit = FitInternetCaption([&](int points) {
    gfx::DrawingFont(CaptionFont(points));
    return gfx::TextWidth(item.text);
  });
  // Measuring leaves the last tried font selected, which is 8 points when the fit falls back to 7,
  // so the chosen one is set again.
  gfx::DrawingFont(CaptionFont(fit.points));
  gfx::DrawText(pressed ? 77 : 75, fit.y, item.text, colour);
  gfx::DrawingMode(gfx::kModeDefault);
  gfx::StopDrawing();
}

}  // namespace

InternetItems& Internet() {
  static InternetItems s;
  return s;
}

void BindInternetLibrary() {
  InternetLibrary& l = Internet().lib;
  l.setProductLang = Bind<decltype(l.setProductLang)>("tinet_SetProductLang");
  l.count = Bind<decltype(l.count)>("tinet_GetMenuItemsCount");
  l.id = Bind<decltype(l.id)>("tinet_GetMenuItemsID");
  l.text = Bind<decltype(l.text)>("tinet_GetMenuItemsText");
  l.image = Bind<decltype(l.image)>("tinet_GetMenuItemsImage");
  l.process = Bind<decltype(l.process)>("tinet_ProcessMenuItem");
}

void AddInternetMenuItem(View text, int32_t id, intptr_t image) {
  InternetItems& s = Internet();
  if (id == 9) return;
  // A separator is only noted here, and only after an entry, so leading, repeated and trailing
  // ones vanish: ids 0, 5, 0, 0, 6, 0 give 5, separator, 6.
  if (id == 0) {
    if (s.sinceSeparator > 0) {
      s.pendingSeparators += 1;
      s.sinceSeparator = 0;
    }
    return;
  }
  // A repeated id leaves a pending separator waiting for the next new entry.
  for (const InternetMenuItem& i : s.items)
    if (i.kind == 1 && i.id == id) return;
  if (s.pendingSeparators) {
    s.pendingSeparators = 0;
    s.items.push_back({0, {}, 0, 0, -1});
  }
  s.items.push_back({1, Text(text), id, image, -1});
  s.entries += 1;
  s.sinceSeparator += 1;
}

void LoadInternetMenuItems() {
  InternetItems& s = Internet();
  const InternetLibrary& l = s.lib;
  if (l.setProductLang) l.setProductLang(P().uiLanguageCode.c_str());
  s.items.clear();
  // A separator left pending from the previous load would otherwise open the new list.
  s.entries = s.sinceSeparator = s.pendingSeparators = 0;
  if (!l.count || !l.id) return;
  Text text;
  intptr_t image = 0;
  for (int group = 0; group < 3; ++group) {
    const int count = l.count(group);
    for (int index = 0; index < count; ++index) {
      const int id = l.id(group, index);
      if (id != 0) {
        const char16_t* caption = l.text ? l.text(group, index) : nullptr;
        text = caption ? Text(caption) : Text();
        image = l.image ? l.image(group, index) : 0;
      }
      AddInternetMenuItem(text, id, image);
    }
  }
}

CaptionFit FitInternetCaption(const std::function<int(int points)>& width) {
  // Widths of 260 at 10 points and 249 at 9 give size 9 and y 21; the 7-point fallback is not
  // measured and may still be too wide.
  for (int points = 10; points >= 8; --points)
    if (width(points) < kCaptionLimit) return {points, 30 - points};
  return {};
}

void RenderInternetTabItems() {
  if (P().mainWindow) LoadInternetMenuItems();
  const SkinRecord& skin = Skin();
  int slot = 0;
  for (InternetMenuItem& item : Internet().items) {
    if (item.kind != 1) continue;
    // The grid shows 14 cells; later entries have no cell to be clicked in.
    if (slot >= kInternetCells) {
      item.slot = -1;
      continue;
    }
    item.slot = slot;
    const size_t i = static_cast<size_t>(slot);
    DrawEntry(item, skin.internetItemInactive[i], skin.internetButtonInactive, false, skin.internetButtonText);
    DrawEntry(item, skin.internetItemActive[i], skin.internetButtonActive, true, skin.internetButtonText);
    DrawEntry(item, skin.internetItemOver[i], skin.internetButtonOver, false, skin.internetButtonText);
    ++slot;
  }
}

const InternetMenuItem* InternetItemOfSlot(int slot) {
  // Undrawn entries carry slot -1, which a negative argument would otherwise match.
  if (slot < 0) return nullptr;
  for (const InternetMenuItem& item : Internet().items)
    if (item.kind == 1 && item.slot == slot) return &item;
  return nullptr;
}

void ProcessInternetCell(int slot) {
  const InternetMenuItem* item = InternetItemOfSlot(slot);
  const InternetLibrary& l = Internet().lib;
  if (!item || !l.process) return;
  const int result = l.process(static_cast<intptr_t>(P().mainWindow), item->id);
  if (result == 1) RequestQuit(0);
  if (result == 7) RequestQuit(2);
}

}  // namespace v1
