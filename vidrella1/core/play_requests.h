// Play requests: the play job made from a result, the stream resolution through the video
// grabber on a worker thread, the cache of fetched clips, addresses handed in from outside,
// and the hover preview's request with the player inside its window. The player windows of
// the jobs are the interface's (ui/player/play_job_windows.h).
#pragma once

#include <memory>

#include "vidrella1/core/clip_fetch.h"
#include "vidrella1/core/grabber.h"
#include "vidrella1/core/program_state.h"

namespace v1 {

struct FavouriteCategory;

// A new pending job from a result item (favourite, download and third button flags); a
// "prev" advert may be chosen to play first. Null for a null item.
PlayJob* RequestPlayback(ResultItem* item, int favourite, int download, int third, int playlist);
// The play request of a double click on a tile or list entry (`onPreview`: on the hover
// preview over it): as RequestPlayback without a playlist, but the same item asked for from
// the other of the two places within kDoubleClickRepeatMs is the same click seen twice and
// opens nothing (null).
inline constexpr int64_t kDoubleClickRepeatMs = 500;
PlayJob* PlayDoubleClicked(ResultItem* item, int favourite, int download, int third, bool onPreview = false);
// A new pending job for a local video file.
PlayJob* RequestLocalFile(View path);
// Plays a favourites category as a playlist from its first entry.
void PlayCategory(FavouriteCategory* category);
// Whole seconds, rounded up, until the advert chosen to play before the job's clip has run
// its time at tick `now`, counted from the job's advert tick; 0 without an advert or once it
// is over.
int AdvertSecondsLeft(const PlayJob& job, int64_t now);
// Counts one more showing of the advert and stores it in the job with the tick now.
void StampItemTime(PlayJob& job, int ignored, AdRecord* advert);
// Thread body: asks the grabber for the job's stream.
void ResolveVideoThread(PlayJob* job);
// Starts that thread for the job; a thread that cannot start fails the job.
void StartResolver(PlayJob& job);

// A video address handed in from outside (once start-up is done): kind 1 plays it, kind 2
// hands it to the download manager and the download category.
void QueueVideoUrl(View address, int kind);
// The stream of a job is playable only as a web address; anything else the grabber might
// hand back is refused.
bool PlayableWebAddress(View media);

// The clips fetched into the cache folder: key 1 the stream address, key 2 the page address.
std::vector<CachedClip>& ClipCache();
// The cached clip whose key 1 or key 2 matches (letter case ignored); "" when none.
Text FindCachedMediaUrl(View key1, View key2);
// A copy fetched into the cache folder plays from the disk (the stream itself may refuse the
// player); a copy that is gone no longer counts. "" when there is none.
Text CachedCopy(View media, View page);

// The preview's locked-notice value that shows the locked-video pictures.
inline constexpr float kLockedNotice = 100.0f;

// The hover preview: the tile under the resting mouse.
struct HoverState {
  ResultItem* item = nullptr;
  int32_t login = 0;
  int32_t isAddress = 0;
  int x = 0, y = 0;
  Text pageUrl, previewUrl;
  int gadget = 0, window = 0;
  Text text;
  int64_t since = 0;
  int32_t previewMarker = 0;  // -1 no preview picture ready, 0 ready
  int32_t state = 0;          // 2 waiting, 1 shown
  int32_t hidden = 0;         // the hover window was hidden by the last HideHoverWindow
  // While the preview plays its picture may become the tile's: 2 keeps grabbing, 1 grabs a
  // last time, -1 done, 0 nothing asked; the display steps count its seconds.
  int32_t capture = 0;
  int32_t started = 0;         // the preview thread was started for this hover
  int32_t displaySteps = 0;
  int64_t displayClock = 0;
  int32_t handed = 0;                 // a page went to the preview's player
  std::shared_ptr<ClipFetch> fetch;   // the clip being fetched into the cache for it
  int32_t fetchPasses = 0;            // passes spent waiting for that
  int32_t restacks = 0;               // times the shown window was put back above the main window
};
HoverState& Hover();
void SetHoverItem(ResultItem* item, int gadget, int x, int y);
void HideHoverWindow();
// Starts the preview thread for the hovered item: a new request generation; the answer of
// an older thread is dropped.
void StartHoverPreview();
// Thread body of the hover preview.
struct PreviewArgument {
  std::atomic<int32_t> taken{0};
  Portal* portal = nullptr;
  ResultItem* item = nullptr;
  // The item's texts as they were at the start: the thread never reads the item's own.
  bool local = false;
  Text mediaUrl, title;
};
void PreviewThread(PreviewArgument* argument);
// User-interface thread: once the preview's page is ready, hands the grabber's answer to the
// hovered item and returns the player page to load (once); "" while there is none.
Text TakeHoverPreview();

// Gives the page to the player inside the preview window, which the Flash host makes the
// first time a preview plays; false when there is no player to take it.
bool LoadPreviewPage(View page);
// The preview player's word on the page it was given: 1 started, -1 failed, 0 not yet.
int32_t PreviewPageState();
// A stream the player could not play: a copy fetched earlier, else a new fetch into the cache
// folder, looked at again on the next passes; once the copy is whole it is remembered for
// later play requests and played.
void FetchPreviewClipStep(HoverState& h);

// Deletes the jobs whose player window was closed (or never opened) and that no thread uses
// any more; the number deleted.
int DropFinishedPlayJobs();
// Waits (bounded) until no resolver or preview thread runs.
bool WaitForResolvers(int timeoutMs);
// True while a stream look-up, a preview thread or a clip fetch runs.
bool ResolversRunning();

}  // namespace v1
