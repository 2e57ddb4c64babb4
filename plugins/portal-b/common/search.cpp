#include "plugins/portal-b/common/search.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <climits>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "plugins/portal-b/common/media_item.h"
#include "plugins/portal-b/common/text_helpers.h"
#include "plugins/portal-b/common/web.h"

namespace portalb {

static_assert(std::atomic_ref<int32_t>::is_always_lock_free);
static_assert(std::atomic_ref<const char16_t*>::is_always_lock_free);

struct Job {
  SearchTask task{};  // what the host sees; its address is the job's address
  std::mutex mutex;
  // Listed items in host order; nullptr where the host has freed the item, so that the
  // indices of the others stay as they were.
  std::vector<MediaItem*> results;
  Text query;
  // Every address ever shown in task.pageAddress / task.baseAddress stays alive with the
  // job: the host may be reading an older one while the loop moves on.
  std::deque<Text> pageAddresses;
  std::deque<Text> baseAddresses;
  std::thread thread;
  std::atomic<bool> loopStarted{false};
  std::atomic<bool> threadDone{false};  // the thread's last step; joining it then cannot wait
};

namespace {

constexpr int kFetchTimeoutMs = 10000;
// A whole result page, however slowly an engine sends it: a stalled engine holds neither its
// search nor the library's unloading longer than this.
constexpr uint32_t kFetchTotalMs = 60000;
// An engine that went silent is given up well before that: a page that keeps coming is not.
constexpr uint32_t kFetchIdleMs = 20000;

// The live jobs and items of the library. Lock order: this lock, then a job's mutex.
struct Registry {
  std::mutex lock;
  std::unordered_map<const SearchTask*, std::unique_ptr<Job>> jobs;
  std::unordered_map<const MediaItem*, Job*> items;  // every item not yet freed, with its job

  // Unloading: stop every search and wait for its thread; records go with the library.
  ~Registry() {
    std::vector<Job*> all;
    {
      std::lock_guard<std::mutex> guard(lock);
      for (auto& [task, job] : jobs) {
        std::atomic_ref<int32_t>(job->task.abortFlag).store(1);
        all.push_back(job.get());
      }
    }
    for (Job* job : all)
      if (job->thread.joinable()) job->thread.join();
  }
};

Registry& Live() {
  static Registry registry;
  return registry;
}

// Joins the threads of searches that have ended, so that their stacks go at once and not
// only when the library is unloaded. The caller holds the registry's lock.
void JoinEndedThreads(Registry& r) {
  for (auto& [task, job] : r.jobs)
    if (job->threadDone.load() && job->thread.joinable()) job->thread.join();
}

Job* FindJob(Registry& r, const SearchTask* task) {
  auto it = r.jobs.find(task);
  return it == r.jobs.end() ? nullptr : it->second.get();
}

std::atomic_ref<int32_t> Field(int32_t& f) { return std::atomic_ref<int32_t>(f); }

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void Publish(std::deque<Text>& keep, const char16_t*& field, Text value) {
  if (keep.empty() || keep.back() != value) keep.push_back(std::move(value));
  std::atomic_ref<const char16_t*>(field).store(keep.back().c_str());
}

// The host's 0..32 scale (16 = normal) as a change of the thread's nice value; raising the
// priority needs rights the process usually lacks, and then the thread stays as it is.
int NiceChange(int priority) {
  if (priority == 0 || priority == 16) return 0;
  if (priority == 1) return 10;
  if (priority == 31) return -10;
  if (priority == 32) return -20;
  if (priority < 16) return 5;
  return -5;
}

void SearchThread(Job* job, int niceChange) {
  if (niceChange != 0) {
    pid_t tid = gettid();
    errno = 0;
    int now = getpriority(PRIO_PROCESS, tid);
    if (errno == 0) setpriority(PRIO_PROCESS, tid, std::clamp(now + niceChange, -20, 19));
  }
  RunSearch(&job->task);
  job->threadDone.store(true);
}

Text FetchSearchPage(Job& job, int page) {
  const Portal& portal = ThisPortal();
  Text address = portal.searchAddress(EncodeQuery(job.query, portal.querySpace), page);
  Publish(job.pageAddresses, job.task.pageAddress, address);
  return DownloadPageText(address, u"", kFetchTimeoutMs, &job.task.abortFlag, kFetchTotalMs, kFetchIdleMs);
}

void SearchLoop(Job& job, View startMarker, View endMarker, int firstPage, int pageStep, long extraBefore,
                long extraAfter) {
  SearchTask& t = job.task;
  Field(t.resultCount).store(0);
  int page = firstPage;
  int failedPages = 0;
  std::vector<Block> blocks;
  for (;;) {
    Text text = FetchSearchPage(job, page);
    Publish(job.baseAddresses, t.baseAddress, SchemeAndHost(job.pageAddresses.back()));
    if (text.empty()) {
      // A dead or failing engine is asked a few times, not for ever.
      if (++failedPages >= kMaxFailedPages) break;
    } else {
      failedPages = 0;
      blocks.clear();
      if (CollectBetweenMarkers(text, startMarker, endMarker, blocks, extraBefore, extraAfter, -1) == 0) break;
      bool over = false;
      for (const Block& block : blocks) {
        if (Field(t.abortFlag).load()) {
          over = true;
          break;
        }
        ThisPortal().parseBlock(job, block.text);
        int maxResults = Field(t.maxResults).load();
        if (maxResults > 0 && Field(t.resultCount).load() > maxResults) {
          over = true;
          break;
        }
        bool aborted = false;
        while (Field(t.resultCount).load() > Field(t.wantedCount).load()) {
          Sleep(200);
          if (Field(t.abortFlag).load()) {
            aborted = true;
            break;
          }
        }
        if (aborted) break;
      }
      if (over) break;
    }
    Sleep(1);
    if (pageStep <= 0 || page > INT_MAX - pageStep) break;
    page += pageStep;
    if (Field(t.abortFlag).load()) break;
  }
  Field(t.finishedFlag).store(1);
}

}  // namespace

long CollectBetweenMarkers(View text, View startMarker, View endMarker, std::vector<Block>& blocks,
                           long extraBefore, long extraAfter, long maxBlocks) {
  long count = 0;
  long from = 1;
  for (;;) {
    long s = txt::FindString(text, startMarker, from);
    if (s == 0) break;
    long e = txt::FindString(text, endMarker, s);
    if (e == 0) break;
    from = e + static_cast<long>(endMarker.size());
    long first = std::max(1L, s - extraBefore);
    long length = (e - s) + static_cast<long>(endMarker.size()) + extraAfter + (s - first);
    blocks.push_back(Block{txt::Mid(text, first, length), s, e});
    ++count;
    if (maxBlocks != -1 && count >= maxBlocks) break;
  }
  return count;
}

bool IsVideoUrl(View address) {
  Text lower = txt::LCase(address);
  Text word(ThisPortal().word);
  return txt::FindString(lower, u"." + word + u".") > 0 || txt::FindString(lower, u"/" + word + u".") > 0;
}

bool IsWebAddress(View address) {
  const Text scheme = txt::LCase(address.substr(0, 8));
  return txt::StartsWith(scheme, u"http://") || txt::StartsWith(scheme, u"https://");
}

Text BaseAddress(Job& job) {
  const char16_t* base = std::atomic_ref<const char16_t*>(job.task.baseAddress).load();
  return base ? Text(base) : Text();
}

void AddSearchResult(Job& job, View title, View link, View thumbnail, View description, int number1,
                     int number2, int number3) {
  if (link.empty() || title.empty()) return;
  Text base = BaseAddress(job);
  Text address = MakeLinkAbsolute(base, link);
  // Hosts open and play the page address: only a web address is one, whatever else names
  // the portal somewhere in its text ("javascript:" links do).
  if (!IsWebAddress(address) || !IsVideoUrl(address)) return;

  SearchTask& t = job.task;
  ItemFields f;
  f.title = txt::Trim(ReplaceHTMLStrings(title));
  f.pageAddress = std::move(address);
  f.thumbnailAddress = MakeLinkAbsolute(base, thumbnail);
  if (!IsWebAddress(f.thumbnailAddress)) f.thumbnailAddress.clear();
  f.description = Text(description);
  f.number1 = number1;
  f.number2 = number2;
  f.number3 = number3;
  f.tag = t.tag;
  f.userData = t.userData;
  f.ownerTag = MEDIA_ITEM_OWNER_SEARCH;
  f.portalName = ThisPortal().name;
  MediaItem* item = CreateMediaItem(f);
  if (!item) return;

  Registry& r = Live();
  {
    std::lock_guard<std::mutex> guard(r.lock);
    r.items.emplace(item, &job);
  }
  Field(t.resultCount).fetch_add(1);

  // Once the host has stopped the search nobody takes new items any more: they are freed
  // here instead of being delivered or listed.
  bool handedOver = false;
  if (t.resultCallback) {
    if (!Field(t.abortFlag).load() && !Field(t.finishedFlag).load()) {
      t.resultCallback(t.userData, item);
      handedOver = true;
    }
  } else {
    std::lock_guard<std::mutex> guard(job.mutex);
    if (!Field(t.abortFlag).load()) {
      // Behind the first entry, as hosts of this interface expect the order.
      job.results.insert(job.results.begin() + std::min<size_t>(1, job.results.size()), item);
      handedOver = true;
    }
  }
  if (!handedOver) ReleaseItem(item, MEDIA_ITEM_OWNER_SEARCH);
  Sleep(10);
}

SearchTask* StartSearch(View query, int tag, ResultCallback callback, int wanted, int priority, int userData) {
  auto owned = std::make_unique<Job>();
  Job* job = owned.get();
  SearchTask& t = job->task;
  job->query = Text(query);
  t.query = job->query.c_str();
  t.tag = tag;
  t.resultCallback = callback;
  t.userData = userData;
  t.wantedCount = wanted;
  t.mutex = &job->mutex;
  t.results[0] = &job->results;

  Registry& r = Live();
  {
    std::lock_guard<std::mutex> guard(r.lock);
    JoinEndedThreads(r);
    r.jobs.emplace(&t, std::move(owned));
  }
  try {
    job->thread = std::thread(SearchThread, job, NiceChange(priority));
    t.thread = static_cast<uint64_t>(job->thread.native_handle());
  } catch (...) {
    // No thread: the search is over before it began.
    Field(t.finishedFlag).store(1);
  }
  return &t;
}

Job* JobOf(SearchTask* task) {
  Registry& r = Live();
  std::lock_guard<std::mutex> guard(r.lock);
  return FindJob(r, task);
}

size_t LiveItemCount() {
  Registry& r = Live();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.items.size();
}

void RunSearch(SearchTask* task) {
  Job* job = JobOf(task);
  // One loop per job: a second call on a job that has (had) its loop returns at once.
  if (!job || job->loopStarted.exchange(true)) return;
  const Portal& portal = ThisPortal();
  SearchLoop(*job, portal.startMarker, portal.endMarker, 1, portal.pageStep, 0, 0);
}

MediaItem* SearchResult(SearchTask* task, int index) {
  Registry& r = Live();
  std::lock_guard<std::mutex> guard(r.lock);
  Job* job = FindJob(r, task);
  if (!job) return nullptr;
  std::lock_guard<std::mutex> listGuard(job->mutex);
  if (index < 0 || static_cast<size_t>(index) >= job->results.size()) return nullptr;
  return job->results[static_cast<size_t>(index)];
}

void StopSearch(SearchTask* task) {
  Registry& r = Live();
  std::lock_guard<std::mutex> guard(r.lock);
  Job* job = FindJob(r, task);
  if (!job) return;
  Field(job->task.abortFlag).store(1);
  {
    std::lock_guard<std::mutex> listGuard(job->mutex);
    for (MediaItem* item : job->results)
      if (item) item->infoRequest = 0;
  }
  JoinEndedThreads(r);
}

void ReleaseItem(MediaItem* item, int ownerTag) {
  Registry& r = Live();
  std::lock_guard<std::mutex> guard(r.lock);
  // Unknown addresses (null, freed already, not ours) are left alone.
  auto it = r.items.find(item);
  if (it == r.items.end() || item->ownerTag != ownerTag) return;
  if (Job* job = it->second) {
    std::lock_guard<std::mutex> listGuard(job->mutex);
    std::replace(job->results.begin(), job->results.end(), item, static_cast<MediaItem*>(nullptr));
  }
  r.items.erase(it);
  DeleteMediaItem(item);
}

void RequestInformation(MediaItem* item, int request) {
  Registry& r = Live();
  std::lock_guard<std::mutex> guard(r.lock);
  if (r.items.find(item) == r.items.end()) return;
  item->infoRequest = request;
  item->sourceCount = 0;
}

}  // namespace portalb
