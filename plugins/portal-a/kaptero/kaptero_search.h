// kaptero's search through the portal's asynchronous search service.
#pragma once

#include <vector>

#include "plugins/portal-a/common/search_handover.h"

namespace kaptero {

pa::Text EncodeQuery(pa::View query);
pa::Text SearchPageAddress(pa::View encodedQuery, int page);

// The items of one answer page in page order, one record each. Every item reads the first
// fields at or after its start; an item whose link is missing or repeats the one before it
// becomes the error form. Work grows with the page, never with its square: all marker
// places are found in one pass, and a field found at one place is read once.
class PageWalk {
 public:
  PageWalk(pa::View answer, int32_t searchId, pa::Text& lastLink);
  // The next item's record, found = it is a result; false when the page has no more items.
  bool Next(pa::Text& record, bool& found);
  // The page holds at least one item marker (a page without any ends the search).
  bool HasItems() const { return !items_.empty(); }

 private:
  struct Field {
    pa::View marker;
    std::vector<size_t> hits;  // where the marker starts, in page order
    size_t next = 0;
    size_t readAt = pa::View::npos;
    pa::Text value;
  };
  const pa::Text& Read(Field& field);

  pa::Text text_;
  int32_t searchId_;
  pa::Text& lastLink_;
  std::vector<size_t> items_;
  size_t nextItem_ = 0;
  size_t cur_ = 0;
  bool done_ = false;
  Field thumb_, link_, title_;
  size_t titleFor_ = pa::View::npos;
  pa::Text titleText_;
};

bool SearchPagesLoop(pa::SearchRun& run);

}  // namespace kaptero
