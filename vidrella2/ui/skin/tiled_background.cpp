/*
 * Keeps one table entry per window and hands the window its background picture through the gui
 * layer. Pictures from callers and solid colours both go through AttachWindowBackBitmap; the owned
 * flag decides which of them this table frees.
 */
#include "vidrella2/ui/skin/tiled_background.h"

#include "platform/gui/gui.h"

namespace v2::ui {

namespace {

std::vector<BackgroundEntry> g_table;

}  // namespace

const std::vector<BackgroundEntry>& BackgroundTable() { return g_table; }

int FindWindowShapeEntry(int window, bool create) {
  for (size_t i = 0; i < g_table.size(); ++i)
    if (g_table[i].window == window) return int(i);
  if (!create) return -1;
  BackgroundEntry e;
  e.window = window;
  g_table.push_back(e);
  return int(g_table.size() - 1);
}

int AttachWindowBackBitmap(int window, int image, bool redraw) {
  if (!window || !image) return 0;
  // The new picture is checked before the old one goes, so a failure changes nothing.
  int w = gfx::ImageWidth(image), h = gfx::ImageHeight(image);
  if (w <= 0 || h <= 0) return 0;
  int index = FindWindowShapeEntry(window, true);
  if (index < 0) return 0;
  BackgroundEntry& e = g_table[size_t(index)];
  // Attaching the same owned picture again must not free it, since it is about to be used.
  if (e.owned && e.image && e.image != image) gfx::FreeImage(e.image);
  e.image = image;
  e.owned = false;
  e.width = w;
  e.height = h;
  e.attached = true;
  if (gui::IsWindow(window)) {
    gui::SetWindowBackground(window, image, true);
    if (redraw) gui::RedrawWindow(window);
  }
  return index + 1;
}

int SetWindowBackImage(int window, int image) { return AttachWindowBackBitmap(window, image, true); }

int SetWindowBackColor(int window, gfx::Colour colour) {
  // The top byte is set so that the colour is fully opaque.
  int image = gfx::CreateImage(gfx::kAny, 100, 100, colour | 0xFF000000u);
  if (!image) return -1;
  int got = AttachWindowBackBitmap(window, image, true);
  if (!got) {
    gfx::FreeImage(image);
    return -1;
  }
  // Set after attaching, because AttachWindowBackBitmap clears the flag; got is the index plus
  // one.
  g_table[size_t(got - 1)].owned = true;
  return got - 1;
}

void FreeWindowShapes() {
  for (BackgroundEntry& e : g_table) {
    if (e.owned && e.image) {
      // The window lets go of the picture before it is freed.
      if (gui::IsWindow(e.window)) gui::SetWindowBackground(e.window, 0, true);
      gfx::FreeImage(e.image);
    }
    if (e.owned) {
      e.image = 0;
      e.owned = false;
      e.attached = false;
    }
  }
}

}  // namespace v2::ui
