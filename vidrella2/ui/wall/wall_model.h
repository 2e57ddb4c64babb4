// The video wall of the video manager: the items it shows, the tile fields every shown item
// carries, the quads the tiles are drawn with, and the wall's state record.
//
// Results and clips are both `WallItem`s: the same tile block, the information fields of the
// result information code and the preview download record that the download thread fills.
// Worker threads (preview download, preview decode) only touch the atomic fields and the
// preview record under its mutex; everything else belongs to the user-interface thread.
// An item that a worker still uses is never freed: `DiscardItem` parks it until its busy
// count drops to 0 (`CollectDiscardedItems`).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gfx/images.h"
#include "platform/text/text.h"
#include "vidrella2/core/advert_feed.h"
#include "vidrella2/core/data_records.h"
#include "vidrella2/core/http_fetch.h"
#include "vidrella2/core/result_info.h"

namespace wall {

using txt::Text;

// A textured quad in wall space. Corners in the order (-w, -h), (w, -h), (w, h), (-w, h): top
// left, top right, bottom right, bottom left.
struct QuadRecord {
  int sprite3d = 0;
  int width = 0, height = 0;
  double corner[4][3]{};  // model space
  double camera[4][3]{};  // after rotation and translation
  double screen[4][2]{};  // projected; a corner with camera z = 0 keeps its last value
  float matrix[4][4]{};   // translation x rotation
  double tx = 0, ty = 0, tz = 0;
  double ax = 0, ay = 0, az = 0;  // radians
};

// Image states of a tile.
enum ImageState {
  kImageNone = 0,
  kImageDownloading = 2,
  kImageDownloaded = -2,
  kImageDecoding = -3,
  kImageFailed = -1,
  kImageReady = 1,
  kImageHighlight = 100,
};

enum ItemKind { kResultItem = 0, kClipItem = 1, kEntryItem = 2 };

// The fields a tile's per-frame step reads and eases, as one frame's step left them. A tile
// whose step changed none of them, off the wall, is at rest: until something wakes it, its step
// would only place it anew, and while it stays off the wall the frame passes it by.
struct TileRest {
  float column = 0, row = 0, targetColumn = 0, targetRow = 0, mirrorRow = 0;
  float depth = 0, swing = 0, swingTarget = 0, lift = 0, liftTarget = 0, mirrorAlpha = 0, startDepth = 0;
  int swingActive = 0, sprite = 0, hasTexture = 0;
  int mirrorWanted = 0, mirrorSprite = 0, mirrorSprite3d = 0, mirrorReady = 0;
  const QuadRecord* quad = nullptr;
  const QuadRecord* mirrorQuad = nullptr;
  bool operator==(const TileRest&) const = default;
};

struct WallItem {
  ItemKind kind = kResultItem;

  // Filled by the search intake or the favourites file.
  Text pageUrl;
  Text durationText;
  int portal = -1;        // portal plug-in index, -1 none
  Text portalKey;         // the plug-in's file name, for the preview adverts
  int resultIndex = 0;    // results: index within the portal; clips: index within the category
  int tab = 0;            // results: owning tab number
  int hidden = 0;
  int category = -1;      // clips: index into the category list
  int status = v2::kClipStatusNew;
  int64_t created = 0;

  v2::ItemInfo info;            // title, preview address and the information fields
  v2::ClipItem stored;          // clips: the fields the favourites file keeps
  v2::PreviewDownload preview;  // url + image state + downloaded bytes (shared with the thread)

  // Shared with the workers.
  std::atomic<int> removed{0};      // hold flag; -1 while the item is discarded
  std::atomic<int> busy{0};         // workers running on the item
  std::atomic<int> decodedImage{0};  // image number; -1 while the decoder runs
  std::atomic<int> loaderThread{0};  // 1 while a loader thread exists for the item
  std::atomic<int> highlight{0};

  // Grid. Written outside the per-frame step only through the setters below, which wake the
  // tile: a resting tile is not looked at again until then. `resting` is set by the step.
  bool resting = false;
  float column = 0, row = 0, targetColumn = 0, targetRow = 0, mirrorRow = 0;
  float depth = 0, swing = 0, swingTarget = 0, lift = 0, liftTarget = 0, mirrorAlpha = 0;
  float startDepth = 880;
  int swingActive = 0;
  int sprite = 0;   // texture sprite
  int hasTexture = 0;
  int retries = 0;
  // Clock time of the next try of a picture that failed after its quick retries; 0 while none
  // waits, -1 when there is nothing to ask for (no preview address).
  int64_t retryAt = 0;
  int mirrorSprite = 0, mirrorWanted = 0, mirrorReady = 0, mirrorSprite3d = 0;
  QuadRecord* quad = nullptr;
  QuadRecord* mirrorQuad = nullptr;
  TileRest rest;  // what the step left when the tile came to rest
  int listSlot = -1;  // the tile's place in the wall's list, where its rest mark lies

  float wallX = 0, wallY = 0;
  float finalX = 0, finalY = 0, finalZ = 0;
  int arrived = 0;
  float brightness = 0;
  int screenX = 0, screenTop = 0, screenBottom = 0;
  int loadingFrame = -1;
  float rotation = 0;
  int imageWidth = 0, imageHeight = 0;
  int64_t startTick = 0;
  int infoThreadStarted = 0;
  int advert = 0;             // an advertisement tile: caption in a fixed colour
  const v2::AdRecord* advertRecord = nullptr;  // the advert shown in this item's preview

  const Text& Title() const { return info.title; }

  // Every change to the fields the per-frame step reads wakes the tile for the next frame.
  void Wake();
  void PutAt(float column, float row);         // there now, and staying
  void SetTarget(float column, float row);     // flies there
  void MoveRows(float delta);                  // flies by delta rows, swinging
  void SetDepth(float depth);
  void SetLiftTarget(float lift);
  void SetMirrorWanted(int wanted);
  void EnsureQuad();
};

struct WallElement {
  WallItem* item = nullptr;
  int visible = 0;
  int isNew = 0;          // set by RefreshWallForClip
  WallItem* refers = nullptr;
  // While the tile rests: the wall placement its quad was last placed in (0 while it is awake),
  // and what tells from the wall's placement alone that it stays off the wall: its grid place,
  // its depth offset, and how far its quad's corners reach from its centre.
  unsigned restEpoch = 0;
  float restColumn = 0, restRow = 0, restDepth = 0, restReachX = 0, restReachY = 0;
};

// A row label at the left of the wall: a portal in the result view, a category in the
// category view.
struct RowLabel {
  float labelY = 0;
  float row = 0;
  int enabled = 1;       // portals; categories are always enabled
  int height = 30;       // label height (portals: the logo height)
  int width = 100;
  int hoverAlpha = 0;
  int logo3d = 0;        // portals only
  int caption3d = 0;     // 500 x 30 caption
  int captionSprite = 0;
  int isCategory = 0;
  int settled = 0;       // the label rests on its row
};

// Sprites and colours of the video manager's skin that the wall uses. Zero sprite numbers
// are made from built-in pictures by `EnsureWallSkin`.
struct WallSkin {
  gfx::Colour background = gfx::Rgb(0, 0, 0);
  gfx::Colour captionBackground = gfx::Rgb(0, 0, 0);
  gfx::Colour captionColour = gfx::Rgb(255, 255, 255);
  gfx::Colour mirrorBase = gfx::Rgba(0, 0, 0, 0);
  gfx::Colour labelNameColour = gfx::Rgb(255, 255, 255);
  gfx::Colour labelCountColour = gfx::Rgb(160, 160, 160);
  int horizontalLine3d = 0;
  int labelBackground3d = 0;
  QuadRecord* selectedQuad = nullptr;    // 110 x 85
  QuadRecord* selectedAdQuad = nullptr;  // 110 x 85
  QuadRecord* aboutQuad = nullptr;
  std::vector<int> loadingSprites3d;     // the loading animation's pictures
  // Built-in stand-ins the wall made itself and frees; the skin's pictures belong to the skin.
  std::vector<int> ownSprites, ownSprites3d;
  int wallFont = 0;
  int nameFont = 0;
  int smallFont = 0;
  bool builtIn = false;
};

// Mouse and menu state of one frame, in wall coordinates.
struct WallInput {
  int mouseX = -1, mouseY = -1;
  bool inside = false;        // the mouse lies inside the wall
  bool leftPressed = false;   // pressed in this frame
  bool leftDown = false;
  bool rightPressed = false;
  bool middlePressed = false;
  bool menuOpen = false;
  bool dragRan = false;
};

struct WallState {
  // Layout.
  int wallWidth = 1920, wallHeight = 1080;
  int centreX = 960, centreY = 540;
  float scrollX = 0, scrollY = 0;
  int centringTerm = 1920;
  float centringFactor = 0.66f;
  float zoomDepth = 170, zoomTarget = 170, savedZoomTarget = 170;
  int nearDepth = 700;
  float farDepth = 880;
  float zoomLift = 40;
  double swingAngle = 0;
  float rotationDegrees = 0;  // this frame's tile rotation
  int fadeDistance = 1000;
  int rowHeight = 4;          // wall rows per portal or category (the plug-in list's row height)

  // View.
  int view = 0;               // 0 results, 1 categories
  int currentTab = 0;
  bool allResults = false;
  int largestIndex = -1;
  float largestColumn = 0;
  std::vector<int> disabledPortals;

  // The list.
  std::vector<WallElement> list;
  int wallCount = 0;

  // Pipeline.
  int texturesThisFrame = 0;
  bool textureMade = false;
  std::atomic<int> redraw{1};
  bool windowHidden = false;
  int noPreviewSprite = 0, noPreview3d = 0;
  // While the frame's tiles are stepped, the workers they would start are only noted here and
  // started afterwards in the order the user sees the tiles (`StartWantedPictures`).
  bool collectPictureStarts = false;
  std::vector<WallItem*> picturesWanted;
  int64_t nextRetryDue = 0;  // earliest waiting next try of a failed picture; 0 none

  // Focus and hover.
  WallItem* focused = nullptr;
  WallItem* hover = nullptr;
  WallItem* lastHover = nullptr;
  float hoverGlow = 0, hoverGlowTarget = 0;
  WallItem* pendingClick = nullptr;
  int clickX = 0, clickY = 0;
  float savedScrollX = 0, savedScrollY = 0;
  bool focusDropped = false;
  int zoomMode = 0;
  float zoomColumn = 0, zoomRow = 0;
  int64_t zoomStartTick = 0;
  QuadRecord* zoomQuad = nullptr;
  int captionSprite = 0, caption3d = 0;
  QuadRecord* captionQuad = nullptr;
  Text captionText;
  // The hover caption as drawn: the text's span in the sprite, the width it was fitted to and
  // whether it had to be cut for it.
  int captionLeft = 0, captionRight = 0, captionRoom = 0;
  bool captionCut = false;
  int loadingFrameCount = 8;
  float focusAlpha = 0;
  float focusFade = 0;
  int brightnessRamp = 200;
  int playState = 0;
  bool playerShown = false;
  int glowOption = 0;
  int glowAlpha = 0;
  QuadRecord* glowQuad = nullptr;     // shows the information picture over the playing tile
  int infoSprite = 0;                 // that picture (1,100 x 850), drawn by ShortenText
  QuadRecord* loadingQuad = nullptr;
  int focusCaption3d = 0;     // the focused tile's caption (1000 x 20), drawn by the list painters
  // Why the last clip could not play, in the player's place for a few seconds (1000 x 40).
  int playNotice3d = 0;
  int64_t playNoticeUntil = 0;  // clock milliseconds; 0 while none is shown
  bool playerPlaced = false;
  int focusRect[4]{};         // x, y, width, height
  int focusDirection = 1;
  int animatingTiles = 0;
  bool overlayRedraw = false;
  int overlayAlpha = 0;
  const v2::AdRecord* playingAdvert = nullptr;
  bool showPlaylistPanel = false;

  // Labels.
  std::vector<RowLabel> portalLabels;
  std::vector<RowLabel> categoryLabels;
  float labelAlpha = 255;
  const RowLabel* draggedPortal = nullptr;
  const RowLabel* draggedCategory = nullptr;

  // View turn and settings page: drawn only while the owners of those animate them.
  float turnAngle = 0, turnTarget = 0;
  int turnMode = 0;
  QuadRecord* turnQuads[2]{};
  int turnSprite = 0, turnSprite3d = 0;  // the picture of the page being turned away
  int turnFrames = 0;                    // frames the last page turn was drawn in
  int settingsAlpha = 0;
  std::function<void()> drawSettingsPage;

  // Backdrop.
  int backdropSprite = 0, backdrop3d = 0;

  WallSkin skin;
  std::vector<v2::AdRecord>* adverts = nullptr;
  v2::InfoAnnouncement announcement;
  // Hooks into the owner: a tile became the focused tile; the information parser's message.
  std::function<void(WallItem*)> onFocus;
  std::function<void()> onInfosAvailable;
  std::function<double()> random100;
  std::function<int64_t()> clock;
};

WallState& Wall();
// Back to a fresh state (tests): frees the quads and the wall's own sprites.
void ResetWall();
int64_t WallClock();

// ---- Items ---------------------------------------------------------------------------
// The results of all tabs and the clips of all categories, owned here.
std::deque<std::unique_ptr<WallItem>>& Results();
std::deque<std::unique_ptr<WallItem>>& Clips();
WallItem* NewItem(ItemKind kind);
// Takes an item out of use: hold flag -1, references dropped, its textures freed; the record
// itself is freed once no worker runs on it.
void DiscardItem(std::unique_ptr<WallItem> item);
// Frees the discarded items whose workers are done; the number still waiting.
int CollectDiscardedItems();
// Frees the item's textures, image and quads (the user-interface thread's resources).
void FreeItemResources(WallItem& item);
// Drops every reference into the advert list before the list is replaced.
void ForgetAdverts();

// Grid placement of the n-th item of row group R (two wall rows, filled column by column).
void PlaceInGrid(WallItem& item, int n, int rowIndex, float rowHeight);

// ---- Quads ---------------------------------------------------------------------------
QuadRecord* NewQuad3D(int sprite3d, int w, int h);
void FreeQuad(QuadRecord* quad);
int QuadCount();
// Stores the 3D sprite; a new size sets the corners to (-w/2, -h/2) .. (w/2, h/2). kKeepSize
// for both keeps the corners, for one keeps that stored value.
constexpr int kKeepSize = -65535;
QuadRecord* SetItemPosition(QuadRecord* quad, int sprite3d, int w = kKeepSize, int h = kKeepSize);

// ---- The list --------------------------------------------------------------------------
void RebuildWallList();
// Puts an item at the end of the wall's list.
void AppendToWall(WallItem* item);
// Starts fetching the information of a clip; at most kInfoThreads run at once, the others wait
// in a queue that `PumpInfoQueue` works through.
void RequestClipInformation(WallItem* item);
void PumpInfoQueue();
int RunningInfoThreads();
constexpr int kInfoThreads = 3;
// Fetches an item's information (the video grabber's answer); replaceable by the owner.
extern std::function<Text(const Text& pageUrl)> FetchInformation;

void FocusTile(WallItem* item, bool placeNow);
void FocusElement(WallElement& element);
void FocusNextClip();
void DropFocus();
WallElement* FindElement(const WallItem* item);

}  // namespace wall
