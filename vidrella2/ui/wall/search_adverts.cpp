/*
 * Puts adverts among the search results, at most one for each portal row in a call. The rows carry
 * pointers to the live result counts, so an inserted advert takes the next result index and the
 * results after it follow on. Choosing and inserting work together through the advert's shown
 * count, which the insertion raises and the next check reads.
 */
#include "vidrella2/ui/wall/search_adverts.h"

#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "platform/screen/sprite.h"
#include "vidrella2/core/video_manager_state.h"
#include "vidrella2/ui/wall/tabs_categories.h"
#include "vidrella2/ui/wall/wall_portals.h"

namespace wall {

using txt::Text;


bool FirstResultAdQualifies(const v2::AdRecord& ad, txt::View portalName, const std::function<int()>& random10000) {
  if (ad.adType != u"video" || ad.mode != u"firstresult") return false;
  const Text portals = txt::LCase(ad.portals);
  if (portals.find(u"all") == Text::npos) {
    const Text name = txt::LCase(portalName);
    if (portals.find(name) == Text::npos) return false;
  }
  // The draw is turned into percent with two decimals: at a probability of 25 a draw of 2500
  // passes and 2501 does not. Without a generator the draw is 0, which passes for any probability
  // that is not negative.
  const int r = random10000 ? random10000() : 0;
  if (r / 100.0 > ad.probability) return false;
  return !(ad.showOnce && ad.shown != 0);
}

int PickFirstResultAd(std::vector<v2::AdRecord>& ads, const std::vector<AdvertRow>& rows, int tab,
                      const std::function<int()>& random10000) {
  int placed = 0;
  for (const AdvertRow& row : rows) {
    if (!row.portal || !row.resultCount) continue;
    v2::AdRecord* chosen = nullptr;
    for (v2::AdRecord& ad : ads) {
      // There is no early exit, so a later match replaces an earlier one. An advert to be shown
      // once that went into one row is refused for the next, as its shown count is no longer 0.
      if (FirstResultAdQualifies(ad, row.portal->displayName, random10000)) chosen = &ad;
    }
    if (!chosen) continue;
    InsertAdIntoResults(*chosen, row, tab);
    ++placed;
  }
  return placed;
}

WallItem* InsertAdIntoResults(v2::AdRecord& ad, const AdvertRow& row, int tab) {
  WallState& w = Wall();
  v2::PortalHostRecord& p = *row.portal;
  ++ad.shown;
  WallItem* it = NewItem(kResultItem);
  it->pageUrl = ad.url;
  it->preview.url = ad.previewUrl;
  it->info.title = ad.name;
  it->advert = 1;
  // The tile keeps the record's address, so the advert list must not move or drop its records
  // while the tile uses it.
  it->advertRecord = &ad;
  it->hidden = 0;
  // The tile belongs to the tab of the search, so that the wall keeps it when it rebuilds its
  // list for that tab.
  it->tab = tab;
  it->portal = p.portalId;
  it->portalKey = p.fileName;
  // The count before the raise is the index: with 7 results the advert gets index 7 and the count
  // becomes 8.
  it->resultIndex = *row.resultCount;
  const float rowHeight = float(v2::Portals().rowHeight > 0 ? v2::Portals().rowHeight : w.rowHeight);
  PlaceInGrid(*it, it->resultIndex, p.portalIndex, rowHeight);
  it->SetMirrorWanted((it->resultIndex % 2 == 1 && p.lastPortal) ? 1 : 0);
  it->startTick = WallClock();
  it->SetDepth(w.farDepth);
  ++*row.resultCount;
  // The count beside the logo, where the row's own results put it.
  DrawRecordCaption(p, *row.resultCount);
  // For a hidden portal or another tab the tile is still made and counted, but not put on the wall
  // now.
  if (p.visible && it->tab == w.currentTab) {
    AppendToWall(it);
    w.wallCount = int(w.list.size());
    if (it->resultIndex > w.largestIndex) {
      w.largestIndex = it->resultIndex;
      w.largestColumn = it->column;
    }
    w.redraw = 1;
  }
  return it;
}

std::vector<AdvertRow> VideoManagerAdvertRows() {
  v2::VideoManager& vm = v2::VM();
  auto& records = v2::Portals().records;
  std::vector<AdvertRow> rows;
  for (size_t i = 0; i < records.size(); ++i) {
    if (!records[i]) continue;
    // A portal without a count for the current tab gives a null pointer and no row.
    if (int* count = v2::TabPortalCount(vm.currentTab, records[i]->portalId)) rows.push_back({records[i].get(), count});
  }
  return rows;
}

}  // namespace wall
