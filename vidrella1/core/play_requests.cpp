/*
 * Turns results, favourites, local files and outside addresses into play jobs, which join the
 * program's job list in state 1, and runs the hover preview beside them. Worker threads ask the
 * grabber with the resolve mutex released; each notes a counter at its start (the job's change
 * count or the preview's generation) and drops its answer if that has moved. Running threads are
 * counted from before their start until their work ends, which holds back job deletion. A preview
 * passes from SetHoverItem through StartHoverPreview and PreviewThread to TakeHoverPreview;
 * FetchPreviewClipStep plays a clip from a file in the cache folder instead.
 */
#include "vidrella1/core/play_requests.h"

#include <cstdio>
#include <system_error>
#include <thread>

#include "platform/gui/gui.h"
#include "platform/gui/xwin.h"
#include "vidrella1/core/adverts.h"
#include "vidrella1/core/clip_manager.h"
#include "vidrella1/core/favourites.h"
#include "vidrella1/core/flash_host.h"
#include "vidrella1/core/portal_host.h"
#include "vidrella2/core/download_channel.h"

namespace v1 {

namespace {

// The limit is given in bytes and the answer is kept as two-byte characters, so the buffer holds
// half as many elements.
constexpr size_t kAnswerChars = SNITVANE_ANSWER_BYTES / 2;

// Counts preview threads from just before their start to the end of PreviewThread;
// ResolversRunning reads it.
std::atomic<int32_t>& RunningPreviews() {
  static std::atomic<int32_t> n{0};
  return n;
}

Text FileNamePart(View path) {
  size_t slash = path.find_last_of(u"/\\");
  return Text(slash == View::npos ? path : path.substr(slash + 1));
}

// Marks the item as in use; the caller must take 1 off again when done. A negative mark is first
// raised to 0, so -1 becomes 1 here and 0 after the release. The exchange loop retries if another
// thread changes the mark in between.
void Hold(ResultItem& item) {
  int32_t busy = item.busy.load();
  while (busy < 0 && !item.busy.compare_exchange_weak(busy, 0)) {
  }
  item.busy += 1;
}

}  // namespace

bool PlayableWebAddress(View media) { return txt::IsWebAddress(media); }

// The thread mark and the running count are set before the thread exists: it is detached and
// counts itself down, and DropFinishedPlayJobs must not see a count of 0 while the job's pointer
// is on its way to it.
void StartResolver(PlayJob& job) {
  Program& p = P();
  job.resolverThread = 1;
  p.runningResolvers += 1;
  try {
    std::thread(ResolveVideoThread, &job).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "vidrella: no stream thread: %s\n", e.what());
    // No thread will count itself down, so it is done here. The job ends as ResolveVideoThread
    // leaves one without a usable portal: thread mark -1, failed, state 3.
    p.runningResolvers -= 1;
    job.resolverThread = -1;
    job.failed = 1;
    job.state = 3;
  }
}

namespace {

// Clears the notice only if it still holds exactly kLockedNotice; a different value stays
// untouched.
void ResetLockedNotice() {
  float locked = kLockedNotice;
  P().preview.lockedNotice.compare_exchange_strong(locked, 0.0f);
}

int CategoryIndex(const FavouriteCategory* category) {
  int i = 0;
  for (auto& c : Favs().categories) {
    if (c.get() == category) return i;
    ++i;
  }
  return -1;
}

}  // namespace

// Reads the item under a hold and copies its texts, so the job keeps its own addresses and title.
// The job list owns the job; the returned pointer is good until the job is removed from that list.
PlayJob* RequestPlayback(ResultItem* item, int favourite, int download, int third, int playlist) {
  if (!item) return nullptr;
  Program& p = P();
  auto job = std::make_unique<PlayJob>();
  // An advert is picked only outside a playlist, with both the favourite and download buttons on,
  // and not for a tile that is itself an advert.
  if (!item->advert && playlist == -1 && favourite == 1 && download == 1) PickPreviewAd(*job, *item);
  Hold(*item);
  // A count of "41" becomes "42". A negative count such as the "-1" that QueueVideoUrl gives its
  // items means there is none to keep, and stays as it is.
  const int64_t plays = txt::Val(item->playCount);
  if (plays >= 0) item->playCount = txt::Str(plays + 1);
  job->source = item;
  job->previewUrl = item->previewUrl;
  job->title = item->title;
  // An advert tile plays its advert like one chosen to run before a clip.
  if (const AdRecord* advert = job->advert ? job->advert : item->advert) {
    job->address = advert->ad.url;
    job->portal = FindPluginForUrl(job->address);
  } else {
    job->address = item->pageUrl;
    job->portal = item->portal;
    job->mediaUrl = item->secondText;
  }
  job->text = item->text;
  job->playlist = playlist;
  // Status -3 marks an item that is a local file; other items are addresses.
  job->isAddress = item->status.load() == -3 ? 0 : 1;
  job->buttons[0] = favourite;
  job->buttons[1] = download;
  job->buttons[2] = third;
  job->webFlag = 0;
  job->state = 1;
  job->playlistEntry = -1;
  if (item->portal) item->portal->redraw = 1;
  p.gridRedraw = 1;
  item->busy -= 1;
  PlayJob* raw = job.get();
  p.jobs.push_back(std::move(job));
  return raw;
}

// A repeat is refused only when it comes from the other place: a tile click at 1000 ms and one on
// its preview at 1300 ms make one job. The refused click is not remembered, so the time runs on
// from the accepted one, and two clicks in the same place both count.
PlayJob* PlayDoubleClicked(ResultItem* item, int favourite, int download, int third, bool onPreview) {
  static const ResultItem* last = nullptr;
  static bool lastOnPreview = false;
  static int64_t at = 0;
  const int64_t now = sys::ElapsedMilliseconds();
  // The hover preview over a tile and the tile's own list may both take the same double
  // click: the second is the same request, not another player.
  if (!item || (item == last && onPreview != lastOnPreview && now - at < kDoubleClickRepeatMs)) return nullptr;
  last = item;
  lastOnPreview = onPreview;
  at = now;
  return RequestPlayback(item, favourite, download, third, -1);
}

// The path serves as both address and stream, so there is nothing to look up; the job has no
// source item and no portal.
PlayJob* RequestLocalFile(View path) {
  auto job = std::make_unique<PlayJob>();
  job->address = Text(path);
  job->mediaUrl = Text(path);
  job->title = FileNamePart(path);
  job->isAddress = 0;
  job->state = 1;
  PlayJob* raw = job.get();
  P().jobs.push_back(std::move(job));
  return raw;
}

// The category's position goes along as the playlist number, which also keeps RequestPlayback from
// picking an advert. Entries that are not local files need start-up to be done; a local file plays
// before that too.
void PlayCategory(FavouriteCategory* category) {
  if (!category) return;
  SelectCategory(category);
  const std::vector<FavouriteEntry*> entries = EntriesOf(category);
  if (entries.empty() || Favs().entryCount <= 0) return;
  FavouriteEntry* entry = entries.front();
  Favs().currentEntry = entry;
  category->currentEntry = entry;
  const int index = CategoryIndex(category);
  const int32_t status = entry->status.load();
  const bool ready = P().ready != 0;
  PlayJob* job = nullptr;
  // The three flags are the player's favourite, download and third buttons: a web entry has no
  // download button, a local file has none of them.
  if (status >= 0 && ready) job = RequestPlayback(entry, 1, 1, 1, index);
  else if (status == kSourceWeb && ready) job = RequestPlayback(entry, 1, 0, 1, index);
  else if (status == kSourceLocal) job = RequestPlayback(entry, 0, 0, 0, index);
  // RequestPlayback leaves the playlist entry at -1; 0 is the first entry, the one started here.
  if (job) job->playlistEntry = 0;
}

// The tick stored here is what AdvertSecondsLeft counts from, so it must be taken when the advert
// begins.
void StampItemTime(PlayJob& job, int, AdRecord* advert) {
  if (!advert) return;
  advert->ad.shown += 1;
  job.advert = advert;
  job.advertStart = sys::ElapsedMilliseconds();
  job.advertShown = 0;
}

void ResolveVideoThread(PlayJob* job) {
  Program& p = P();
  std::unique_lock<std::mutex> lock(p.resolveMutex);
  job->references += 1;
  job->answerReady = 0;
  // The change count identifies the request this thread was started for; if it differs later, the
  // job has been given another video.
  const int32_t change = job->changeCount.load();
  if (!job->portal || !job->portal->host.library || !p.getMovieFLVQuality) {
    if (job->changeCount.load() == change) {
      job->resolverThread = -1;
      job->failed = 1;
      job->state = 3;
    }
    job->references -= 1;
    p.runningResolvers -= 1;
    return;
  }
  // The texts are copied under the lock because the job may be reused while the grabber works,
  // which happens with the mutex released so that other threads can go on.
  const Text address = job->address, preview = job->previewUrl, title = job->title;
  lock.unlock();
  const Text reply = AskGrabber(address, preview, title, 0);
  lock.lock();
  // A job reused for another video meanwhile keeps its new request: this answer is dropped
  // with the thread's own memory.
  if (job->changeCount.load() == change) {
    // The new array is filled with zeros and at most kAnswerChars - 1 characters are copied, so a
    // long answer is cut and the text still ends in a zero.
    auto answer = std::make_unique<char16_t[]>(kAnswerChars);
    std::copy_n(reply.begin(), std::min(reply.size(), kAnswerChars - 1), answer.get());
    job->answer = std::move(answer);
    // State 3 means the look-up is over, whether it worked or not; the ready mark and the failed
    // mark tell the two apart.
    job->answerReady = 1;
    job->state = 3;
    job->resolverThread = -1;
  }
  // The running count goes down last: while it is above 0 DropFinishedPlayJobs deletes nothing, so
  // the job must not be touched after that line.
  job->references -= 1;
  p.runningResolvers -= 1;
}

void QueueVideoUrl(View address, int kind) {
  Program& p = P();
  if (!p.ready) return;
  if (kind == 1) {
    auto job = std::make_unique<PlayJob>();
    job->address = Text(address);
    // The portal that claims the address looks it up; the one shown may be any other.
    Portal* owner = FindPluginForUrl(address);
    job->portal = owner ? owner : p.currentPortal;
    job->title = Text(address);
    // The player's buttons keep, download and pass on a clip through its item: one that no
    // tab shows stands for the address.
    auto item = std::make_unique<ResultItem>();
    item->status = job->portal ? job->portal->portalNumber : 0;
    item->pageUrl = Text(address);
    item->title = Text(address);
    item->playCount = u"-1";
    item->portal = job->portal;
    item->loaderThread = -2;
    job->source = item.get();
    // The results list takes ownership of the item; the job holds only a plain pointer to it.
    p.results.push_back(std::move(item));
    job->webFlag = 1;
    job->buttons[0] = job->buttons[1] = job->buttons[2] = 1;
    job->isAddress = 1;
    job->playlist = -1;
    job->state = 1;
    p.jobs.push_back(std::move(job));
  } else if (kind == 2) {
    if (xwin::WindowId manager = v2::FindDownloadManagerWindow()) {
      xwin::Show(manager);
      xwin::Raise(manager);
    }
    // Asked before the command is sent, so the notice reflects whether a manager was running at
    // the moment of the hand-over. The address goes into the download category in either case.
    const bool taken = DownloadManagerRunning();
    SendDownloadCommand(address, address, u"");
    AddFavouriteEntry(Favs().downloadCategory, address, address, u"");
    if (!taken) Favs().notices.push_back(DownloadKeptNotice());
  }
}

std::vector<CachedClip>& ClipCache() {
  static std::vector<CachedClip> cache;
  return cache;
}

Text FindCachedMediaUrl(View key1, View key2) {
  const Text k1 = txt::LCase(key1), k2 = txt::LCase(key2);
  // An empty key names no clip: a clip fetched without a page must not answer for every
  // other clip without one.
  for (const CachedClip& c : ClipCache())
    if ((!k1.empty() && txt::LCase(c.key1) == k1) || (!k2.empty() && txt::LCase(c.key2) == k2)) return c.media;
  return {};
}

Text CachedCopy(View media, View page) {
  Text cached = FindCachedMediaUrl(media, page);
  if (!cached.empty() && !sys::FileExists(cached)) cached.clear();
  return cached;
}

HoverState& Hover() {
  static HoverState h;
  return h;
}

namespace {

// The player inside the hover preview window: made by the Flash host the first time a preview
// plays, then given each preview's page.
PlayerWindow& PreviewPlayer() {
  static PlayerWindow w;
  return w;
}

}  // namespace

// Must run while the Flash loop is running and the preview window exists. The player is created on
// the first call and kept; a failed creation is marked -2 and not tried again, so later calls
// return false.
bool LoadPreviewPage(View page) {
  Program& p = P();
  PlayerWindow& w = PreviewPlayer();
  if (!p.previewWindow || !gui::IsWindow(p.previewWindow) || !p.flashLoopRunning.load()) return false;
  if (!w.slot && w.flashCreated != -2) {
    w.window = p.previewWindow;
    w.hostXid = gui::WindowID(p.previewWindow);
    w.flashCreated = SendFlashCommand(1, &w) == 0 && w.slot ? 1 : -2;
  }
  if (!w.slot) return false;
  // The player's start or failure is read for this page only.
  if (PlayerHostRecord* r = PlayerRecordOf(w)) r->pageState = 0;
  SendFlashCommand(2, &w, page);
  return true;
}

// Without a player record the answer is -1, the same as for a page that failed.
int32_t PreviewPageState() {
  const PlayerHostRecord* r = PlayerRecordOf(PreviewPlayer());
  return r ? r->pageState.load() : -1;
}

namespace {

int& ClipCounter() {
  static int counter = 0;
  return counter;
}

}  // namespace

// Called once per pass until the preview state becomes 100 (page handed over) or -1 (failed). The
// first pass finds a cached copy or starts a download; later passes only look at the download's
// state and never block.
void FetchPreviewClipStep(HoverState& h) {
  Program& p = P();
  h.fetchPasses += 1;
  // A cached copy is played in the first pass, so the window is hidden only once a second pass
  // shows that there is a wait.
  if (h.fetchPasses == 2 && p.previewWindow && gui::IsWindow(p.previewWindow)) gui::HideWindow(p.previewWindow, true);
  Text media, pageUrl;
  {
    // PreviewThread writes these texts under the same mutex, so they are copied out before use.
    std::lock_guard<std::mutex> lock(p.previewMutex);
    media = p.preview.mediaUrl;
    pageUrl = p.preview.pageUrl;
  }
  Text copy;
  if (!h.fetch) {
    copy = CachedCopy(media, pageUrl);
    if (copy.empty()) {
      if (!PlayableWebAddress(media)) {
        p.preview.state = -1;
        return;
      }
      ClipCounter() += 1;
      h.fetch = std::make_shared<ClipFetch>();
      h.fetch->media = media;
      // The counter is raised before each use, so the fetches of one run get clip_1.flv,
      // clip_2.flv and so on, and no two share a file.
      h.fetch->file = p.cacheFolder + u"clip_" + txt::Str(ClipCounter()) + u".flv";
      StartClipDownload(h.fetch);
    }
  }
  if (h.fetch) {
    const int32_t fetched = h.fetch->state.load();
    if (fetched == 0) return;  // still reading: the next passes look again
    if (fetched == -1) {
      p.preview.state = -1;
      return;
    }
    copy = h.fetch->file;
    // Remembered under the stream address and the page address; the preview's own media address is
    // replaced by the copy's path only afterwards.
    ClipCache().push_back(CachedClip{media, copy, pageUrl});
  }
  const Text page = PlayerPageAddress(copy, false);
  {
    std::lock_guard<std::mutex> lock(p.previewMutex);
    p.preview.mediaUrl = copy;
    p.preview.playerPage = page;
  }
  p.preview.state = LoadPreviewPage(page) ? 100 : -1;
}

// Ends the current hover whatever its stage: hides the window, stops the fetch and the player, and
// puts the whole hover state back to its defaults except for the note of whether the window was
// hidden.
void HideHoverWindow() {
  Program& p = P();
  HoverState& h = Hover();
  h.hidden = 0;
  if (p.previewWindow && gui::IsWindow(p.previewWindow)) {
    if (gui::WindowVisible(p.previewWindow) || h.state == 1 || h.state == 2) {
      gui::HideWindow(p.previewWindow, true);
      h.hidden = 1;
    }
  }
  // The flag must be set before the state is reset below, which gives up this share of the fetch.
  if (h.fetch) h.fetch->abort = 1;
  // A preview that played stops with its window.
  if ((h.state == 1 || h.handed) && PreviewPlayer().slot && p.flashLoopRunning.load()) SendFlashCommand(2, &PreviewPlayer(), u"unload");
  const int32_t hidden = h.hidden;
  h = HoverState{};
  h.hidden = hidden;
  // The request is withdrawn: a thread still asking the grabber drops its answer.
  p.preview.thread = 0;
  ResetLockedNotice();
}

void SetHoverItem(ResultItem* item, int gadget, int x, int y) {
  Program& p = P();
  // The old hover ends first in every case, so a null item simply clears it.
  HideHoverWindow();
  if (!item || Hover().item == item) return;
  if (!p.ready && item->status.load() != -3) return;
  HoverState& h = Hover();
  h.item = item;
  h.login = 0;
  h.isAddress = item->status.load() != -3 ? 1 : 0;
  h.x = x;
  h.y = y;
  h.pageUrl = item->pageUrl;
  h.previewUrl = item->previewUrl;
  h.gadget = gadget;
  h.since = sys::ElapsedMilliseconds();
  const int32_t state = item->previewState.load();
  // The tile's picture counts as ready only when its loading has reached one of these three states
  // and an image really exists.
  h.previewMarker = (state == 1 || state == 100 || state == -1) && item->previewImage.load() > 0 ? 0 : -1;
  h.state = 2;
  ResetLockedNotice();
}

void StartHoverPreview() {
  Program& p = P();
  HoverState& h = Hover();
  if (!h.item) return;
  ResultItem* item = h.item;
  const bool local = item->status.load() == -3;
  // Belongs to the thread once that has started; it is deleted here only when the start fails.
  auto* argument = new PreviewArgument();
  argument->item = item;
  argument->portal = local ? nullptr : (item->portal ? item->portal : FindPluginForUrl(item->pageUrl));
  argument->local = local;
  argument->mediaUrl = item->mediaUrl;
  argument->title = item->title;
  {
    std::lock_guard<std::mutex> lock(p.previewMutex);
    p.preview.pageUrl = item->pageUrl;
    p.preview.secondUrl = item->secondText;
    p.preview.playerPage.clear();
    p.preview.mediaUrl.clear();
    // The grabber's answer belongs to the request it came for: a clip looked up before brings
    // none, and must not take the title of the tile hovered last.
    p.preview.answerTitle.clear();
    p.preview.answerLocked = 0;
    p.preview.item = item;
    p.preview.state = 0;
    p.preview.failed = 0;
    // Raised under the preview mutex, so an older thread cannot pass its check and then write over
    // the new request.
    p.preview.generation += 1;
    p.preview.thread = 1;
  }
  RunningPreviews() += 1;
  try {
    std::thread(PreviewThread, argument).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "vidrella: no preview thread: %s\n", e.what());
    RunningPreviews() -= 1;
    p.preview.thread = 0;
    p.preview.state = -1;
    delete argument;
  }
}

// Finds the page in one of three ways: a local file, a stream address the item already had, or the
// grabber. The preview mutex is always taken while the resolve mutex is held, never the other way
// round; keep that order.
void PreviewThread(PreviewArgument* argument) {
  Program& p = P();
  std::unique_ptr<PreviewArgument> own(argument);
  std::unique_lock<std::mutex> lock(p.resolveMutex);
  const int32_t generation = p.preview.generation.load();
  ResultItem* item = argument->item;
  // If the thread noted generation 5 and another tile has since made it 6, or the hover was
  // withdrawn, nothing is written.
  auto live = [&] { return p.preview.thread.load() != 0 && p.preview.generation.load() == generation; };
  if (item) {
    Hold(*item);
    Text page, second;
    {
      std::lock_guard<std::mutex> preview(p.previewMutex);
      page = p.preview.pageUrl;
      second = p.preview.secondUrl;
    }
    if (argument->local) {
      argument->taken = 1;
      std::lock_guard<std::mutex> preview(p.previewMutex);
      if (!live()) {
      } else if (!sys::FileExists(page)) {
        p.preview.state = -1;
        p.preview.thread = 0;
        p.preview.playerPage.clear();
      } else {
        p.preview.mediaUrl = page;
        p.preview.playerPage = PlayerPageAddress(page, true);
        p.preview.state = 1;
      }
    } else if (!argument->mediaUrl.empty()) {
      std::lock_guard<std::mutex> preview(p.previewMutex);
      if (live()) {
        p.preview.playerPage = PlayerPageAddress(argument->mediaUrl, false);
        p.preview.mediaUrl = argument->mediaUrl;
        p.preview.state = 1;
      }
    } else if (argument->portal && argument->portal->host.library) {
      lock.unlock();
      const GrabberAnswer a = ParseGrabberAnswer(AskGrabber(page, second, argument->title, 0));
      lock.lock();
      std::lock_guard<std::mutex> preview(p.previewMutex);
      // The item's own texts change on the user-interface thread only (TakeHoverPreview);
      // this thread leaves the answer in the request.
      if (live()) {
        p.preview.answerTitle = a.title;
        p.preview.answerLocked = a.locked ? 1 : 0;
        if (!a.media.empty() && PlayableWebAddress(a.media)) {
          p.preview.mediaUrl = a.media;
          p.preview.playerPage = PlayerPageAddress(a.media, false);
          p.preview.state = 1;
          ResetLockedNotice();
        } else {
          if (a.lockedNotice) p.preview.lockedNotice = kLockedNotice;
          p.preview.failed = 1;
          p.preview.state = -1;
        }
      }
    }
    item->busy -= 1;
  }
  RunningPreviews() -= 1;
}

Text TakeHoverPreview() {
  Program& p = P();
  std::lock_guard<std::mutex> lock(p.previewMutex);
  // State 1 means a page is waiting; setting 100 below makes sure that it is handed out once.
  if (p.preview.state.load() != 1) return {};
  ResultItem* item = p.preview.item.load();
  if (item && item == Hover().item) {
    if (item->status.load() != -3) {
      item->lookupFailed = 0;
      item->locked = 0;
      // An address the item already has is kept; the grabber's locked mark is taken over only
      // together with its address.
      if (item->mediaUrl.empty()) {
        item->mediaUrl = p.preview.mediaUrl;
        item->locked = p.preview.answerLocked;
      }
      if (!p.preview.answerTitle.empty()) item->title = p.preview.answerTitle;
    }
  }
  p.preview.state = 100;
  return p.preview.playerPage;
}

int AdvertSecondsLeft(const PlayJob& job, int64_t now) {
  if (!job.advert) return 0;
  const int64_t left = int64_t(job.advert->ad.time) * 1000 - (now - job.advertStart);
  // With a 5 second advert begun at 10000, tick 12500 leaves 2500 ms, which gives 3; the last
  // millisecond still gives 1, and tick 15000 gives 0.
  return left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
}

int DropFinishedPlayJobs() {
  Program& p = P();
  // A stream thread may still be on its way to the job it was started for: none is dropped
  // while one runs.
  if (p.runningResolvers.load() > 0) return 0;
  const size_t before = p.jobs.size();
  p.jobs.remove_if([](const std::unique_ptr<PlayJob>& job) {
    const int32_t window = job->playerWindow.load();
    // -1 is a player window that was closed; 0 is one that never opened, which counts only if the
    // job failed and its state is back at 0.
    const bool closed = window == -1 || (window == 0 && job->failed && job->state.load() == 0);
    return closed && job->references.load() <= 0 && job->resolverThread.load() != 1;
  });
  return static_cast<int>(before - p.jobs.size());
}

bool ResolversRunning() {
  return P().runningResolvers.load() > 0 || RunningPreviews().load() > 0 || RunningClipFetches().load() > 0;
}

// Looks again every millisecond and asks once more at the end, so the result is the real state
// even when the time ran out.
bool WaitForResolvers(int timeoutMs) {
  const int64_t start = sys::ElapsedMilliseconds();
  while (ResolversRunning() && sys::ElapsedMilliseconds() - start < timeoutMs) sys::Delay(1);
  return !ResolversRunning();
}

}  // namespace v1
