#include "vidrella1/ui/player/play_job_windows.h"

#include "platform/sys/sys.h"
#include "vidrella1/core/adverts.h"
#include "vidrella1/core/flash_host.h"
#include "vidrella1/core/language.h"
#include "vidrella1/core/play_requests.h"
#include "vidrella1/core/portal_host.h"
#include "vidrella1/ui/player/player_window.h"
#include "vidrella2/core/process_state.h"

namespace v1 {

namespace {

// Puts a page (or "unload") into a window's player and waits (bounded).
void UnloadPlayer(int window, View text) {
  PlayerWindow* w = FindPlayerWindow(window);
  if (!w) return;
  sys::Delay(1);
  Text page(text);
  if (w->noAutoStart && page != u"unload") {
    page = txt::ReplaceString(page, u"&autoStart=true", u"");
    w->noAutoStart = 0;
  }
  SendFlashCommand(2, w, page);
}

void HandToPlayer(PlayJob& job, PlayerWindow& w, View address, bool local) {
  // `address` may be the job's own text, which the assignment below frees.
  const Text media(address);
  job.mediaUrl = media;
  // The player's start or failure is read for this page only.
  if (PlayerHostRecord* r = PlayerRecordOf(w)) r->pageState = 0;
  UnloadPlayer(w.window, PlayerPageAddress(media, local));
  SetPlayerLabel(w, u"");
  v2::TestDumpLine("v1-player.txt", u"play " + Text(media));
}

// The job's video into its window: a local file or a known stream at once, else through the
// stream look-up.
void StartInWindow(PlayJob& job, PlayerWindow& w) {
  if (!job.isAddress) {
    HandToPlayer(job, w, job.mediaUrl, true);
  } else if (const Text cached = CachedCopy(job.mediaUrl, job.address); !cached.empty()) {
    HandToPlayer(job, w, cached, true);
  } else if (!job.mediaUrl.empty() && PlayableWebAddress(job.mediaUrl)) {
    HandToPlayer(job, w, job.mediaUrl, false);
  } else {
    if (!job.portal) job.portal = FindPluginForUrl(job.address);
    SetPlayerLabel(w, T("VDL_Loading_video"));
    StartResolver(job);
  }
}

// An advert that plays before the clip counts down in the window's info bar; at 0 the bar
// closes and the clip the user asked for takes the window.
void AdvertCountdown(PlayJob& job, int64_t now) {
  if (!job.advert || job.advert->ad.time <= 0) return;
  PlayerWindow* w = FindPlayerWindow(job.playerWindow.load());
  if (!w) return;
  const PlayerHostRecord* r = PlayerRecordOf(*w);
  const int32_t page = r ? r->pageState.load() : -1;
  // The advert's seconds run from the moment its picture is up: the stream look-up and the
  // player's start can take as long as the advert itself on a busy machine, and counted from
  // the choice they would cut it before anyone saw it. One that cannot play keeps the clock
  // of its choice, so the clip still comes.
  if (!job.advertShown && page == 1 && !job.mediaUrl.empty()) {
    job.advertShown = 1;
    job.advertStart = now;
  } else if (!job.advertShown && page != -1 && !job.failed) {
    return;
  }
  const int left = AdvertSecondsLeft(job, now);
  if (left > 0) {
    // The bar comes once the player has opened its picture: a window over the video while
    // it does would leave the picture black.
    if (!SetPlayerInfoSeconds(*w, left) && page == 1) ShowPlayerInfoBar(*w, left);
    FollowPlayerInfoBar(*w);
    return;
  }
  ClosePlayerInfoBar(*w);
  job.advert = nullptr;
  ResultItem* item = job.source;
  if (!item) return;
  job.changeCount += 1;
  job.address = item->pageUrl;
  job.portal = item->portal;
  job.previewUrl = item->previewUrl;
  job.mediaUrl = item->secondText;
  job.cacheText.clear();
  job.failed = 0;
  job.answerReady = 0;
  UnloadPlayer(w->window, u"unload");
  StartInWindow(job, *w);
}

}  // namespace

void ProcessPlayJobs() {
  Program& p = P();
  const int64_t now = sys::ElapsedMilliseconds();
  for (auto& ptr : p.jobs) {
    PlayJob& job = *ptr;
    if (job.state.load() == 1) {
      PlayerWindow* w = CreatePlayerWindow(640, 480, job.title, job);
      if (!w) {
        job.state = 0;
        job.failed = 1;
        continue;
      }
      job.playerWindow = w->window;
      job.state = 100;
      if (w->flashCreated == -2) {
        SetPlayerLabel(*w, T("VDL_Video_not_exist"));
        continue;
      }
      StartInWindow(job, *w);
    } else if (job.state.load() == 3 && job.resolverThread.load() == -1) {
      job.state = 100;
      PlayerWindow* w = FindPlayerWindow(job.playerWindow.load());
      GrabberAnswer a = job.answerReady.load() && job.answer ? ParseGrabberAnswer(job.answer.get()) : GrabberAnswer{};
      job.answerReady = 0;
      if (!w) continue;
      if (!a.media.empty() && PlayableWebAddress(a.media)) {
        // The advert's stream is not the item's: the item keeps its own for later plays.
        if (job.source && !job.advert) {
          job.source->lookupFailed = 0;
          job.source->mediaUrl = a.media;
          job.source->locked = a.locked ? 1 : 0;
        }
        if (!a.title.empty()) job.title = a.title;
        if (const Text cached = CachedCopy(a.media, job.address); !cached.empty()) HandToPlayer(job, *w, cached, true);
        else HandToPlayer(job, *w, a.media, false);
      } else {
        job.failed = 1;
        if (job.source && !job.advert) {
          job.source->lookupFailed = 1;
          if (job.source->portal) job.source->portal->redraw = 1;
          P().gridRedraw = 1;
        }
        if (a.lockedNotice) ShowLockedNotice(*w);
        else SetPlayerLabel(*w, T("VDL_Video_not_exist"));
        v2::TestDumpLine("v1-player.txt", u"failed " + job.address);
      }
    }
  }
  for (auto& job : p.jobs) AdvertCountdown(*job, now);
  ClosePlayerWindowsOnRequest();
  DropFinishedPlayJobs();
}

}  // namespace v1
