/*
 * Runs the library's FlashLoop in a thread and ends it by flags, a ring and a wait with a time
 * limit. The host and the record are used by that thread, so both must outlive the loop.
 */
#include "vidrella2/ui/player/player_host_thread.h"

#include <chrono>
#include <cstdio>

namespace v2 {

PlayerHostThread::~PlayerHostThread() { StopFlashLoopThread(*this); }

bool StartFlashLoopThread(PlayerHostThread& host, const sys::Library& library, PlayerHostRecord& record,
                          uint64_t window, bool silent) {
  // A thread that has finished but was not joined is not replaced: the answer is then false, and
  // StopFlashLoopThread has to join it before a new start.
  if (host.thread.joinable()) return FlashLoopRunning(host);
  auto loop = reinterpret_cast<PlayerLoopFn>(sys::LibrarySymbol(library, "FlashLoop"));
  if (!loop) {
    std::fprintf(stderr, "vidrella: the player host library or its FlashLoop is missing; clips cannot play\n");
    return false;
  }
  host.work.window = window;
  host.work.silent = silent ? 1 : 0;
  host.stopFlag = 0;
  host.finished = 0;
  host.record = &record;
  record.quit = 0;
  host.thread = std::thread([&host, loop] {
    loop(&host.work, &host.stopFlag, host.record);
    host.finished = 1;
  });
  return true;
}

bool FlashLoopRunning(const PlayerHostThread& host) {
  return host.thread.joinable() && host.finished.load() == 0;
}

bool StopFlashLoopThread(PlayerHostThread& host, int timeoutMs) {
  if (!host.thread.joinable()) return true;
  host.stopFlag = 1;
  host.record->quit = 1;
  PlayerRing(*host.record);
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // std::thread has no join with a time limit, so `finished` is polled and join is called only
  // once it is set.
  while (host.finished.load() == 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (host.finished.load() == 0) {
    std::fprintf(stderr, "vidrella: the player host did not end in time\n");
    host.thread.detach();
    return false;
  }
  host.thread.join();
  return true;
}

}  // namespace v2
