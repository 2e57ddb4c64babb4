// The wall's frame on the video manager's screen: backdrop, tiles with their mirrors, row
// labels, dimmer, the focused tile with its frame, dragged labels, the view turn and the
// settings page, back to front in one 3D pass.
#pragma once

#include "vidrella2/ui/wall/wall_model.h"

namespace wall {

// The whole pass; draws only while the wall's redraw flag is set (and leaves it set).
void DrawWallFrame();
void DrawWallTiles();
void DrawFocusedTile();
// Why the last clip could not play, over the middle of the wall while it lasts.
void DrawPlayNotice();
void DrawWallDimmer();
void DrawRowLabels();
void DrawDraggedLabels();
// The backdrop stretched over the wall: nothing at alpha <= 0, opaque at >= 255.
void DrawScreenWash(int alpha);
// One transformed quad at (0, 0) with `alpha`, when it has a 3D sprite and lies in front of
// the camera.
void LayoutColumns(const QuadRecord* quad, int alpha, bool transformFirst = false);

// Draws the focused tile's information picture (its description, else its title) into the
// sprite the glow quad shows; unless forced only when the focused tile or its facts changed.
void ShowInformationPicture(bool force);

// Makes the built-in skin sprites the wall needs when the skin left them out (frames, line,
// label background, loading pictures, fonts) and the backdrop.
void EnsureWallSkin();
// Takes the video manager's skin (its selection and advert frames, about picture, row line and
// label background, loading animation and caption colours) into the wall; the pieces the skin
// lacks are drawn built-in by the next EnsureWallSkin. Run after every load of that skin.
void TakeDialogSkin();
// Drops the wall's references to skin pictures and frees its built-in ones, before the skin
// that owns the others is freed.
void ReleaseWallSkinPictures();

}  // namespace wall
