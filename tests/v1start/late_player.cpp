// A player host library whose loop ends late: it answers the stop only some seconds after it
// was asked, and still writes its record then, as a player stuck in a slow network call does.
// Its notes go to the file named by LATE_PLAYER_NOTES.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "outside/pexaro/player_host.h"

namespace {

void Note(const char* line) {
  if (const char* file = std::getenv("LATE_PLAYER_NOTES")) std::ofstream(file, std::ios::app) << line << "\n";
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t CheckFlashVersion() { return 0xA0000; }

extern "C" __attribute__((visibility("default"))) void FlashLoop(PlayerWorkArea*, std::atomic<int32_t>* stop,
                                                                  PlayerHostRecord* record) {
  Note("started");
  while (stop->load() != 1 && record->quit.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Note("asked to stop");
  std::this_thread::sleep_for(std::chrono::milliseconds(4500));
  record->position.store(0);
  record->statusFlag.store(2);
  stop->store(2);
  Note("ended");
}
