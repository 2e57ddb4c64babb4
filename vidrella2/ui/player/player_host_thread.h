// The thread that runs the player host library's loop. The library is bound by name; without
// it (or without its loop) nothing starts and the program goes on without a player.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "outside/pexaro/player_host.h"
#include "platform/sys/sys.h"

namespace v2 {

struct PlayerHostThread {
  PlayerWorkArea work{};
  std::atomic<int32_t> stopFlag{0};     // the host sets 1 to end the loop; the library answers 2
  std::atomic<int32_t> finished{0};     // 1 once FlashLoop has returned
  std::thread thread;
  PlayerHostRecord* record = nullptr;

  PlayerHostThread() = default;
  PlayerHostThread(const PlayerHostThread&) = delete;
  PlayerHostThread& operator=(const PlayerHostThread&) = delete;
  ~PlayerHostThread();
};

// Starts FlashLoop(work area, start flag, record) of `library` in a thread of its own, drawing
// into X window `window` (0: no picture). False, and nothing started, when the library or its
// loop is missing.
bool StartFlashLoopThread(PlayerHostThread& host, const sys::Library& library, PlayerHostRecord& record,
                          uint64_t window, bool silent = false);
// True while the loop runs.
bool FlashLoopRunning(const PlayerHostThread& host);
// Asks the loop to end and waits at most `timeoutMs` for it; a loop that does not end in
// time is left to the process's end. True when it ended.
bool StopFlashLoopThread(PlayerHostThread& host, int timeoutMs = 3000);

}  // namespace v2
