// The wall's camera: it flies to the focused tile and zooms until the tile has the size the
// player is laid over, then tells the main process "zoomready"; it eases zoom and scroll,
// turns the scroll speed into the wall's swing, settles and hovers the row labels, and drives
// the view turn and the focus fades. Also the play requests that a focused tile sends to the
// main process.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/text/text.h"
#include "vidrella2/ui/wall/wall_model.h"

namespace wall {

struct WallCamera {
  float targetX = 0, targetY = 0;  // scroll targets
  float speedX = 0;
  int arrivedX = 0, arrivedY = 0;
  int arrivedSize = 0;             // 1 arrived, -1 reached, -2 too large and pulling back
  int zoomComplete = 0;            // 0 none, 1 complete, 2 complete and announced
  int storedVideoWidth = 0, storedVideoHeight = 0;
  int reportedWidth = 0, reportedHeight = 0;
  bool resolution = false;         // the main process reported the playing video's size
  bool manualZoom = false;
  float zoomToWindow = 1.0f;       // 1.0: zoom to the video's size
  int dragMode = 0;                // 2 while the wall is dragged
  float dragOriginX = 0, dragOriginY = 0;
  bool moving = false, fastMove = false;
  int overlayMode = 0, overlayTarget = 0;
  float labelSpacing = 0;
  int labelHover = 0;
  int dragStartMouseX = 0;         // desktop x where the scroll-bar drag began
  RowLabel* dragged = nullptr;     // the label being dragged
  float grabOffset = 0;
  bool leftWasDown = false;
  float savedZoomTarget = 0;
  const WallItem* zoomFor = nullptr;  // the focused tile the zoom runs for
  int flownWidth = 0, flownHeight = 0;  // the wall's size the camera last flew to the tile in
  bool placed = false;             // the camera took the wall's scroll once
  // Play requests of the focused tile.
  const WallItem* loadedItem = nullptr;
  bool playSent = false;
  bool playFailed = false;         // the main process could not play the loaded clip
  int sentRect[4]{};
};
WallCamera& Camera();
void ResetCamera();

// The size the focused tile is zoomed to.
struct ZoomSize {
  int width = 0, height = 0;
};
ZoomSize WantedZoomSize(const WallCamera& cam, int viewWidth, int wallHeight);

// The context menu of a row label: menu 5 for a category (115 and 116 off for the fixed
// category), 6 for a shown portal and 7 for a hidden one (127, log-in, only when the plug-in
// can take log-in data). The items of each kind are those of the popup menu table.
struct LabelMenu {
  int kind = 0;
  std::vector<int> disabled;
  int row = -1;               // the category or portal index
};
LabelMenu LabelMenuFor(bool category, int index, bool fixed, bool portalEnabled, bool canLogIn);
// Shows a label's menu (the video manager's window); replaceable by tests.
extern std::function<void(const LabelMenu&)> ShowLabelMenu;

// The closest the camera may come: just in front of the tiles.
float MinimumZoom();
// The main process's mouse wheel ("scrollz", 120 per notch) and scroll-bar drag ("scrollview").
bool DispatchWallCommand(const txt::Text& word, const txt::Text& argument, int desktopMouseX, int& playState);
// One frame of a scroll-bar drag: the wall follows the mouse, 150 wall units for every 5
// pixels of the bar; on release the wall is kept in view.
void StepWallDrag(int desktopMouseX, bool leftDown);

// The main process reported the playing video's size.
void ReportVideoResolution(int width, int height);

// One frame, before the per-frame tile update. `send` goes to the main process.
void WallZoomAndMouse(const WallInput& in, const std::function<void(txt::View record)>& send);
void StepViewTurn();
// Starts the page turn of a view switch: the view as it is now turns away by `startAngle`
// degrees while the new view shows behind it.
void StartViewTurn(float startAngle);

// The screen y of wall row value v at the labels' depth.
float LabelRowY(float row);
// Exchange two neighbouring rows: the labels, their rows and the tiles, which fly to their new
// rows. Category rows also exchange the categories themselves.
void SwapCategoryRows(int a, int b);
void SwapPortalRows(int a, int b);
// The labels of the current view in row order (portals by their row, categories by list order).
std::vector<RowLabel*> LabelsInRowOrder();
void StepFocusFades();

// The focused tile's play requests to the main process: "loadclip" when it is focused,
// "playclip" with its rectangle once the zoom completes, "resizeclip" while it moves and
// "stopclip" when the focus goes. `playing` is the video manager's play state.
void StepTilePlayer(int& playState, const std::function<void(txt::View record)>& send);
// The main process could not play the loaded clip ("playingfailed"): the tile lets it go,
// also when its zoom had not yet asked for the play.
void AbandonTilePlay();

}  // namespace wall
