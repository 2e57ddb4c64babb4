// Fixture walls for the tests: tiles with textures made directly, a fixed clock.
#pragma once

#include <cstdint>

#include "platform/gfx/draw.h"
#include "platform/screen/screen.h"
#include "platform/screen/sprite.h"
#include "platform/screen/sprite3d.h"
#include "vidrella2/ui/wall/preview_images.h"
#include "vidrella2/ui/wall/wall_draw.h"
#include "vidrella2/ui/wall/wall_geometry.h"
#include "vidrella2/ui/wall/wall_model.h"

namespace wallt {

inline int64_t& FakeNow() {
  static int64_t now = 100000;
  return now;
}

// A fresh wall of 1920 x 1080 on a fixed clock, for tab 1 in the result view.
inline void FreshWall() {
  wall::ResetWall();
  wall::Wall().clock = [] { return FakeNow(); };
  wall::SetWallSize(1920, 1080);
  wall::Wall().currentTab = 1;
}

// A texture as the pipeline makes it: a w x h sprite of one colour in the tile's quad.
inline void GiveTexture(wall::WallItem* it, gfx::Colour c, int w = 40, int h = 30) {
  it->sprite = screen::CreateSprite(gfx::kAny, w, h, screen::kSpriteTexture);
  if (gfx::StartDrawing(screen::SpriteOutput(it->sprite))) {
    gfx::Box(0, 0, w, h, c);
    gfx::StopDrawing();
  }
  int s3d = screen::CreateSprite3D(gfx::kAny, it->sprite);
  if (!it->quad) it->quad = wall::NewQuad3D(s3d, 100, 75);
  wall::SetItemPosition(it->quad, s3d, 100, 75);
  it->hasTexture = 1;
  it->preview.imageState = wall::kImageReady;
}

// A result of tab 1 in the grid cell of (portal, index), resting at the near depth.
inline wall::WallItem* AddResult(int portal, int index, gfx::Colour c, bool texture = true) {
  wall::WallItem* it = wall::NewItem(wall::kResultItem);
  it->tab = 1;
  it->portal = portal;
  it->resultIndex = index;
  wall::PlaceInGrid(*it, index, portal, float(wall::Wall().rowHeight));
  it->info.title = u"Tile " + txt::Str(int64_t(portal)) + u"." + txt::Str(int64_t(index));
  if (texture) {
    it->preview.url = u"http://127.0.0.1:1/none.jpg";
    GiveTexture(it, c);
    it->depth = float(wall::Wall().nearDepth);
    it->arrived = 1;
  }
  return it;
}

inline wall::WallInput MouseAt(int x, int y) {
  wall::WallInput in;
  in.mouseX = x;
  in.mouseY = y;
  in.inside = x >= 0 && y >= 0;
  return in;
}

inline wall::WallInput NoMouse() { return wall::WallInput{}; }

}  // namespace wallt
