#include "vidrella1/core/play_requests.h"

#include <thread>

#include "vidrella1/core/flash_host.h"
#include "vidrella1/core/language.h"
#include "vidrella1/core/portal_host.h"
#include "vidrella1/ui/player_window.h"
#include "vidrella2/core/process_state.h"

namespace v1 {

namespace {

constexpr size_t kAnswerChars = SNITVANE_ANSWER_BYTES / 2;

Text FileNamePart(View path) {
  size_t slash = path.find_last_of(u"/\\");
  return Text(slash == View::npos ? path : path.substr(slash + 1));
}

// The stream of a job is playable only as a web address; anything else the grabber might
// hand back is refused here.
bool PlayableWebAddress(View media) {
  Text low = txt::LCase(media);
  return txt::StartsWith(low, u"http://") || txt::StartsWith(low, u"https://");
}

void HandToPlayer(PlayJob& job, PlayerWindow& w, View media, bool local) {
  job.mediaUrl = Text(media);
  SendFlashCommand(2, &w, PlayerPageAddress(media, local));
  SetPlayerLabel(w, u"");
  v2::TestDumpLine("v1-player.txt", u"play " + Text(media));
}

}  // namespace

PlayJob* RequestPlayback(ResultItem* item, int favourite, int download, int third, int playlist) {
  if (!item) return nullptr;
  Program& p = P();
  auto job = std::make_unique<PlayJob>();
  if (item->busy.load() < 0) item->busy = 0;
  item->busy += 1;
  const int64_t plays = txt::Val(item->playCount);
  if (plays >= 0) item->playCount = txt::Str(plays + 1);
  job->source = item;
  job->address = item->pageUrl;
  job->previewUrl = item->previewUrl;
  job->portal = item->portal;
  job->title = item->title;
  job->text = item->text;
  job->playlist = playlist;
  job->isAddress = item->status.load() == -3 ? 0 : 1;
  job->buttons[0] = favourite;
  job->buttons[1] = download;
  job->buttons[2] = third;
  job->mediaUrl = item->secondText;
  job->state = 1;
  job->playlistEntry = -1;
  if (item->portal) item->portal->redraw = 1;
  p.gridRedraw = 1;
  item->busy -= 1;
  PlayJob* raw = job.get();
  p.jobs.push_back(std::move(job));
  return raw;
}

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

GrabberAnswer ParseGrabberAnswer(View answer) {
  std::vector<Text> f = txt::Split(answer, u"\n");
  f.resize(std::max<size_t>(f.size(), 4));
  GrabberAnswer a;
  Text media = f[3] == u"true" ? Text(u"locked") : f[0];
  a.title = f[1];
  if (!media.empty() && media != u"locked") {
    a.media = media;
    a.locked = f[2] == u"true";
  }
  return a;
}

void ResolveVideoThread(PlayJob* job) {
  Program& p = P();
  std::unique_lock<std::mutex> lock(p.resolveMutex);
  job->references += 1;
  job->answerReady = 0;
  const int32_t change = job->changeCount.load();
  if (!job->portal || !job->portal->host.library || !p.getMovieFLVQuality) {
    job->resolverThread = -1;
    job->failed = 1;
    job->state = 3;
    job->references -= 1;
    p.runningResolvers -= 1;
    return;
  }
  auto answer = std::make_unique<char16_t[]>(kAnswerChars);
  const Text address = job->address, preview = job->previewUrl, title = job->title;
  lock.unlock();
  p.getMovieFLVQuality(p.session, address.c_str(), preview.c_str(), title.c_str(), 0, answer.get());
  answer[kAnswerChars - 1] = 0;
  lock.lock();
  if (job->changeCount.load() == change) {
    job->answer = std::move(answer);
    job->answerReady = 1;
    job->state = 3;
    job->resolverThread = -1;
  }
  job->references -= 1;
  p.runningResolvers -= 1;
}

void ProcessPlayJobs() {
  Program& p = P();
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
      if (!job.isAddress) {
        HandToPlayer(job, *w, job.mediaUrl, true);
      } else if (!job.mediaUrl.empty() && PlayableWebAddress(job.mediaUrl)) {
        HandToPlayer(job, *w, job.mediaUrl, false);
      } else {
        if (!job.portal) job.portal = FindPluginForUrl(job.address);
        SetPlayerLabel(*w, T("VDL_Loading_video"));
        job.resolverThread = 1;
        p.runningResolvers += 1;
        std::thread(ResolveVideoThread, &job).detach();
      }
    } else if (job.state.load() == 3 && job.resolverThread.load() == -1) {
      job.state = 100;
      PlayerWindow* w = FindPlayerWindow(job.playerWindow.load());
      GrabberAnswer a = job.answerReady.load() && job.answer ? ParseGrabberAnswer(job.answer.get()) : GrabberAnswer{};
      job.answerReady = 0;
      if (!w) continue;
      if (!a.media.empty() && PlayableWebAddress(a.media)) {
        if (job.source) job.source->mediaUrl = a.media;
        if (!a.title.empty()) job.title = a.title;
        HandToPlayer(job, *w, a.media, false);
      } else {
        job.failed = 1;
        SetPlayerLabel(*w, T("VDL_Video_not_exist"));
        v2::TestDumpLine("v1-player.txt", u"failed " + job.address);
      }
    }
  }
  ClosePlayerWindowsOnRequest();
}

bool WaitForResolvers(int timeoutMs) {
  Program& p = P();
  const int64_t start = sys::ElapsedMilliseconds();
  while (p.runningResolvers.load() > 0 && sys::ElapsedMilliseconds() - start < timeoutMs) sys::Delay(1);
  return p.runningResolvers.load() == 0;
}

}  // namespace v1
