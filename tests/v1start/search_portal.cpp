// A first-interface portal plug-in that searches nothing outside: it hands over numbered
// results for whatever is asked, and notes in the file named by $SEARCH_PORTAL_LOG which
// search id each result went out under and how each search ended. A query starting with
// "endless" never ends by itself, only through the kill list. It also has the advanced-search
// dialog: it adds " more" to the text, or stops the search for the text "cancel". The account
// the video grabber hands it is noted as "account <user>|<password>".
//
// A search for "late ..." runs like an endless one, but once stopped it plays a plug-in whose
// thread is a moment behind: after each newer search for "after late ..." has started (the
// host has cleared the hand-over slot for it), it puts one more result of its own, old id into
// the slot, noted as "late <id> after <newer id>". The search for "after late ..." waits for
// that result before it hands over its own, so the host's intake must let the stale record go
// or the newer search never ends.
//
// A search for "none ..." finds nothing. One for "crlf ..." ends its records' lines with CR LF;
// one for "odd ..." first hands over a record of a kind no host knows ("odd <id>" in the notes).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "plugins/portal-a/common/portal_interface.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex noteLock;

void Note(const std::string& line) {
  const char* path = std::getenv("SEARCH_PORTAL_LOG");
  if (!path) return;
  std::lock_guard<std::mutex> hold(noteLock);
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

std::string Narrow(const std::u16string& t) {
  std::string out;
  for (char16_t c : t) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

// Takes the search's own token off the kill list when it is there.
bool Killed(PortalRecord* record, int32_t id) {
  const std::string digits = std::to_string(id);
  const std::u16string token = u"\n" + std::u16string(digits.begin(), digits.end()) + u"\n";
  PortalLockKillList(record);
  std::u16string list(record->killListMemory);
  const size_t at = list.find(token);
  if (at != std::u16string::npos) {
    list.erase(at, token.size());
    std::copy(list.begin(), list.end(), record->killListMemory);
    record->killListMemory[list.size()] = 0;
    record->killCount -= 1;
  }
  PortalUnlockKillList(record);
  return at != std::u16string::npos;
}

void Put(char16_t* memory, const std::u16string& text) {
  std::copy(text.begin(), text.end(), memory);
  memory[text.size()] = 0;
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::atomic<int32_t> lateAwaited{0};  // the newest "after late" search, which waits for the stale result
std::atomic<int32_t> lateServed{0};   // the newest one the stale result was put in after
std::atomic<bool> lateOver{false};    // a search for "after late" has ended

bool Starts(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The stopped "late" search's last results, one after each newer "after late" start, until one
// of those has ended (bounded, so that a host that never gets there does not keep it for ever).
void DeliverLate(PortalRecord* record, int32_t id) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!lateOver.load() && std::chrono::steady_clock::now() < end) {
    const int32_t newer = lateAwaited.load();
    if (newer > lateServed.load() && record->handOverFlag.load(std::memory_order_acquire) != 0) {
      Put(record->resultMemory, Wide(std::to_string(id)) + u"\nNeuer Film\nhttp://searcher.example/late/1\n\nlate 1\n5\n50\n00:10\n320\n240\n");
      record->handOverFlag.store(0, std::memory_order_release);
      Note("late " + std::to_string(id) + " after " + std::to_string(newer));
      lateServed = newer;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Notes the stop of a search; a "late" one then hands over its stale results.
void Stopped(PortalRecord* record, int32_t id, const std::string& query) {
  Note("killed " + std::to_string(id));
  if (Starts(query, "late")) DeliverLate(record, id);
}

}  // namespace

// With $SEARCH_PORTAL_MEDIA (a folder address ending in "/") its pages have streams: the
// advert page's is "advert.mp4" there, every other page's "clip.mp4". With $SEARCH_PORTAL_TITLES
// set the answer names the page's own title too: "page " and the page's last two parts.
EXPORT int32_t IsURLVideo(const char16_t* url) {
  return std::getenv("SEARCH_PORTAL_MEDIA") && url && Narrow(url).find("searcher.example") != std::string::npos;
}

EXPORT int32_t GetMovieFLV(const char16_t* url, const char16_t*, const char16_t*, char16_t* memory) {
  const char* media = std::getenv("SEARCH_PORTAL_MEDIA");
  const std::string page = Narrow(url ? url : u"");
  Note("stream " + page);
  if (!media || !memory) return 0;
  std::string title;
  if (std::getenv("SEARCH_PORTAL_TITLES")) {
    const size_t last = page.rfind('/');
    const size_t before = last == std::string::npos || last == 0 ? std::string::npos : page.rfind('/', last - 1);
    if (before != std::string::npos) title = "page " + page.substr(before + 1, last - before - 1) + " " + page.substr(last + 1);
  }
  Put(memory, Wide(media + std::string(page.find("advert") != std::string::npos ? "advert.mp4" : "clip.mp4")) + u"\n" +
                  Wide(title));
  return 0;
}

EXPORT void GetPageSearch(PortalRecord* record, int32_t searchId, int32_t* done) {
  const std::string query = Narrow(record->queryMemory);
  const bool endless = Starts(query, "endless") || Starts(query, "late");
  const int count = endless ? 1 << 30 : Starts(query, "none") ? 0 : 12;
  const bool crlf = Starts(query, "crlf");
  Note("start " + std::to_string(searchId) + " " + query);
  if (Starts(query, "after late")) {
    for (int32_t seen = lateAwaited.load(); seen < searchId && !lateAwaited.compare_exchange_weak(seen, searchId);) {
    }
    while (lateServed.load() < searchId) {
      if (Killed(record, searchId)) return Stopped(record, searchId, query);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  if (Starts(query, "odd")) {
    while (record->handOverFlag.load(std::memory_order_acquire) == 0) {
      if (Killed(record, searchId)) return Stopped(record, searchId, query);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Put(record->resultMemory, Wide(std::to_string(searchId)) + u"\nNeuer Kanal\nhttp://searcher.example/channel\n");
    record->handOverFlag.store(0, std::memory_order_release);
    Note("odd " + std::to_string(searchId));
  }
  for (int i = 1; i <= count; ++i) {
    // Waits for the slot; the kill list is read while waiting, as the real plug-ins do.
    while (record->handOverFlag.load(std::memory_order_acquire) == 0) {
      if (Killed(record, searchId)) return Stopped(record, searchId, query);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (Killed(record, searchId)) return Stopped(record, searchId, query);
    if (endless) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string n = std::to_string(i);
    // $SEARCH_PORTAL_PICTURES (a server address) gives each result a picture there.
    const char* pictures = std::getenv("SEARCH_PORTAL_PICTURES");
    const std::u16string picture = pictures ? Wide(std::string(pictures) + "/p/" + std::to_string(i % 4) + ".jpg") : u"";
    std::u16string text = Wide(std::to_string(searchId)) + u"\nNeuer Film\nhttp://searcher.example/" + Wide(query) + u"/" +
                          Wide(n) + u"\n" + picture + u"\n" + Wide(query) + u" " + Wide(n) + u"\n5\n50\n00:1" +
                          Wide(std::to_string(i % 10)) + u"\n320\n240\n";
    if (crlf)
      for (size_t at = text.find(u'\n'); at != std::u16string::npos; at = text.find(u'\n', at + 2)) text.insert(at, 1, u'\r');
    Put(record->resultMemory, text);
    record->handOverFlag.store(0, std::memory_order_release);
    Note("result " + std::to_string(searchId) + " " + n);
  }
  // The last result is out once the host has taken it.
  while (record->handOverFlag.load(std::memory_order_acquire) == 0 && !Killed(record, searchId))
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  *done = 1;
  Note("done " + std::to_string(searchId));
  if (Starts(query, "after late")) lateOver = true;
}

EXPORT int32_t GetPageSearchEx(const char16_t* text, intptr_t, PortalRecord* record) {
  const std::string t = Narrow(text ? text : u"");
  Note("advanced " + t);
  if (t == "cancel") Put(record->secondTextMemory, u"stop");
  else Put(record->queryMemory, Wide(t) + u" more");
  return 0;
}

EXPORT int32_t SetLoginData(const char16_t* user, const char16_t* password) {
  Note("account " + Narrow(user ? user : u"") + "|" + Narrow(password ? password : u""));
  return 0;
}
