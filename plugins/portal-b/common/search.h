// Search jobs: the page loop over the search engine, the result hand-over to the host, and
// the library-wide record of jobs and live items behind the exports.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/text/text.h"
#include "plugins/portal-b/common/video_portal.h"

namespace portalb {

using txt::Text;
using txt::View;

struct Job;

// What sets the three plug-ins apart; each defines ThisPortal().
struct Portal {
  const char16_t* word;  // the site's name as it appears in its addresses
  const char16_t* name;  // written into every item
  int pageStep;
  const char16_t* startMarker;
  const char16_t* endMarker;
  // The engine address of result page `page` for an already encoded query.
  Text (*searchAddress)(View encodedQuery, int page);
  // How a space of the query is written into the address.
  const char16_t* querySpace;
  // Calls AddSearchResult at most once.
  void (*parseBlock)(Job& job, View block);
};
const Portal& ThisPortal();

// Consecutive pages that cannot be fetched before a search gives up.
constexpr int kMaxFailedPages = 5;

struct Block {
  Text text;
  long start = 0;
  long end = 0;
};
// Cuts `text` into blocks from each start marker through the next end marker (both kept);
// maxBlocks -1 = no limit. Returns the number of blocks appended.
long CollectBetweenMarkers(View text, View startMarker, View endMarker, std::vector<Block>& blocks,
                           long extraBefore, long extraAfter, long maxBlocks);

bool IsVideoUrl(View address);
Text BaseAddress(Job& job);
void AddSearchResult(Job& job, View title, View link, View thumbnail, View description, int number1,
                     int number2, int number3);

// The job behind a task of this library; nullptr for any other address.
Job* JobOf(SearchTask* task);
// Items made and not yet freed, whoever holds them.
size_t LiveItemCount();

// The exports' work; every task and item pointer is checked against the live ones first.
SearchTask* StartSearch(View query, int tag, ResultCallback callback, int wanted, int priority, int userData);
void RunSearch(SearchTask* task);
MediaItem* SearchResult(SearchTask* task, int index);
void StopSearch(SearchTask* task);
void ReleaseItem(MediaItem* item, int ownerTag);
void RequestInformation(MediaItem* item, int request);

}  // namespace portalb
