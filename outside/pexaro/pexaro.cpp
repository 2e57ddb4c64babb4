// The player host library: plays the stream of the player page the host asks for with
// libmpv, in the host's player window, and reports through the shared record.
#include <poll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "outside/pexaro/mpv_library.h"
#include "outside/pexaro/player_host.h"
#include "outside/pexaro/player_page.h"
#include "outside/pexaro/video_surface.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t kPlayerVersion = 0x0B0000;
constexpr double kReportSeconds = 0.25;
// The longest rest of the loop. Every request of the host rings and the player's events ring
// too, so at rest the loop sleeps; the bound is only a safety net for a host that raises a
// request without ringing.
constexpr int kRestMs = 10000;
// While a page waits for the player library that is still loading.
constexpr int kLibraryWaitMs = 5;

// The descriptors that wake a loop (see PlayerRing): one per running loop, handed to the next
// loop when it ends and never closed, so that a host that rings just as its loop ends writes
// into a descriptor of ours and never into a file that got the number meanwhile.
std::mutex g_wakeLock;
std::vector<int> g_spareWakes;

int TakeWakeDescriptor() {
  std::lock_guard<std::mutex> lock(g_wakeLock);
  if (!g_spareWakes.empty()) {
    const int fd = g_spareWakes.back();
    g_spareWakes.pop_back();
    return fd;
  }
  return eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

void GiveWakeDescriptor(int fd) {
  if (fd < 0) return;
  std::lock_guard<std::mutex> lock(g_wakeLock);
  g_spareWakes.push_back(fd);
}

// Called by the player from its own threads whenever it has an event.
void PlayerHasEvents(void* record) { PlayerRing(*static_cast<PlayerHostRecord*>(record)); }

// Until the host rings, the player has an event, the host window changes, or `ms` pass.
void Rest(int wake, const VideoSurface& surface, int ms) {
  pollfd p[2];
  nfds_t n = 0;
  if (wake >= 0) p[n++] = {wake, POLLIN, 0};
  if (const int x = SurfaceDescriptor(surface); x >= 0) p[n++] = {x, POLLIN, 0};
  // Without a descriptor to wake it, the loop looks as often as it did before it had one.
  if (wake < 0) ms = std::min(ms, kLibraryWaitMs);
  ::poll(p, n, std::max(0, ms));
  if (wake >= 0) {
    uint64_t rung = 0;
    [[maybe_unused]] const ssize_t taken = ::read(wake, &rung, sizeof rung);
  }
}

double GetDouble(mpv_handle* mpv, const char* name, double fallback) {
  double v = 0;
  return Mpv().getProperty(mpv, name, MPV_FORMAT_DOUBLE, &v) >= 0 && std::isfinite(v) ? v : fallback;
}

int64_t GetInt(mpv_handle* mpv, const char* name, int64_t fallback) {
  int64_t v = 0;
  return Mpv().getProperty(mpv, name, MPV_FORMAT_INT64, &v) >= 0 ? v : fallback;
}

// Numbers in the player's commands, with a "." whatever the process's locale says.
std::string Decimal(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, std::isfinite(v) ? v : 0.0, std::chars_format::fixed, 3);
  return std::string(buf, r.ptr);
}

mpv_handle* CreatePlayer(const PlayerWorkArea* work, VideoSurface& surface) {
  mpv_handle* mpv = Mpv().create();
  if (!mpv) return nullptr;
  uint64_t window = work ? work->window.load() : 0;
  if (window && OpenVideoSurface(surface, window)) window = surface.window;
  if (window) {
    Mpv().setOptionString(mpv, "wid", std::to_string(window).c_str());
    Mpv().setOptionString(mpv, "vo", "x11,null");
    Mpv().setOptionString(mpv, "hwdec", "no");
  } else {
    Mpv().setOptionString(mpv, "vo", "null");
  }
  // VIDRELLA_AUDIO_OUTPUT names the sound output to use instead of the first that works
  // ("null" plays silently, as on a machine with no sound device or no one listening).
  const char* chosenOutput = std::getenv("VIDRELLA_AUDIO_OUTPUT");
  if (work && work->silent.load()) Mpv().setOptionString(mpv, "ao", "null");
  else if (chosenOutput && *chosenOutput) Mpv().setOptionString(mpv, "ao", chosenOutput);
  else Mpv().setOptionString(mpv, "audio-fallback-to-null", "yes");
  Mpv().setOptionString(mpv, "idle", "yes");
  Mpv().setOptionString(mpv, "keep-open", "yes");  // the last frame stays; the host decides what follows
  Mpv().setOptionString(mpv, "input-default-bindings", "no");
  // The host window takes the mouse and keys over the picture (double click, wheel, presses).
  Mpv().setOptionString(mpv, "input-cursor", "no");
  Mpv().setOptionString(mpv, "input-vo-keyboard", "no");
  Mpv().setOptionString(mpv, "osc", "no");
  Mpv().setOptionString(mpv, "terminal", "no");
  Mpv().setOptionString(mpv, "ytdl", "no");  // addresses are streams already
  Mpv().setOptionString(mpv, "network-timeout", "30");
  if (Mpv().initialize(mpv) < 0) {
    Mpv().terminateDestroy(mpv);
    return nullptr;
  }
  return mpv;
}

void Load(mpv_handle* mpv, const std::string& media, double start) {
  std::string options = start > 0 ? "start=" + Decimal(start) : "";
  const char* cmd[] = {"loadfile", media.c_str(), "replace", options.c_str(), nullptr};
  Mpv().command(mpv, cmd);
}

}  // namespace

EXPORT int32_t CheckFlashVersion() {
  switch (MpvLoadState()) {
    case MpvState::kLoaded:
      return kPlayerVersion;
    case MpvState::kFailed:
      return -1;
    default:
      return MpvLibraryFound() ? kPlayerVersion : -1;
  }
}

EXPORT void FlashLoop(PlayerWorkArea* work, std::atomic<int32_t>* stop, PlayerHostRecord* record) {
  if (!record) {
    if (stop) stop->store(2);
    return;
  }
  mpv_handle* mpv = nullptr;
  VideoSurface surface;
  bool loaded = false;     // a file is open
  bool reported = false;   // the page state was reported for the current file
  double lastReport = -1;
  // What the host was told about the current file: "new values" are only those that changed.
  double toldDuration = -1;
  int64_t toldWidth = -1, toldHeight = -1;
  auto clock = [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };

  // The player's library loads while the host goes on; a page that comes before it is there
  // waits for it.
  StartLoadingMpv();
  const int wake = TakeWakeDescriptor();
  record->wakeDescriptor.store(wake > 0 ? wake : 0);
  std::u16string waiting;
  while (!record->quit.load() && !(stop && stop->load() == 1)) {
    std::u16string address = PlayerTakeLoadSlot(*record);
    if (!address.empty()) waiting = std::move(address);
    const MpvState library = MpvLoadState();
    if (!waiting.empty() && library != MpvState::kLoading) {
      PlayerPage page = ParsePlayerPage(waiting);
      waiting.clear();
      if (!mpv && library == MpvState::kLoaded) {
        mpv = CreatePlayer(work, surface);
        if (mpv) Mpv().setWakeupCallback(mpv, PlayerHasEvents, record);
      }
      record->pageState = 0;
      reported = false;
      toldDuration = -1;
      toldWidth = toldHeight = -1;
      if (!mpv || page.media.empty()) {
        std::fprintf(stderr, "pexaro: cannot play page %s\n", page.media.empty() ? "(no playable address)" : "(player)");
        record->pageState = -1;
      } else {
        double start = record->pageRequestCommand.exchange(0) == 2 ? record->newStreamStart.load() : 0.0;
        double vol = page.volume >= 0 ? page.volume : record->volume.load();
        Mpv().setPropertyString(mpv, "volume", Decimal(vol).c_str());
        Load(mpv, page.media, start);
        loaded = true;
      }
    }
    if (!mpv) {
      // Nothing plays yet, so there is nothing to let go of: the host's wait ends at once, and a
      // page still waiting for the library is one the host no longer wants. A new page waits a
      // moment longer, and the waiting costs next to nothing.
      if (record->stopRequest.load()) waiting.clear();
      record->stopRequest = 0;
      Rest(wake, surface, waiting.empty() ? kRestMs : kLibraryWaitMs);
      continue;
    }
    FollowHostWindow(surface);
    if (record->stopRequest.load()) {
      const char* cmd[] = {"stop", nullptr};
      Mpv().command(mpv, cmd);
      loaded = false;
      record->stopRequest = 0;
    }
    if (record->volumeRequest.exchange(0)) {
      int vol = record->volume.load();
      Mpv().setPropertyString(mpv, "volume", std::to_string(vol < 0 ? 0 : vol > 100 ? 100 : vol).c_str());
    }
    if (loaded && record->seekRequest.exchange(0)) {
      std::string to = Decimal(record->seekPosition.load());
      const char* cmd[] = {"seek", to.c_str(), "absolute", nullptr};
      Mpv().command(mpv, cmd);
    }
    if (record->playRequestSend.exchange(0)) {
      Mpv().setPropertyString(mpv, "pause", record->playStateRequest.load() ? "no" : "yes");
    }

    // Events: the start or failure of the page.
    for (;;) {
      mpv_event* ev = Mpv().waitEvent(mpv, 0);
      if (!ev || ev->event_id == MPV_EVENT_NONE) break;
      if (ev->event_id == MPV_EVENT_FILE_LOADED && !reported) {
        record->pageState = 1;
        reported = true;
      } else if (ev->event_id == MPV_EVENT_END_FILE) {
        auto* end = static_cast<mpv_event_end_file*>(ev->data);
        if (end && end->reason == MPV_END_FILE_REASON_ERROR && !reported) {
          std::fprintf(stderr, "pexaro: the stream could not be played: %s\n", Mpv().errorString(end->error));
          record->pageState = -1;
          reported = true;
          loaded = false;
        }
      }
    }

    double now = clock();
    if (loaded && reported && record->pageState.load() == 1 && now - lastReport >= kReportSeconds) {
      lastReport = now;
      double duration = GetDouble(mpv, "duration", 0);
      double position = GetDouble(mpv, "time-pos", 0);
      double cached = GetDouble(mpv, "demuxer-cache-time", position);
      // The amounts are thousandths of the clip: enough for the host's progress bar.
      int32_t total = duration > 0 ? 1000 : 0;
      int32_t loadedAmount = duration > 0 ? static_cast<int32_t>(std::fmin(1000.0, 1000.0 * cached / duration)) : 0;
      // A report goes out only while the host asks for one (1, or 3 once it took the last)
      // and no new page waits: at 0 the host has moved on to another clip, which must not
      // get this file's values. The flag turns 2 only if the host did not change it meanwhile.
      const bool newPageWaits = record->loadSlot.load() != nullptr;
      auto asked = [](int32_t flag) { return flag == 1 || flag == 3; };
      int32_t info = record->informationFlag.load();
      if (!newPageWaits && asked(info) && duration > 0 && duration != toldDuration) {
        record->duration = static_cast<float>(duration);
        record->totalAmount = total;
        if (record->informationFlag.compare_exchange_strong(info, 2)) toldDuration = duration;
      }
      int32_t status = record->statusFlag.load();
      if (!newPageWaits && asked(status)) {
        record->position = static_cast<float>(position);
        record->loadedAmount = loadedAmount;
        int64_t w = GetInt(mpv, "video-params/w", 0), h = GetInt(mpv, "video-params/h", 0);
        const bool newSize = w > 0 && h > 0 && (w != toldWidth || h != toldHeight);
        if (newSize) {
          record->videoWidth = static_cast<int32_t>(w);
          record->videoHeight = static_cast<int32_t>(h);
        }
        if (record->statusFlag.compare_exchange_strong(status, 2) && newSize) {
          toldWidth = w;
          toldHeight = h;
        }
      }
    }
    // The next report is due on the clock; everything else rings.
    int restMs = kRestMs;
    if (loaded && reported && record->pageState.load() == 1)
      restMs = std::clamp(int(std::ceil((lastReport + kReportSeconds - clock()) * 1000.0)), 1, kRestMs);
    Rest(wake, surface, restMs);
  }
  record->wakeDescriptor.store(0);
  if (mpv) Mpv().terminateDestroy(mpv);
  GiveWakeDescriptor(wake);
  CloseVideoSurface(surface);
  if (stop) stop->store(2);  // the host may wait for this before it closes the player window
}
