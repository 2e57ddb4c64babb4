// Adverts among the search results: when a search starts, each portal's row of results may
// get one advert of the advertising list as if it were the portal's next result.
#pragma once

#include <functional>
#include <vector>

#include "vidrella2/core/advert_feed.h"
#include "vidrella2/core/plugin_host.h"
#include "vidrella2/ui/wall/wall_model.h"

namespace wall {

// One portal row as the search sees it: its record and its result count (the next result's
// index), which an inserted advert raises.
struct AdvertRow {
  v2::PortalHostRecord* portal = nullptr;
  int* resultCount = nullptr;
};

// The advert may go into the row of the portal with this display name. `random10000` gives a
// whole number in 0..10000 and is asked only for an advert of the right kind and portals.
bool FirstResultAdQualifies(const v2::AdRecord& ad, txt::View portalName, const std::function<int()>& random10000);

// For every row, in order, the last qualifying advert of the list goes into the row. The
// results made belong to tab `tab`. The number of adverts placed.
int PickFirstResultAd(std::vector<v2::AdRecord>& ads, const std::vector<AdvertRow>& rows, int tab,
                      const std::function<int()>& random10000);

// Makes the advert tile for the row: appended to the results, the row's count raised, its
// caption redrawn, and on the wall at once when the row is shown.
WallItem* InsertAdIntoResults(v2::AdRecord& ad, const AdvertRow& row, int tab);

// The video manager's rows (every portal plug-in with its result count) for a new search.
std::vector<AdvertRow> VideoManagerAdvertRows();

}  // namespace wall
