// Backgrounds for the gadgets of a skinned window: each registered gadget is painted with the
// piece of its window's picture that lies under it, so the gadget looks cut out of the skin.
//
// Handles as they cross the library boundary: gadgets and windows are X window ids, a
// window's picture is a cairo ARGB32 image surface (the pixel store of every image of the
// programs), the device context of a paint request is a cairo context and a brush is a cairo
// pattern owned by this library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kaptero {

void CreateGadgetBackground(intptr_t gadget, intptr_t window, intptr_t image);
// Frees the painted backgrounds; gadgets that were never painted stay registered.
void FreeGadgetBackgrounds();
// Forgets every gadget, painted or not.
void ClearGadgetBackgrounds();
size_t GadgetBackgroundCount();

// The window callback of the window that holds the gadgets.
intptr_t GadgetBackgroundCallback(intptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);

}  // namespace kaptero
