// Waiting for a word another thread changes: the wait ends on the change (woken or seen when
// the time is up), never on a wake alone, and with several words on a change of any of them.
#include "platform/sys/word_wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLongWaitMs = 60000;

// Stores `to` into `word` and wakes its waiters from another thread once `go` is set; then
// gives the waiter up to 20 s to come back, far less than its own time limit, so a wake that
// did not arrive shows as a failure rather than as a slow pass.
struct Writer {
  std::atomic<bool> go{false}, waiterBack{false};
  bool waiterWasPrompt = false;
  std::thread thread;
  Writer(std::atomic<int32_t>& word, int32_t to) {
    thread = std::thread([&, to] {
      while (!go.load()) std::this_thread::yield();
      // The waiter is, in all likelihood, inside its wait by now; if not, it sees the change at once.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      word.store(to, std::memory_order_release);
      sys::WakeWordWaiters(word);
      const auto until = Clock::now() + std::chrono::seconds(20);
      while (!waiterBack.load() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      waiterWasPrompt = waiterBack.load();
    });
  }
  void Join() { thread.join(); }
};

TEST(WordWait, EndsOnAChangeNotOnTimeOrWakeAlone) {
  std::atomic<int32_t> word{0};
  // Unchanged: the whole time passes, even when a wake comes.
  std::thread waker([&] {
    for (int i = 0; i < 5; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      sys::WakeWordWaiters(word);
    }
  });
  const auto start = Clock::now();
  EXPECT_FALSE(sys::WaitWhileEquals(word, 0, 60));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(60));
  waker.join();
  // Already different: no wait at all.
  EXPECT_TRUE(sys::WaitWhileEquals(word, 1, kLongWaitMs));

  // Changed and woken by another thread: back long before the time limit.
  Writer w(word, 1);
  w.go.store(true);
  EXPECT_TRUE(sys::WaitWhileEquals(word, 0, kLongWaitMs));
  w.waiterBack.store(true);
  w.Join();
  EXPECT_TRUE(w.waiterWasPrompt) << "the wake did not end the wait";
}

TEST(WordWait, SeveralWordsEndOnAnyChange) {
  std::atomic<int32_t> a{1}, b{1}, c{1};
  const std::vector<const std::atomic<int32_t>*> words = {&a, &b, &c};
  EXPECT_FALSE(sys::WaitWhileAllEqual(words, 1, 30));
  EXPECT_FALSE(sys::WaitWhileAllEqual({}, 1, 5));  // nothing to wait for: just the time

  Writer w(b, 0);
  w.go.store(true);
  EXPECT_TRUE(sys::WaitWhileAllEqual(words, 1, kLongWaitMs));
  w.waiterBack.store(true);
  w.Join();
  EXPECT_TRUE(w.waiterWasPrompt) << "the wake on one word did not end the wait";
  EXPECT_EQ(b.load(), 0);

  // One word that differs from the start ends the wait at once.
  EXPECT_TRUE(sys::WaitWhileAllEqual(words, 1, kLongWaitMs));
}

}  // namespace
