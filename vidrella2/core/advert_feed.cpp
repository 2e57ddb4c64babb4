/*
 * Loads a text list of adverts on a detached thread and turns it into AdRecord entries.
 * StartAdvertFeed launches AdFeedThread, which stores the raw list with its language in the shared
 * AdFeed under listLock and signals through state and listsLoaded. TakeAdList, called later,
 * parses a newly loaded list into feed.ads. The thread holds the feed by reference, so the feed
 * must outlive it; WaitForFeedThreads tells when that is over.
 */
#include "vidrella2/core/advert_feed.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "platform/inet/hosts.h"
#include "vidrella2/core/http_fetch.h"

namespace v2 {

using txt::Text;
using txt::View;

namespace {

// Pads to four digits, so 7 gives "#ad0007". ParseAdList skips exactly these seven characters, so
// the two must change together.
Text BlockMarker(int n) {
  std::string digits = std::to_string(n);
  while (digits.size() < 4) digits.insert(digits.begin(), '0');
  return u"#ad" + txt::FromAscii(digits);
}

// Value of `key` ("url:") where it starts a line of `block`; "" when absent.
Text KeyValue(View block, View key) {
  size_t pos = 0;
  while (pos <= block.size()) {
    size_t end = block.find(u'\n', pos);
    View line = block.substr(pos, end == View::npos ? View::npos : end - pos);
    size_t lead = 0;
    while (lead < line.size() && (line[lead] == u' ' || line[lead] == u'\t')) ++lead;
    // The key must open the line after its blanks, so "url:" does not match a "purl:" line. The
    // first match wins, even when its value is empty.
    if (line.substr(lead, key.size()) == key) {
      Text value = txt::Trim(line.substr(lead + key.size()));
      return txt::Trim(value, u'\t');
    }
    if (end == View::npos) break;
    pos = end + 1;
  }
  return Text();
}

}  // namespace

Text AdFeedHost() { return inet::Host("adfeed", u"http://feed.vidrella.example"); }

std::string FetchOverBrowserSession(const Text& url) {
  MemBlock block{nullptr, 0, 0};
  DownloadUrlToMemory(url, &block, 0, 0);
  std::string body;
  if (block.used > 0 && block.pointer) body.assign(block.pointer, static_cast<size_t>(block.used));
  std::free(block.pointer);
  return body;
}

// Blocks must be numbered from 1 without gaps, because the first missing marker ends the list.
std::vector<AdRecord> ParseAdList(View text, View language) {
  std::vector<AdRecord> ads;
  int n = 1;
  long position = txt::FindString(text, BlockMarker(n));
  while (position != 0 && position <= static_cast<long>(text.size())) {
    long next = txt::FindString(text, BlockMarker(n + 1));
    // Positions count from 1 and 0 means not found. For the 14 characters "#ad0001\ntext:A",
    // position is 1, stop 15 and from 8, so the last block is the 7 characters after the marker.
    long stop = next != 0 ? next : static_cast<long>(text.size()) + 1;
    long from = position + 7;
    Text block = txt::ReplaceString(txt::Mid(text, from, stop - from), u"\r", u"");
    AdRecord ad;
    ad.text = KeyValue(block, u"text:");
    ad.url = KeyValue(block, u"url:");
    // A block with neither text nor address is dropped, but n still advances, so blockNumber stays
    // the number in the marker.
    if (!ad.text.empty() || !ad.url.empty()) {
      ad.pictureUrl = KeyValue(block, u"img:");
      ad.adType = KeyValue(block, u"adtype:");
      ad.mode = KeyValue(block, u"mode:");
      ad.target = KeyValue(block, u"target:");
      ad.link = KeyValue(block, u"link:");
      ad.name = KeyValue(block, u"name:");
      ad.time = static_cast<int>(txt::Val(KeyValue(block, u"time:")));
      ad.portals = KeyValue(block, u"portals:");
      ad.probability = txt::ValF(txt::ReplaceString(KeyValue(block, u"probability:"), u",", u"."));
      ad.showOnce = txt::LCase(KeyValue(block, u"showonce:")) == u"true" ? 1 : 0;
      ad.previewUrl = KeyValue(block, u"purl:");
      ad.language = Text(language);
      ad.blockNumber = n;
      ads.push_back(std::move(ad));
    }
    ++n;
    position = next;
  }
  return ads;
}

void AdFeedThread(AdFeed& feed, View host, View language, FeedFetch fetch) {
  // One feed thread at a time: a newer one waits for the running one. Testing the count and
  // counting itself are one step, so two waiting threads can never both go on. The wait is
  // bounded; a thread still running after a minute is stuck in its transfer and is not waited for.
  bool admitted = false;
  for (int waited = 0; waited < 60000 && !admitted; ++waited) {
    // Reset on each pass, because a failed exchange overwrites idle with the count it found.
    int idle = 0;
    admitted = feed.runningThreads.compare_exchange_strong(idle, 1);
    if (!admitted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Counts itself in even after the timeout, to balance the decrement at the end.
  if (!admitted) feed.runningThreads.fetch_add(1);
  feed.state = 0;
  Text base = Text(host);
  if (!txt::StartsWith(txt::LCase(base), u"http://") && !txt::StartsWith(txt::LCase(base), u"https://"))
    base = u"http://" + base;
  std::string body = fetch(base + u"/0155/Advertising-" + Text(language) + u".dat");
  // A reply without the "#adlist" mark, such as an error page, counts as no list and leads to the
  // default one.
  if (body.empty() || body.find("#adlist") == std::string::npos) {
    body = fetch(base + u"/0155/advertising-default.dat");
    if (body.find("#adlist") == std::string::npos) body.clear();
    feed.defaultList = 1;
  }
  const bool got = !body.empty();
  {
    // Language and block change under one lock, so TakeAdList cannot pair a list with another
    // list's language.
    std::lock_guard<std::mutex> lock(feed.listLock);
    feed.language = Text(language);
    feed.block = std::move(body);
  }
  if (got) {
    feed.listAvailable = 1;
    feed.state = 1;
    feed.listsLoaded.fetch_add(1);
  } else {
    feed.listAvailable = 0;
    feed.state = 2;
  }
  feed.runningThreads.fetch_sub(1);
}

void StartAdvertFeed(AdFeed& feed, View language) {
  // Counted before the thread exists, so WaitForFeedThreads cannot see zero while it is still
  // starting.
  feed.startedThreads.fetch_add(1);
  try {
    // Host and language are captured as owned texts, since the caller's view may end before the
    // detached thread does.
    std::thread([&feed, host = AdFeedHost(), language = Text(language)] {
      AdFeedThread(feed, host, language, FetchOverBrowserSession);
      feed.startedThreads.fetch_sub(1);
    }).detach();
  } catch (const std::system_error& e) {
    feed.startedThreads.fetch_sub(1);
    std::fprintf(stderr, "vidrella: no advert feed thread: %s\n", e.what());
  }
}

bool WaitForFeedThreads(const AdFeed& feed, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Tested before the deadline, so a timeout of 0 still makes one check. A pictureState of 1
    // also holds up the wait.
    if (feed.startedThreads.load() <= 0 && feed.pictureState.load() != 1) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool TakeAdList(AdFeed& feed) {
  const int loaded = feed.listsLoaded.load();
  if (loaded == feed.listsTaken || feed.state.load() != 1) return false;
  // Noted before the block is read: a list arriving in between raises the count again and is
  // parsed by the next call, not missed.
  feed.listsTaken = loaded;
  std::lock_guard<std::mutex> lock(feed.listLock);
  feed.ads = ParseAdList(txt::FromUtf8(feed.block), feed.language);
  feed.adsPresent = !feed.ads.empty();
  return true;
}

// Fetches the picture on the calling thread; an empty reply is recorded as -2. pictureState
// becomes 2 even without a picture address, which releases WaitForFeedThreads.
void AdFeedThreadStart(AdFeed& feed, AdRecord& ad, FeedFetch fetch) {
  if (!ad.pictureUrl.empty()) {
    ad.pictureRequested = 1;
    ad.picture = fetch(ad.pictureUrl);
    ad.pictureUsed = ad.picture.empty() ? -2 : static_cast<int>(ad.picture.size());
  }
  feed.pictureState = 2;
}

}  // namespace v2
