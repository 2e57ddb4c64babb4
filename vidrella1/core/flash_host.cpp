#include "vidrella1/core/flash_host.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gui/gui.h"
#include "vidrella1/core/event_queue.h"
#include "vidrella2/core/http_fetch.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/ui/player/player_host_thread.h"

namespace v1 {

struct PlayerHostSlot {
  PlayerHostRecord record{};
  v2::PlayerHostThread thread;
};

namespace {

std::thread& HostThread() {
  static std::thread t;
  return t;
}

// The host loop sleeps until a command is put into the slot: a player host that woke every
// millisecond to look at an empty slot would keep a core busy while nothing plays.
struct Wake {
  std::mutex mutex;
  std::condition_variable cv;
};

Wake& HostWake() {
  static Wake w;
  return w;
}

void PutCommand(FlashCommand& f, int32_t command) {
  {
    std::lock_guard<std::mutex> lock(HostWake().mutex);
    f.command = command;
  }
  HostWake().cv.notify_all();
}

// Every command comes through PutCommand, which wakes the loop: the wait needs no bound. A -2
// ("could not create") is the sender's to read and clear; the loop clears it only when no
// sender took it within kUntakenWait.
constexpr auto kUntakenWait = std::chrono::milliseconds(250);

void WaitForCommand(const FlashCommand& f) {
  std::unique_lock<std::mutex> lock(HostWake().mutex);
  auto commandWaits = [&] {
    const int32_t command = f.command.load();
    return (command != 0 && command != -2) || f.repaint.load() != 0;
  };
  if (f.command.load() == -2) HostWake().cv.wait_for(lock, kUntakenWait, commandWaits);
  else HostWake().cv.wait(lock, commandWaits);
}

void ReleaseSlot(PlayerWindow* w) {
  if (!w || !w->slot) return;
  PlayerHostSlot* slot = w->slot;
  w->slot = nullptr;
  const bool ended = v2::StopFlashLoopThread(slot->thread, 3000);
  PlayerTakeLoadSlot(slot->record);  // an address never taken is dropped
  if (ended) {
    delete slot;
    return;
  }
  // A player that did not end in time still writes into its record and flags: the slot
  // goes only once its thread has finished.
  std::thread([slot] {
    while (slot->thread.finished.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    delete slot;
  }).detach();
}

void FlashLoopThread() {
  Program& p = P();
  FlashCommand& f = p.flash;
  if (!p.flashLibrary || !sys::LibrarySymbol(p.flashLibrary, "FlashLoop")) return;
  p.flashLoopRunning = 1;
  p.preview.flashReady = 1;
  std::vector<PlayerWindow*> served;
  for (;;) {
    const int32_t command = f.command.load();
    PlayerWindow* w = f.player.load();
    if (command == -1) break;
    if (command == 1 && w) {
      auto* slot = new PlayerHostSlot();
      slot->record.volume = 100;
      if (v2::StartFlashLoopThread(slot->thread, p.flashLibrary, slot->record, w->hostXid.load())) {
        w->slot = slot;
        served.push_back(w);
        f.command = 0;
      } else {
        delete slot;
        f.command = -2;
      }
    } else if (command == 2 && w) {
      if (w->slot) {
        Text page = LibraryPageAddress(f.text);
        if (page.empty() || f.text == u"unload") {
          w->slot->record.stopRequest = 1;
          PlayerRing(w->slot->record);
        } else {
          PlayerPutLoadSlot(w->slot->record, page);
        }
        v2::TestDumpLine("v1-player.txt", u"load " + page);
      }
      f.command = 0;
    } else if (command == 3) {
      f.command = 0;  // the window's own background shows the colour
    } else if (command == 4 && w) {
      ReleaseSlot(w);
      std::erase(served, w);
      f.command = 0;
    } else if (command != 0) {
      f.command = 0;
    }
    if (f.repaint.exchange(0)) p.flashAcknowledge = 1;
    WaitForCommand(f);
  }
  for (PlayerWindow* w : served) ReleaseSlot(w);
  p.flashLoopRunning = 0;
  f.command = 0;
}

}  // namespace

void StartFlashHostThread() { HostThread() = std::thread(FlashLoopThread); }

int SendFlashCommand(int command, PlayerWindow* player, View text, uint32_t value) {
  Program& p = P();
  FlashCommand& f = p.flash;
  if (!p.flashLoopRunning.load()) return command == 1 ? -2 : 0;
  // The slot holds one command: wait for the one before (bounded).
  for (int i = 0; i < 5000 && f.command.load() != 0; ++i) sys::Delay(1);
  f.player = player;
  f.value = value;
  f.text = Text(text);
  PutCommand(f, command);
  if (command == -1) return 0;
  int32_t last = command;
  for (int i = 0; i < 5000; ++i) {
    last = f.command.load();
    if (last == 0 || last == -2) break;
    if (command == 2 || command == 1) {
      if (gui::Initialised()) WaitAndQueueEvent(command == 1 ? 2 : 1);
      else sys::Delay(1);
    } else {
      sys::Delay(1);
    }
  }
  if (last == -2) f.command = 0;
  return last;
}

bool StopFlashHostThread(int timeoutMs) {
  Program& p = P();
  if (!HostThread().joinable()) return true;
  PutCommand(p.flash, -1);
  const int64_t start = sys::ElapsedMilliseconds();
  while (p.flashLoopRunning.load() && sys::ElapsedMilliseconds() - start < timeoutMs) sys::Delay(1);
  if (p.flashLoopRunning.load()) {
    HostThread().detach();
    return false;
  }
  HostThread().join();
  return true;
}

Text LibraryPageAddress(View playerPage) {
  const long q = txt::FindString(playerPage, u"?");
  if (q == 0) return {};
  const Text query = txt::Mid(playerPage, q + 1);
  Text file;
  // "&" inside the address is encoded, so every "&" here starts a key.
  for (const Text& part : txt::Split(query, u"&"))
    if (txt::StartsWith(part, u"file=")) file = txt::Mid(part, 6);
  if (file.empty()) return {};
  const Text folder = txt::Left(playerPage, q - 1);
  const long slash = std::max(txt::FindString(folder, u"/") ? static_cast<long>(folder.rfind(u'/')) + 1 : 0L,
                              txt::FindString(folder, u"\\") ? static_cast<long>(folder.rfind(u'\\')) + 1 : 0L);
  return txt::Left(folder, slash) + u"flenwick?file=" + file;
}

Text PlayerPageAddress(View media, bool localFile) {
  return P().programFolder + u"Plugins/flenwick3?file=" + v2::UrlEncode(media) + u"&autoStart=true&repeat=true" +
         (localFile ? u"&harddisk=true" : u"");
}

PlayerHostRecord* PlayerRecordOf(const PlayerWindow& w) { return w.slot ? &w.slot->record : nullptr; }

}  // namespace v1
