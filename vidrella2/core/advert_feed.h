// The advertising list of the video manager: the feed download per language, its text format
// and the advert records built from it.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/text/text.h"

namespace v2 {

struct AdRecord {
  txt::Text text;
  std::string picture;          // downloaded picture bytes
  int pictureUsed = -1;         // bytes downloaded, -1 until downloaded, -2 when it failed
  txt::Text pictureUrl;
  txt::Text url;
  txt::Text adType;
  txt::Text mode;
  txt::Text target;
  txt::Text link;
  txt::Text name;
  int time = 0;
  int pictureRequested = 0;
  txt::Text language;
  int blockNumber = 0;
  txt::Text portals;
  double probability = 0.0;
  int showOnce = 0;
  txt::Text previewUrl;
  int shown = 0;                // set by the user interface's advert counter
};

// Feed state shared between the feed thread and the video manager's main thread.
struct AdFeed {
  std::atomic<int> state{2};          // 0 loading, 1 list available, 2 no list
  std::atomic<int> listAvailable{0};
  std::atomic<int> defaultList{0};
  std::atomic<int> runningThreads{0};
  std::atomic<int> startedThreads{0};  // feed threads of StartAdvertFeed not yet ended
  std::atomic<int> pictureState{0};   // 1 while an advert picture loads, 2 once it finished
  std::mutex listLock;                // guards `language` and `block`
  txt::Text language;                 // the language of the list in `block`
  std::string block;                  // the downloaded list, valid once state is 1
  std::atomic<int> listsLoaded{0};    // counts the lists a feed thread has made available
  // Main thread only.
  int listsTaken = 0;
  bool adsPresent = false;
  std::vector<AdRecord> ads;          // built by ParseAdList on the main thread
};

// Parses a decoded feed into records, block by block from "#ad0001" on, stopping at the
// first missing block number. Keys are read only at the start of a line, so "url:" never
// matches inside "purl:", and an empty value stays empty.
std::vector<AdRecord> ParseAdList(txt::View text, txt::View language);

// The feed server ("adfeed" in the hosts file).
txt::Text AdFeedHost();

// Downloads an address over the browser session into a string; "" when nothing arrived or
// the transfer broke off.
std::string FetchOverBrowserSession(const txt::Text& url);

// Thread body: downloads the feed of `language` from `host` into `feed`. `fetch` is the
// download function (returns the body, or "" when nothing could be read).
using FeedFetch = std::string (*)(const txt::Text& url);
void AdFeedThread(AdFeed& feed, txt::View host, txt::View language, FeedFetch fetch);

// Video manager, on every "setlanguage": a feed thread for `language` from the feed server.
// It waits for a feed thread still running; `feed` must outlive it.
void StartAdvertFeed(AdFeed& feed, txt::View language);

// Video manager's loop: once a feed thread has made a new list available, the advert list is
// replaced by that list's records (the adverts of an earlier language go). True when it was.
bool TakeAdList(AdFeed& feed);

// Downloads one advert's picture into its record; sets the feed's picture state to 2 after.
void AdFeedThreadStart(AdFeed& feed, AdRecord& ad, FeedFetch fetch);

// At the end of a program: waits up to `timeoutMs` for the feed and picture threads, which
// download over the program's session and write into `feed`. False when one still runs.
bool WaitForFeedThreads(const AdFeed& feed, int timeoutMs);

}  // namespace v2
