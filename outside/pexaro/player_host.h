// The record shared between the main process and the player host library, whose FlashLoop
// runs the player in a thread of its own. Fields keep the order the programs rely on; every
// field the other side reads is atomic. The host writes a request value before it raises the
// request's flag; a reply is taken only when its flag is 2 and then set to 3.
//
// Texts cross as owned UTF-16 strings: the host puts a new page address into the load slot
// with PlayerPutLoadSlot, the library takes it with PlayerTakeLoadSlot (both in this header,
// so one allocator serves both sides).
//
// The library's loop sleeps until something asks for it: the host rings (PlayerRing) after each
// request it raises, so that a request is taken at once and a player at rest costs nothing.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {

struct PlayerHostRecord {
  std::atomic<int32_t> wakeDescriptor;     // library: what PlayerRing writes to while FlashLoop runs, else 0
  int32_t reserved4;
  std::atomic<int32_t> pageRequestCommand;  // 2 = load again at a new position, else 0
  std::atomic<std::u16string*> loadSlot;    // page address to load
  std::u16string* pageAddress;              // page address last built (host only)
  std::u16string* streamUrl;                // current stream address (host only)
  std::atomic<int32_t> active;              // a page is playing
  std::atomic<int32_t> stopRequest;         // the host sets 1 and waits for 0
  std::atomic<int32_t> streamListReady;
  std::u16string* requestPageUrl;
  std::u16string* requestSecondText;
  void* streamThread;
  int32_t requestValues[4];
  std::atomic<int32_t> requestSerial;
  int32_t requestValue108;
  void* portal;                             // the clip's portal plug-in record
  std::atomic<int32_t> pageReady;
  std::atomic<int32_t> volumeRequest;
  std::atomic<int32_t> volume;              // 0..100
  std::atomic<int32_t> seekRequest;
  std::atomic<int32_t> playStateRequest;    // 1 play, 0 pause
  std::atomic<int32_t> playRequestSend;
  std::atomic<float> seekPosition;          // seconds
  std::atomic<int32_t> informationFlag;     // 1 requested, 2 new values, 3 taken
  std::atomic<int32_t> statusFlag;          // same values
  std::atomic<float> duration;              // seconds
  std::atomic<int32_t> totalAmount;
  std::atomic<float> position;              // seconds
  std::atomic<int32_t> loadedAmount;
  std::atomic<int32_t> videoWidth;          // the host sets -1 after taking it
  std::atomic<int32_t> videoHeight;
  std::atomic<int32_t> pageState;           // 1 started, -1 failed
  std::atomic<float> newStreamStart;        // seconds at which a new stream starts
  // Ends FlashLoop: the host sets it when the program quits and joins the thread.
  std::atomic<int32_t> quit;
};

// The host's work area, the first address handed to FlashLoop.
struct PlayerWorkArea {
  std::atomic<uint64_t> window;   // X window the video is drawn into; 0 = no picture output
  std::atomic<int32_t> silent;    // 1 = no audio output (tests)
};

// CheckFlashVersion: the player version, 0xA0000 or more when the player backend works.
typedef int32_t (*PlayerCheckVersionFn)();
// FlashLoop(work area, stop flag, record): runs until the host sets the stop flag to 1 (or
// record->quit), then sets the stop flag to 2 once the player is gone. The host sets the flag
// to 0 before the loop starts.
typedef void (*PlayerLoopFn)(PlayerWorkArea*, std::atomic<int32_t>*, PlayerHostRecord*);

}  // extern "C"

static_assert(std::atomic<int32_t>::is_always_lock_free && std::atomic<float>::is_always_lock_free);
static_assert(offsetof(PlayerHostRecord, pageRequestCommand) == 8);
static_assert(sizeof(std::atomic<int32_t>) == 4 && offsetof(PlayerHostRecord, reserved4) == 4);
static_assert(offsetof(PlayerHostRecord, loadSlot) < offsetof(PlayerHostRecord, pageAddress));
static_assert(offsetof(PlayerHostRecord, requestSerial) < offsetof(PlayerHostRecord, portal));
static_assert(offsetof(PlayerHostRecord, pageReady) < offsetof(PlayerHostRecord, volumeRequest));
static_assert(offsetof(PlayerHostRecord, informationFlag) < offsetof(PlayerHostRecord, statusFlag));
static_assert(offsetof(PlayerHostRecord, pageState) < offsetof(PlayerHostRecord, newStreamStart));

// Wakes the library's loop to look at the record: after a request flag, the end, a new page.
inline void PlayerRing(PlayerHostRecord& r) {
  const int fd = r.wakeDescriptor.load();
  if (fd <= 0) return;  // no loop runs: it looks at the record when it starts
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);  // a full counter wakes it anyway
}

inline void PlayerPutLoadSlot(PlayerHostRecord& r, const std::u16string& address) {
  delete r.loadSlot.exchange(new std::u16string(address));  // an address never taken is dropped
  PlayerRing(r);
}

inline std::u16string PlayerTakeLoadSlot(PlayerHostRecord& r) {
  std::u16string* p = r.loadSlot.exchange(nullptr);
  if (!p) return std::u16string();
  std::u16string s = std::move(*p);
  delete p;
  return s;
}
