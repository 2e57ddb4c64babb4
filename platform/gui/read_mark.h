#pragma once
// Answers about windows whose changes come as events (the program's own windows, and those
// given to xwin::WatchProperties) need not be asked of the server on every pass of a loop.
namespace xwin {

struct ReadMark {
  unsigned long long events = ~0ull;
  unsigned long long key = 0;
  long long atMs = 0;
};
// True when the answer must be read again: an event came since the last true, events wait
// unread, a request of our own is unanswered, `key` differs from the last true's, or maxAgeMs
// passed. Always true in a program that does not watch its events (WatchInput).
//
// `key` stands for what the answer depends on besides the display (the window asked about, a
// state of the program): a change of it comes with no event.
//
// An answer that can change without any event reaching this connection (a window of another
// program that nobody here watches) keeps kWatchedAnswerMaxAgeMs as its safety net: long enough
// that a loop at rest, passing once a second, does not ask the server on every pass. One that
// changes only with an event (a watched property, the geometry of a window of our own) passes
// kUntilAnEvent and is kept for as long as the display stays quiet.
constexpr int kWatchedAnswerMaxAgeMs = 3000;
constexpr int kUntilAnEvent = 0;
bool ReadAgain(ReadMark& mark, int maxAgeMs = kWatchedAnswerMaxAgeMs, unsigned long long key = 0);

}  // namespace xwin
