// Waiting for a 32-bit word that another thread of the same process changes: a thread that
// would otherwise look at a flag every few milliseconds sleeps until the writer wakes it, or
// until its time is up. Writers that do not wake anybody are still seen when the time is up,
// so a waiter never depends on the other side taking part.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace sys {

// Returns once `word` holds something other than `value` (seen at once when the writer wakes
// the waiters), or after `milliseconds` at the latest. True when the word differs from `value`
// on return; a wake that finds the word unchanged does not end the wait.
bool WaitWhileEquals(const std::atomic<int32_t>& word, int32_t value, int milliseconds);
// The same for several words at once: returns once any of them differs from `value`, or after
// `milliseconds`. With no words it sleeps the whole time.
bool WaitWhileAllEqual(const std::vector<const std::atomic<int32_t>*>& words, int32_t value, int milliseconds);
// The same with a value of its own for each word: returns once any word differs from its value.
struct WordValue {
  const std::atomic<int32_t>* word;
  int32_t value;
};
bool WaitWhileUnchanged(const std::vector<WordValue>& words, int milliseconds);
// Wakes every thread waiting on `word` (call it after the store that the waiters look for).
void WakeWordWaiters(std::atomic<int32_t>& word);

}  // namespace sys
