#pragma once
// Answers about windows whose changes come as events (the program's own windows, and those
// given to xwin::WatchProperties) need not be asked of the server on every pass of a loop.
namespace xwin {

struct ReadMark {
  unsigned long long events = ~0ull;
  long long atMs = 0;
};
// True when the answer must be read again: an event came since the last true, events wait
// unread, a request of our own is unanswered, or kWatchedAnswerMaxAgeMs passed. Always true in a
// program that does not watch its events (WatchInput).
//
// Such answers change only with an event, so the age is only a safety net: it is long enough
// that a loop at rest, passing once a second, does not ask the server on every pass.
constexpr int kWatchedAnswerMaxAgeMs = 3000;
bool ReadAgain(ReadMark& mark);

}  // namespace xwin
