// The wall's 3D arithmetic, the placement of tiles on the bent wall, the focus frame that
// follows the focused tile, hit tests, and the per-frame update of every tile.
#pragma once

#include "platform/gfx/images.h"
#include "vidrella2/ui/wall/wall_model.h"

namespace wall {

// Projection: screen = coordinate x kProjection / depth + screen centre.
constexpr double kProjection = 577.0;

void SetTilePosition(QuadRecord* quad, float x, float y, float z);
void SetTileRotation(QuadRecord* quad, float ax, float ay, float az);  // degrees
// c1, c2 to the first two vertices, c4 to the third and c3 to the fourth (the vertices are
// stored as a strip: top left, top right, bottom left, bottom right).
void SetTileCornerColours(int sprite3d, gfx::Colour c1, gfx::Colour c2, gfx::Colour c3, gfx::Colour c4);
gfx::Colour MakeRGBA(int r, int g, int b, int alpha);
void TransformTile(QuadRecord* quad);
void PositionTile(WallItem* item);
void PlaceTile();
int SignOf(double v);
// The swing angle of this frame (clamped as the zoom depth asks) and the tile rotation in
// degrees; stores both in the wall state.
void StepSwingAngle();

int PointInTriangle(double px, double py, double x1, double y1, double x2, double y2, double x3, double y3);
int PointInQuad(double x, double y, const WallItem* item);
// The tile's projected quad overlaps the wall and lies in front of the camera.
int ItemNeedsRedraw(const WallItem* item);

float ClampSpeedFactor(float measured);

// Everything a frame does to the tiles; `input` is this frame's mouse.
void UpdateVideoWall(const WallInput& input);
// A resting tile that the frame passed by off the wall keeps the quad of an earlier placement;
// this places it in the current one, for a reader of its quad or screen values.
void PlacePassedTile(WallElement& element);

// Wall size in pixels: the projection centre and the centring term follow it.
void SetWallSize(int w, int h);

// The hover caption's text on the screen (wall coordinates) and whether it was cut to fit;
// false while no tile is hovered.
bool HoverCaptionOnScreen(int& left, int& right, bool& cut);

}  // namespace wall
