// Advertising: the feed of the user-interface language, the banners that rotate in the main
// window's banner box, the video adverts put first into a new search's results or played
// before a clip, and the progress download of the converter offer.
#pragma once

#include <atomic>
#include <functional>
#include <list>

#include "plugins/portal-a/common/memblock.h"
#include "vidrella1/core/program_state.h"
#include "vidrella2/core/advert_feed.h"

namespace v1 {

// One advert of the list: the feed's record, and the banner's decoded pictures.
struct AdRecord {
  v2::AdRecord ad;
  int32_t image = 0;        // decoded banner picture; 0 none yet
  int32_t secondImage = 0;  // the built-in banner's skin picture
};

struct AdvertState {
  v2::AdFeed feed;                     // state 3 once the main loop parsed the list
  std::list<AdRecord> videoAds;        // stable addresses: result items and jobs point at them
  std::list<AdRecord> banners;         // the built-in banner first
  AdRecord* current = nullptr;
  AdRecord* previous = nullptr;
  AdRecord* pending = nullptr;         // chosen, picture not yet decoded
  float slide = 0.0f;
  int64_t shownSince = 0;
  int32_t selectionAllowed = 1;
  int32_t imagePending = 0;
  AdRecord* fetching = nullptr;        // the banner whose picture is being fetched
  int32_t savedNumber = -1;            // from advertising1.dat
  int32_t resume = 1;                  // until the first list is parsed
  std::function<int(int)> random;      // 0..n inclusive
};
AdvertState& Adverts();

// The built-in banner (time -2, number 0) with its target; saved = the number of the banner
// shown last in the previous run (-1 when none).
void InitAdverts(View target, int32_t savedNumber);
// The built-in banner's caption and target once the texts are loaded.
void SetBuiltInBanner(View text, View target);
// A feed thread for the current user-interface language.
void StartAdFeed();

// Appends the adverts of a list to the two lists (records of earlier feeds stay).
void ParseAdList(View text, View language);
void SelectAdvert(int fromStart);
void ResumeAdvertRotation(int32_t savedNumber);
// The main loop's banner step, on every pass: true when the box is to show another banner, or
// the same with its picture or a new text.
bool AdvertPass();
// A left click in the banner box: opens the current banner's target; it gives way in a second.
void BannerClick();
// The number of the banner on screen, for advertising1.dat.
int32_t CurrentBannerNumber();

// A "firstresult" video advert for a search `portal` has just started in the current tab.
void PickFirstResultAd(Portal& portal);
// Appends the advert as a result of `portal` in the current search tab.
void InsertAdIntoResults(AdRecord& record, Portal& portal);
// A "prev" video advert for the job (of the item's portal); counted and stamped into the job.
AdRecord* PickPreviewAd(PlayJob& job, const ResultItem& item);
// The advert of a mode and portal name that passes its draw; the last passing one wins.
AdRecord* ChooseVideoAd(View mode, View portalName);

}  // namespace v1
