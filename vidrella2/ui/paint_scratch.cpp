/*
 * Hands out two shared scratch images, making one again when its number is 0 or no longer names an
 * image.
 */
#include "vidrella2/ui/paint_scratch.h"

#include <initializer_list>

#include "platform/gfx/images.h"

namespace v2::ui {

namespace {

int g_target = 0, g_colourTable = 0;

int Scratch(int& image, int size) {
  if (!image || !gfx::IsImage(image)) image = gfx::CreateImage(gfx::kAny, size, size);
  return image;
}

}  // namespace

int SetPaintTarget() { return Scratch(g_target, 32); }
int SetPaintColourTable() { return Scratch(g_colourTable, 16); }

// Zeroing the numbers makes the next request create its image afresh.
void FreePaintScratch() {
  for (int* image : {&g_target, &g_colourTable}) {
    if (*image && gfx::IsImage(*image)) gfx::FreeImage(*image);
    *image = 0;
  }
}

}  // namespace v2::ui
