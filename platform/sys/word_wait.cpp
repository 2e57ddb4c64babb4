/*
 * Puts a thread to sleep in the Linux kernel until a shared 32-bit word changes, through raw futex
 * system calls. Each wait fixes its deadline on entry, then loops: compare the word, check the
 * deadline, sleep. A return from the kernel proves nothing by itself; only the comparison at the
 * head of the loop ends a wait with true. Several words go through the vector call, and both kinds
 * of wait fall back to looking every millisecond where the kernel lacks the call.
 */
#include "platform/sys/word_wait.h"

#include <errno.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#ifndef SYS_futex_waitv
#define SYS_futex_waitv 449
#endif

namespace sys {

// The kernel compares the raw four bytes at the address, so the atomic must hold nothing besides
// the value.
static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t), "a futex word is a plain 32-bit integer");

namespace {

using Clock = std::chrono::steady_clock;

uint32_t* Address(const std::atomic<int32_t>& word) {
  return reinterpret_cast<uint32_t*>(const_cast<std::atomic<int32_t>*>(&word));
}

// Zero once the deadline has passed, since the kernel refuses a negative time. 1500 ms left gives
// 1 s and 500000000 ns.
timespec Remaining(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(end - Clock::now()).count();
  timespec t{};
  if (left > 0) {
    t.tv_sec = left / 1000000000;
    t.tv_nsec = left % 1000000000;
  }
  return t;
}

// An absolute time on the monotonic clock, which futex_waitv takes.
timespec MonotonicAt(Clock::time_point end) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const timespec left = Remaining(end);
  timespec t{now.tv_sec + left.tv_sec, now.tv_nsec + left.tv_nsec};
  // Carries into the seconds, as the kernel refuses a full second of nanoseconds: 0.7 s + 0.6 s
  // gives 1300000000 ns, stored as 1 s and 300000000 ns.
  if (t.tv_nsec >= 1000000000) {
    t.tv_nsec -= 1000000000;
    ++t.tv_sec;
  }
  return t;
}

bool AnyDiffers(const std::vector<WordValue>& words) {
  for (const WordValue& w : words)
    if (w.word->load(std::memory_order_acquire) != w.value) return true;
  return false;
}

}  // namespace

bool WaitWhileEquals(const std::atomic<int32_t>& word, int32_t value, int milliseconds) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(std::max(0, milliseconds));
  // The word is looked at before the clock, so a change seen at the deadline still returns true.
  while (word.load(std::memory_order_acquire) == value) {
    if (Clock::now() >= end) return false;
    // This call takes a relative time, so it is worked out anew each round. The kernel compares
    // the word with `value` again before sleeping, so a store made since the load above is not
    // slept through.
    const timespec left = Remaining(end);
    // A wake, a changed word (EAGAIN), a signal or the time: each is looked at again above.
    if (syscall(SYS_futex, Address(word), FUTEX_WAIT_PRIVATE, static_cast<uint32_t>(value), &left, nullptr, 0) != 0 &&
        errno == ENOSYS) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return true;
}

bool WaitWhileAllEqual(const std::vector<const std::atomic<int32_t>*>& words, int32_t value, int milliseconds) {
  std::vector<WordValue> each;
  for (const auto* w : words) each.push_back({w, value});
  return WaitWhileUnchanged(each, milliseconds);
}

bool WaitWhileUnchanged(const std::vector<WordValue>& words, int milliseconds) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(std::max(0, milliseconds));
  if (words.empty()) {
    std::this_thread::sleep_until(end);
    return false;
  }
  if (words.size() == 1) return WaitWhileEquals(*words[0].word, words[0].value, milliseconds);
  const bool vector = words.size() <= FUTEX_WAITV_MAX;
  std::vector<futex_waitv> waiters(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    waiters[i] = futex_waitv{};
    waiters[i].val = static_cast<uint32_t>(words[i].value);
    waiters[i].uaddr = reinterpret_cast<uintptr_t>(Address(*words[i].word));
    waiters[i].flags = FUTEX_32 | FUTEX_PRIVATE_FLAG;
  }
  while (!AnyDiffers(words)) {
    if (Clock::now() >= end) return false;
    const timespec at = MonotonicAt(end);
    // EAGAIN, EINTR and ETIMEDOUT count as waited and are judged by the loop; ENOSYS and EINVAL
    // lead to the short sleep instead, which keeps the loop from spinning.
    const bool waited =
        vector && (syscall(SYS_futex_waitv, waiters.data(), static_cast<unsigned>(waiters.size()), 0u, &at,
                           CLOCK_MONOTONIC) >= 0 ||
                   (errno != ENOSYS && errno != EINVAL));
    if (!waited) {
      // Too many words, or a kernel without the vector wait: look every millisecond instead.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return true;
}

void WakeWordWaiters(std::atomic<int32_t>& word) {
  // The private flag must match the one the waits use, or the kernel would not find the waiters.
  syscall(SYS_futex, Address(word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

}  // namespace sys
