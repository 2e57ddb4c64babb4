/*
 * Keeps the wall's items, quads and shared state, and controls how long items live. NewItem puts
 * an item into one of two owning stores; RebuildWallList then selects those of the current view
 * into the wall list, which holds plain pointers that the per-frame update walks. The WallItem
 * setters change a tile and wake it, so that the next update does not pass it by as resting. Clip
 * information travels from a waiting queue through detached workers to a list of answers, and
 * moves on when PumpInfoQueue is called. DiscardItem unhooks an item at once but parks its memory
 * until its busy count is zero.
 */
#include "vidrella2/ui/wall/wall_model.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "platform/gfx/draw.h"
#include "platform/screen/sprite.h"
#include "platform/screen/sprite3d.h"
#include "vidrella2/core/clock_utils.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/ui/wall/preview_images.h"
#include "vidrella2/ui/wall/wall_geometry.h"

namespace wall {

namespace {

// The stores below are never destroyed: detached workers may still hold items at exit.
std::unordered_set<QuadRecord*>& Quads() {
  static auto* q = new std::unordered_set<QuadRecord*>();
  return *q;
}

std::list<std::unique_ptr<WallItem>>& Discarded() {
  static auto* d = new std::list<std::unique_ptr<WallItem>>();
  return *d;
}

// Information requests: a bounded pool of workers takes the items from a queue; the answers
// wait in `done` until the user-interface thread moves them into the items.
struct InfoQueue {
  // Guards `done`, and is also held while a worker copies the item's page address; `waiting` needs
  // no lock because one thread uses it.
  std::mutex m;
  std::deque<WallItem*> waiting;  // user-interface thread only
  std::vector<std::pair<WallItem*, Text>> done;
  std::atomic<int> running{0};
};
InfoQueue& Info() {
  static auto* q = new InfoQueue();
  return *q;
}

// Returns an empty text when there is no hook or no address, which PumpInfoQueue treats as no
// answer. The last buffer element is forced to zero so that the conversion to Text stops inside
// the buffer.
Text DefaultFetchInformation(const Text& pageUrl) {
  v2::ProcessState& s = v2::State();
  if (!s.getVideoInfos || pageUrl.empty()) return Text();
  std::vector<char16_t> out(20000, 0);
  s.getVideoInfos(pageUrl.c_str(), u"", out.data());
  out.back() = 0;
  return Text(out.data());
}

// Runs on a detached thread. The fetch happens outside the lock, so a slow answer does not hold up
// PumpInfoQueue. An item discarded before the fetch skips it but still posts an empty answer and
// lowers both counters.
void InfoWorker(WallItem* item) {
  Text pageUrl;
  {
    std::lock_guard<std::mutex> lock(Info().m);
    pageUrl = item->pageUrl;
  }
  Text answer = item->removed.load() < 0 ? Text() : FetchInformation(pageUrl);
  {
    std::lock_guard<std::mutex> lock(Info().m);
    Info().done.emplace_back(item, std::move(answer));
  }
  Info().running.fetch_sub(1);
  item->busy.fetch_sub(1);  // last access
}

}  // namespace

// Replaceable, but called from several worker threads at once, so a replacement must cope with
// concurrent calls.
std::function<Text(const Text& pageUrl)> FetchInformation = DefaultFetchInformation;

WallState& Wall() {
  static auto* w = new WallState();
  return *w;
}

int64_t WallClock() {
  const WallState& w = Wall();
  return w.clock ? w.clock() : v2::ClockMilliseconds();
}

std::deque<std::unique_ptr<WallItem>>& Results() {
  static auto* r = new std::deque<std::unique_ptr<WallItem>>();
  return *r;
}

std::deque<std::unique_ptr<WallItem>>& Clips() {
  static auto* c = new std::deque<std::unique_ptr<WallItem>>();
  return *c;
}

// The returned pointer does not own the item. It stays valid while the store grows, because the
// deque holds unique_ptrs and not the items themselves.
WallItem* NewItem(ItemKind kind) {
  auto item = std::make_unique<WallItem>();
  item->kind = kind;
  item->startTick = WallClock();
  item->depth = Wall().farDepth;
  item->startDepth = Wall().farDepth;
  WallItem* p = item.get();
  (kind == kClipItem ? Clips() : Results()).push_back(std::move(item));
  return p;
}

void FreeItemResources(WallItem& item) {
  WallState& w = Wall();
  item.Wake();
  // The no-preview sprite and its 3D sprite are shared between tiles, so they are left alone here
  // and freed in ResetWall.
  if (item.sprite && item.sprite != w.noPreviewSprite) screen::FreeSprite(item.sprite);
  // Must come before FreeQuad, since the 3D sprite's id is read from the quad.
  if (item.quad && item.quad->sprite3d && item.quad->sprite3d != w.noPreview3d) screen::FreeSprite3D(item.quad->sprite3d);
  if (item.mirrorSprite) screen::FreeSprite(item.mirrorSprite);
  if (item.mirrorSprite3d) screen::FreeSprite3D(item.mirrorSprite3d);
  FreeQuad(item.quad);
  FreeQuad(item.mirrorQuad);
  item.quad = item.mirrorQuad = nullptr;
  item.sprite = item.mirrorSprite = item.mirrorSprite3d = 0;
  item.hasTexture = item.mirrorReady = 0;
  int image = item.decodedImage.load();
  // A running decoder owns the -1 slot and writes the image itself; it is freed with the item.
  if (image > 0 && item.busy.load() == 0) {
    gfx::FreeImage(image);
    item.decodedImage = 0;
  }
}

// Items point straight into the advert vector (UpdateVideoWall stores element addresses), so these
// pointers must be cleared before that vector is replaced or resized.
void ForgetAdverts() {
  for (auto* items : {&Results(), &Clips()}) {
    for (auto& item : *items) item->advertRecord = nullptr;
  }
  Wall().playingAdvert = nullptr;
}

void DiscardItem(std::unique_ptr<WallItem> item) {
  if (!item) return;
  WallState& w = Wall();
  WallItem* p = item.get();
  // Set first: workers and the information queue read a negative value as "discarded" and skip the
  // item.
  p->removed = -1;
  if (w.focused == p) w.focused = nullptr;
  if (w.hover == p) w.hover = nullptr;
  if (w.lastHover == p) w.lastHover = nullptr;
  if (w.pendingClick == p) w.pendingClick = nullptr;
  w.list.erase(std::remove_if(w.list.begin(), w.list.end(), [&](const WallElement& e) { return e.item == p; }),
               w.list.end());
  // Erasing shifts the later elements down, so slots are renumbered: with slot 2 gone, the tile
  // from slot 3 must know it is now in 2, or its Wake would find another item there and do
  // nothing.
  for (size_t i = 0; i < w.list.size(); ++i) {
    WallElement& e = w.list[i];
    if (e.refers == p) e.refers = nullptr;
    if (e.item) e.item->listSlot = int(i);
  }
  w.wallCount = int(w.list.size());
  {
    // A waiting item has not had its busy count raised for the request yet, so it could be deleted
    // while still queued; it has to leave the queue here.
    auto& q = Info().waiting;
    q.erase(std::remove(q.begin(), q.end(), p), q.end());
  }
  FreeItemResources(*p);
  Discarded().push_back(std::move(item));
  CollectDiscardedItems();
}

// Returns how many discarded items are still held by a worker; those are tried again on the next
// call.
int CollectDiscardedItems() {
  auto& d = Discarded();
  {
    // Answers for discarded items are dropped before the items go.
    std::lock_guard<std::mutex> lock(Info().m);
    auto& done = Info().done;
    done.erase(std::remove_if(done.begin(), done.end(), [](const auto& a) { return a.first->removed.load() < 0; }),
               done.end());
  }
  for (auto it = d.begin(); it != d.end();) {
    WallItem* p = it->get();
    if (p->busy.load() == 0) {
      int image = p->decodedImage.load();
      if (image > 0) gfx::FreeImage(image);
      std::lock_guard<std::mutex> lock(v2::PreviewMutex());
      std::free(p->preview.block.pointer);
      p->preview.block = MemBlock{nullptr, 0, 0};
      it = d.erase(it);
    } else {
      ++it;
    }
  }
  return int(d.size());
}

// Fills the grid in columns of two, the second tile 1.2 rows below the first: n = 5, rowIndex = 1,
// rowHeight = 3 gives column 2, row 3 + 1.2 = 4.2. PutAt sets place and target together, so the
// tile does not glide in from its old cell, and its wake covers the fields written directly below.
void PlaceInGrid(WallItem& item, int n, int rowIndex, float rowHeight) {
  item.PutAt(float(n / 2), float(rowIndex) * rowHeight + float(n % 2) * 1.2f);
  item.mirrorRow = item.row;
  item.depth = Wall().farDepth;
  item.startTick = WallClock();
  item.swing = item.swingTarget = 0;
  item.lift = item.liftTarget = 0;
  item.preview.imageState = kImageNone;
  item.loadingFrame = -1;
}

// Here w and h are half sizes: 100 x 75 spans 200 x 150 units, whereas SetItemPosition takes full
// sizes. Corners run top left, top right, bottom right, bottom left, the order PointInQuad relies
// on to split the quad into two triangles.
QuadRecord* NewQuad3D(int sprite3d, int w, int h) {
  auto* q = new QuadRecord();
  q->sprite3d = sprite3d;
  q->width = w;
  q->height = h;
  const double c[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < 4; ++i) {
    q->corner[i][0] = c[i][0] * w;
    q->corner[i][1] = c[i][1] * h;
    q->corner[i][2] = 0;
  }
  Quads().insert(q);
  return q;
}

// Quads go with their owners, so a long session with many searches does not grow without end.
void FreeQuad(QuadRecord* quad) {
  // Deletes only a pointer still in the set, so null or a quad that is no longer registered is
  // ignored.
  if (quad && Quads().erase(quad)) delete quad;
}

int QuadCount() { return int(Quads().size()); }

QuadRecord* SetItemPosition(QuadRecord* q, int sprite3d, int w, int h) {
  if (!q) return q;
  q->sprite3d = sprite3d;
  // With both sizes kept, just the 3D sprite changes and the corners stay as they are.
  if (w == kKeepSize && h == kKeepSize) return q;
  if (w == kKeepSize) w = q->width;
  if (h == kKeepSize) h = q->height;
  const double c[4][2] = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}};
  for (int i = 0; i < 4; ++i) {
    q->corner[i][0] = c[i][0] * w;
    q->corner[i][1] = c[i][1] * h;
    q->corner[i][2] = 0;
  }
  q->width = w;
  q->height = h;
  return q;
}

// Items go before the shared sprites, because FreeItemResources compares against the no-preview
// ids in the wall state to know what not to free.
void ResetWall() {
  WaitForPreviewWorkers(5000);
  for (auto* store : {&Results(), &Clips()}) {
    while (!store->empty()) {
      std::unique_ptr<WallItem> item = std::move(store->front());
      store->pop_front();
      DiscardItem(std::move(item));
    }
  }
  CollectDiscardedItems();
  {
    std::lock_guard<std::mutex> lock(Info().m);
    Info().done.clear();
  }
  Info().waiting.clear();
  // What remains here are quads not owned by items, such as the caption's.
  for (QuadRecord* q : Quads()) delete q;
  Quads().clear();
  WallState& w = Wall();
  for (int s : {w.noPreviewSprite, w.captionSprite, w.backdropSprite}) {
    if (s) screen::FreeSprite(s);
  }
  for (int s : {w.noPreview3d, w.caption3d, w.backdrop3d}) {
    if (s) screen::FreeSprite3D(s);
  }
  for (int s : w.skin.ownSprites3d) {
    if (s) screen::FreeSprite3D(s);
  }
  for (int s : w.skin.ownSprites) {
    if (s) screen::FreeSprite(s);
  }
  // Rebuilt in place, so references obtained from Wall() still name the same object.
  w.~WallState();
  new (&w) WallState();
}

// A rest epoch of 0 means "not at rest", which makes the next update run the whole step. The slot
// is checked against this item because a tile left out by RebuildWallList keeps its old slot
// number.
void WallItem::Wake() {
  std::vector<WallElement>& list = Wall().list;
  if (listSlot >= 0 && size_t(listSlot) < list.size() && list[size_t(listSlot)].item == this)
    list[size_t(listSlot)].restEpoch = 0;
}

void WallItem::PutAt(float c, float r) {
  column = targetColumn = c;
  row = targetRow = r;
  Wake();
}

// Unlike PutAt, this lets the tile glide: per update the column closes a sixth of the gap and the
// row a fifth.
void WallItem::SetTarget(float c, float r) {
  targetColumn = c;
  targetRow = r;
  Wake();
}

// The mirror row jumps along with the target while the tile follows. swingActive makes the update
// derive a swing from the remaining distance: 2 rows to go gives a swing target of -100, and 0 on
// arrival.
void WallItem::MoveRows(float delta) {
  targetRow += delta;
  mirrorRow += delta;
  swingActive = 1;
  Wake();
}

void WallItem::SetDepth(float d) {
  depth = d;
  Wake();
}

void WallItem::SetLiftTarget(float lift) {
  liftTarget = lift;
  Wake();
}

// With 0 a shown mirror is not cut off but fades over the next updates, its alpha going from 150
// to 60, 6 and 0.
void WallItem::SetMirrorWanted(int wanted) {
  mirrorWanted = wanted;
  Wake();
}

void WallItem::EnsureQuad() {
  // The quad gets the tile's own size at once, so that a tile still loading answers hit tests
  // in its own cell, not in a box twice as large.
  if (!quad) quad = SetItemPosition(NewQuad3D(0, 100, 75), 0, 100, 75);
  Wake();
}

// Leaves wallCount to the caller. Growing the vector can move its elements, so WallElement
// pointers must not be kept across this call.
void AppendToWall(WallItem* item) {
  WallState& w = Wall();
  item->listSlot = int(w.list.size());
  w.list.push_back(WallElement{item, 0, 0, nullptr});
}

// List order matters for the mouse: UpdateVideoWall walks from the end and the first tile hit
// takes the hover, so later items win where tiles overlap.
void RebuildWallList() {
  WallState& w = Wall();
  w.list.clear();
  w.largestIndex = -1;
  w.largestColumn = 0;
  if (w.view == 0) {
    for (auto& up : Results()) {
      WallItem* it = up.get();
      if (it->hidden || it->tab != w.currentTab) continue;
      // Result indices 0 to 99 pass; 100 and up need allResults.
      if (it->resultIndex >= 100 && !w.allResults) continue;
      if (it->portal >= 0 &&
          std::find(w.disabledPortals.begin(), w.disabledPortals.end(), it->portal) != w.disabledPortals.end())
        continue;
      AppendToWall(it);
      if (it->resultIndex > w.largestIndex) {
        w.largestIndex = it->resultIndex;
        w.largestColumn = it->column;
      }
    }
  } else {
    for (auto& up : Clips()) {
      WallItem* it = up.get();
      // Requests the information once per clip, however often the list is rebuilt.
      if (!it->infoThreadStarted) {
        it->infoThreadStarted = 1;
        if (!it->pageUrl.empty()) RequestClipInformation(it);
      }
      AppendToWall(it);
      if (it->resultIndex > w.largestIndex) {
        w.largestIndex = it->resultIndex;
        w.largestColumn = it->column;
      }
    }
  }
  w.wallCount = int(w.list.size());
  w.redraw = 1;
}

void RequestClipInformation(WallItem* item) {
  if (!item || item->removed.load() < 0) return;
  Info().waiting.push_back(item);
  PumpInfoQueue();
}

// First delivers finished answers, then starts workers up to kInfoThreads. A worker ends after one
// item, so the queue advances only when this is called again. An empty answer leaves the item's
// state unchanged.
void PumpInfoQueue() {
  InfoQueue& q = Info();
  std::vector<std::pair<WallItem*, Text>> done;
  {
    std::lock_guard<std::mutex> lock(q.m);
    done.swap(q.done);
  }
  for (auto& [item, text] : done) {
    if (item->removed.load() < 0) continue;
    if (!text.empty()) {
      item->info.infoText = std::move(text);
      item->info.infoState = 2;
      item->Wake();
      Wall().redraw = 1;
    }
  }
  while (!q.waiting.empty() && q.running.load() < kInfoThreads) {
    WallItem* item = q.waiting.front();
    q.waiting.pop_front();
    if (item->removed.load() < 0) continue;
    // Both counters rise before the thread starts: `running` so that the loop condition counts it,
    // `busy` so that CollectDiscardedItems keeps the item.
    q.running.fetch_add(1);
    item->busy.fetch_add(1);
    std::thread(InfoWorker, item).detach();
  }
}

int RunningInfoThreads() { return Info().running.load(); }

WallElement* FindElement(const WallItem* item) {
  for (WallElement& e : Wall().list) {
    if (e.item == item) return &e;
  }
  return nullptr;
}

void DropFocus() {
  WallState& w = Wall();
  if (w.focused) w.focused->SetLiftTarget(0);
  w.focused = nullptr;
  // UpdateVideoWall clears this flag at its start and restores the saved scroll near its end if it
  // is set, so a drop during the update returns the wall to where it was.
  w.focusDropped = true;
  w.redraw = 1;
}

void FocusTile(WallItem* item, bool placeNow) {
  WallState& w = Wall();
  if (!item) return;
  // Saved only when nothing was focused, so going from tile to tile keeps the zoom from before the
  // first focus.
  if (!w.focused) w.savedZoomTarget = w.zoomTarget;
  else w.focused->SetLiftTarget(0);
  w.pendingClick = nullptr;
  w.focused = item;
  item->SetLiftTarget(-w.zoomLift);
  item->SetDepth(float(w.nearDepth));
  if (placeNow) PlaceTile();
  w.redraw = 1;
  if (w.onFocus) w.onFocus(item);
}

void FocusElement(WallElement& e) {
  WallState& w = Wall();
  if (e.refers && e.isNew) {
    FocusTile(e.refers, true);
    return;
  }
  WallItem* it = e.item;
  if (!it) return;
  // Has to precede FocusTile, after which the old focus can no longer be told from the new one.
  if (w.focused && w.focused != it) w.zoomTarget -= 200;
  FocusTile(it, false);
  // Solves PositionTile's formulas for x = 0 and y = -3. With both scrolls 0 and a centring
  // product of 800, the column is 750 / 150 = 5, and 5 * 150 + 50 - 800 = 0.
  it->PutAt((w.centringTerm * w.centringFactor - w.scrollX - 50) / 150, (w.wallHeight * 0.81f - w.scrollY - 153) / 90);
  it->EnsureQuad();
  PositionTile(it);
  // Overrides the bent placement: the tile faces the camera, and its depth leaves out the wall's
  // zoom depth.
  it->finalX = 0;
  it->finalY = it->wallY;
  it->finalZ = it->swing * 2 + it->lift + it->depth;
  SetTilePosition(it->quad, it->finalX, it->finalY, it->finalZ);
  SetTileRotation(it->quad, 0, 0, 0);
  TransformTile(it->quad);
  w.zoomMode = 2;
}

// Wraps from the last tile to the first; a focused tile that is not in the list changes nothing.
void FocusNextClip() {
  WallState& w = Wall();
  if (!w.focused || w.list.empty()) return;
  for (size_t i = 0; i < w.list.size(); ++i) {
    if (w.list[i].item == w.focused) {
      FocusTile(w.list[(i + 1) % w.list.size()].item, true);
      return;
    }
  }
}

}  // namespace wall
